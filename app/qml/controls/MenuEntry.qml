// A menu item of the program: the accessibility interface offers its
// press, which triggers it as a click does (Press).
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

MenuItem {
	id: root

	Accessible.onPressAction: Press.click(root)
}
