// A menu that a screen reader names by its title as it opens: the tree
// reads the menu as its popup's own item, which this Qt leaves unnamed.
import QtQuick
import QtQuick.Controls.Basic

Menu {
	id: menu

	Binding {
		target: menu.contentItem.parent
		property: "Accessible.name"
		value: menu.title
	}
}
