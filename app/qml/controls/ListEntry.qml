// A list item of the program that acts when clicked: the accessibility
// interface offers its press, which does what a click does (Press).
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

ItemDelegate {
	id: root

	Accessible.onPressAction: Press.click(root)
}
