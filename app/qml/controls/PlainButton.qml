// An AbstractButton of the program: the accessibility interface's press
// (and toggle, where it is checkable) does what a click does (Press). The
// base of the screens' own drawn buttons.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

AbstractButton {
	id: root

	function accessiblePressAction() { Press.click(root) }
	function accessibleToggleAction() { Press.click(root) }
}
