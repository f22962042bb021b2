// What a click does, for the accessibility interface's press on the
// program's buttons, boxes, switches and list items, which Qt Quick's
// stock controls leave undone: the controls of our own that stand for
// them (TextButton, PlainButton, RadioChoice, TickBox, TickRow, MenuEntry,
// ListEntry and the like) call click() for it. Nothing happens on a
// disabled control; the focus goes where a click puts it (a rail entry
// pressed keeps the keys off the page it left); a checkable control takes
// its next state as a click gives it (a checked radio button stays
// checked) and tells it by toggled(); then clicked(), which a menu item
// also reports as triggered(), and a dialog's button box or a chooser's
// list takes.
pragma Singleton
import QtQuick
import QtQuick.Controls.Basic

QtObject {
	function click(button: AbstractButton) {
		if (!button.enabled)
			return
		if (button.focusPolicy & Qt.ClickFocus)
			button.forceActiveFocus(Qt.MouseFocusReason)
		if (button.checkable && !(button.checked && button.autoExclusive)) {
			button.toggle()
			button.toggled()
		}
		button.clicked()
	}
}
