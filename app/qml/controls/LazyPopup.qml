// A popup of the window made the first time it is wanted and kept from
// then on, so that a dialog nobody opens costs nothing at start. A popup
// that shows on a binding sets wanted; one opened by a call gets made()
// first. The popup sets its own parent (the window's overlay).
import QtQuick

Loader {
	// True makes the popup now; it then stays made.
	property bool wanted: false

	active: false
	onWantedChanged: if (wanted) active = true
	Component.onCompleted: if (wanted) active = true

	// The popup, made now if it was not yet.
	function made() {
		active = true
		return item
	}
}
