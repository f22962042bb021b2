// The button beside a sent text that turns off the user's shared link it
// carries, made by the message when it has one.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

IconButton {
	id: button

	// The message (MessageRow) whose link this turns off.
	required property var row

	objectName: "linkOffButton"
	iconName: "eye-off"
	/* A click leaves the keyboard where it was. */
	focusPolicy: Qt.TabFocus
	diameter: 28
	fill: Theme.transparent
	tint: Theme.textSecondary
	Accessible.name: qsTranslate("MessageRow", "Turn this link off")
	ToolTip.visible: hovered
	ToolTip.text: qsTranslate("MessageRow", "Turn this link off")
	onClicked: Shares.turnOffUrl(button.row.myLink)
}
