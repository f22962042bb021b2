// A radio button of the program: the accessibility interface's press and
// toggle choose it as a click does (Press).
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

RadioButton {
	id: root

	function accessiblePressAction() { Press.click(root) }
	function accessibleToggleAction() { Press.click(root) }
}
