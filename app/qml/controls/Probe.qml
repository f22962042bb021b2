// The screens' probe reports, which the screens' and the whole program's
// tests read (to follow a screen and to click its controls), in one place:
// whether they are written, the writing, and where controls are (window
// positions rounded to whole pixels). Only the program's test build and the
// screen tests have a report writer: in the shipped program "on" is false
// and a report goes nowhere.
pragma Singleton
import QtQuick
import SvIlo

QtObject {
	readonly property bool on: Core.probing()

	// Writes a report under its tag: an object of its fields.
	function report(tag, fields) {
		if (on)
			Core.probe(tag, fields)
	}

	// The centre of an item in window coordinates as [x, y], or null when
	// there is no item or it is hidden.
	function centreOf(item) {
		return item && item.visible ? at(item, item.height / 2) : null
	}

	// The same for a round IconButton: the centre of its disc, above its
	// caption.
	function discOf(button) {
		return button && button.visible ? at(button, button.diameter / 2) : null
	}

	// An item's box in window coordinates, as [x, y, width, height].
	function boxOf(item) {
		const p = item.mapToItem(null, 0, 0)
		const q = item.mapToItem(null, item.width, item.height)
		return [Math.round(p.x), Math.round(p.y), Math.round(q.x - p.x), Math.round(q.y - p.y)]
	}

	function at(item, y) {
		const p = item.mapToItem(null, item.width / 2, y)
		return [Math.round(p.x), Math.round(p.y)]
	}
}
