// A flat text button of the update bars, in the bars' own text colour,
// which its focus ring takes too. Return or Enter presses it as Space does.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

PressButton {
	id: root

	flat: true
	hoverEnabled: true
	Keys.onReturnPressed: clicked()
	Keys.onEnterPressed: clicked()

	contentItem: Text {
		text: root.text
		textFormat: Text.PlainText
		color: Theme.accentSoftText
		font.pixelSize: Theme.fontBody
		font.bold: true
		horizontalAlignment: Text.AlignHCenter
		verticalAlignment: Text.AlignVCenter
		opacity: root.enabled ? 1 : 0.6
	}
	background: Rectangle {
		implicitWidth: 64
		implicitHeight: 36
		radius: Theme.radiusControl
		color: root.down || root.hovered ? Theme.surfaceHover : "transparent"
	}

	FocusRing {
		border.color: Theme.accentSoftText
	}
}
