// A check box of the program: the accessibility interface's press and
// toggle tick or clear it as a click does (Press). Its role is its own
// from the start, so that the tree knows it for a control whenever a
// screen reader first asks (greyed, it reads as disabled).
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

CheckBox {
	id: root

	Accessible.role: Accessible.CheckBox

	function accessiblePressAction() { Press.click(root) }
	function accessibleToggleAction() { Press.click(root) }
}
