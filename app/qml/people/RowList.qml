// A list of rows that is one stop of the Tab chain. Up and Down (Home and
// End) move its current row, passing the rows that a filter hides; the
// current row shows the focus ring while the list has the keyboard focus;
// Enter and Space act on that row through activated, and on nothing else.
// The rows' own buttons take no keyboard focus, so that no key reaches a
// button the user can't see chosen.
import QtQuick

ListView {
	id: list

	// Whether the row at an index is shown; a filter that hides rows
	// without taking them out of the model says which.
	property var shows: (index) => true

	signal activated(Item row)

	// The first shown row from index on, stepping by delta; -1 when none.
	function shownFrom(index, delta) {
		for (let i = index; i >= 0 && i < count; i += delta)
			if (shows(i))
				return i
		return -1
	}
	function moveTo(index) {
		if (index < 0)
			return
		currentIndex = index
		positionViewAtIndex(index, ListView.Contain)
	}

	activeFocusOnTab: true
	keyNavigationEnabled: false
	onActiveFocusChanged: {
		if (activeFocus && (currentIndex < 0 || !shows(currentIndex)))
			moveTo(shownFrom(0, 1))
	}
	Keys.onPressed: (event) => {
		if (event.key === Qt.Key_Up)
			moveTo(shownFrom(currentIndex - 1, -1))
		else if (event.key === Qt.Key_Down)
			moveTo(shownFrom(currentIndex + 1, 1))
		else if (event.key === Qt.Key_Home)
			moveTo(shownFrom(0, 1))
		else if (event.key === Qt.Key_End)
			moveTo(shownFrom(count - 1, -1))
		else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
			 || event.key === Qt.Key_Space) {
			if (currentItem && shows(currentIndex))
				activated(currentItem)
		} else
			return
		event.accepted = true
	}
}
