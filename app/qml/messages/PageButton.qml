// A text button of the messages page in the theme's colours: flat (text
// only, a soft background under the pointer) or filled.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

PressButton {
	id: root

	property color textColor: Theme.accent
	property color fill: Theme.transparent

	hoverEnabled: true
	horizontalPadding: 14
	// A drawn separator is said as a pause, not as a dot.
	Accessible.name: Theme.spoken([text])

	contentItem: Text {
		text: root.text
		textFormat: Text.PlainText
		color: root.textColor
		font.pixelSize: 13
		horizontalAlignment: Text.AlignHCenter
		verticalAlignment: Text.AlignVCenter
		elide: Text.ElideRight
		opacity: root.enabled ? 1 : 0.5
	}
	background: Rectangle {
		implicitHeight: 32
		radius: 8
		color: root.hovered || root.down ? Theme.surfaceHover : root.fill
	}
	FocusRing {}
}
