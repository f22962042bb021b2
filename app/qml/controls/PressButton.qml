// A button of the control style whose accessibility interface's press
// does what a click does (Press): the base of the program's text buttons,
// and the button of those that draw their own ground and focus ring.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Button {
	id: root

	function accessiblePressAction() { Press.click(root) }
}
