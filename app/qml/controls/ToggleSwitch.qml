// A switch of the program: the focus ring on the keyboard's focus, and
// the accessibility interface's toggle and press flip it as a click does.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Switch {
	id: root

	function accessiblePressAction() { Press.click(root) }
	function accessibleToggleAction() { Press.click(root) }

	FocusRing {}
}
