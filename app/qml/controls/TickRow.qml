// A list row with a check box, of the program: the accessibility
// interface's press and toggle tick or clear it as a click does (Press).
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

CheckDelegate {
	id: root

	function accessiblePressAction() { Press.click(root) }
	function accessibleToggleAction() { Press.click(root) }
}
