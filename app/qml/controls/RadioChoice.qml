// A radio button of the program: the accessibility interface's press and
// toggle choose it as a click does (Press). Its role is its own from the
// start, so that the tree knows it for a control whenever a screen
// reader first asks (greyed, it reads as disabled).
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

RadioButton {
	id: root

	Accessible.role: Accessible.RadioButton

	function accessiblePressAction() { Press.click(root) }
	function accessibleToggleAction() { Press.click(root) }
}
