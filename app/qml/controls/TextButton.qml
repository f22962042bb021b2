// A plain button of the control style that looks disabled when it is: the
// whole button faded, as the round and primary buttons are. The keyboard
// focus shows as the focus ring (in place of the style's thin border in
// the selection colour), and Return or Enter presses it as Space does, and
// so does the accessibility interface's press.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

PressButton {
	id: root

	// The corners that the focus ring follows, where a caller rounds the
	// button's ground.
	property alias ringRadius: ring.itemRadius

	opacity: enabled ? 1 : Theme.disabledOpacity
	Keys.onReturnPressed: clicked()
	Keys.onEnterPressed: clicked()

	background: Rectangle {
		implicitWidth: 100
		implicitHeight: Theme.controlHeight
		visible: !root.flat || root.down || root.checked || root.highlighted
		color: Qt.tint(root.checked || root.highlighted ? root.palette.dark : root.palette.button,
			       Qt.rgba(root.palette.mid.r, root.palette.mid.g, root.palette.mid.b, root.down ? 0.5 : 0))
	}

	FocusRing {
		id: ring
	}
}
