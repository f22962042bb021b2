// Beside "Not sent" under a text that could not go: sends it once more,
// as it was. The failed copy leaves the thread once the core takes the
// new one. Made by the message when it failed.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

PlainButton {
	id: button

	// The message (MessageRow) this sends again.
	required property var row

	objectName: "resendButton"
	text: qsTranslate("MessageRow", "Send again")
	padding: 0
	/* A click leaves the keyboard where it was. */
	focusPolicy: Qt.TabFocus
	hoverEnabled: true
	Accessible.name: text
	Keys.onReturnPressed: clicked()
	Keys.onEnterPressed: clicked()
	onClicked: Core.resendText(button.row.rowId)

	HoverHandler { cursorShape: Qt.PointingHandCursor }
	contentItem: Text {
		text: button.text
		textFormat: Text.PlainText
		font.pixelSize: 11
		font.underline: true
		color: Theme.accent
	}
	FocusRing { itemRadius: Theme.radiusSmall }
}
