// The accent-filled main action of a section. The keyboard focus shows as
// the focus ring; Return or Enter presses it as Space does, and so does
// the accessibility interface's press.
import QtQuick
import SvIlo
import QtQuick.Controls.Basic

PressButton {
	id: root

	hoverEnabled: true
	Keys.onReturnPressed: clicked()
	Keys.onEnterPressed: clicked()

	contentItem: Text {
		objectName: "label"
		text: root.text
		textFormat: Text.PlainText
		color: Theme.textOnFill
		font.pixelSize: Theme.fontButton
		font.bold: true
		horizontalAlignment: Text.AlignHCenter
		verticalAlignment: Text.AlignVCenter
		opacity: root.enabled ? 1 : 0.6
	}
	background: Rectangle {
		implicitWidth: 120
		implicitHeight: Theme.controlHeight
		radius: Theme.radiusControl
		color: root.down || root.hovered ? Theme.activeFill : Theme.accentFill
		opacity: root.enabled ? 1 : 0.5
	}

	FocusRing {}
}
