// A check box of the program: the accessibility interface's press and
// toggle tick or clear it as a click does (Press).
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

CheckBox {
	id: root

	function accessiblePressAction() { Press.click(root) }
	function accessibleToggleAction() { Press.click(root) }
}
