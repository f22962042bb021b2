// What a click does, for the accessibility interface's press on a stock
// button, box, switch or list item of Qt Quick Controls, which does
// nothing by itself: each such control of the screens has, first in its
// block, "Accessible.onPressAction: Press.click(this)". Nothing happens
// on a disabled control; a checkable one takes its next state as a click
// gives it (a checked radio button stays checked) and tells it by
// toggled(); then clicked(), which a menu item also reports as
// triggered(), and a dialog's button box or a chooser's list takes.
pragma Singleton
import QtQuick
import QtQuick.Controls.Basic

QtObject {
	function click(button: AbstractButton) {
		if (!button.enabled)
			return
		if (button.checkable && !(button.checked && button.autoExclusive)) {
			button.toggle()
			button.toggled()
		}
		button.clicked()
	}
}
