// A list of rows that is one stop of the Tab chain. Up and Down (Home and
// End) move its current row (a filter takes the rows it hides out of the
// model, so every row is one to stop at); the current row shows the focus
// ring while the list has the keyboard focus; Enter and Space act on that
// row through activated, and on nothing else; the Menu key (or Shift+F10)
// asks for the current row's actions (menuRequested), Delete for its
// deletion (deleteRequested), for a list whose rows offer them. The rows'
// own buttons take no keyboard focus, so that no key reaches a button the
// user can't see chosen. A screen reader meets it as a list whose focused
// item is the current row (the row says so: see HistoryRow).
import QtQuick

ListView {
	id: list

	signal activated(Item row)
	signal menuRequested(Item row)
	signal deleteRequested(Item row)

	// The index when the list has a row there; -1 when not.
	function rowAt(index) {
		return index >= 0 && index < count ? index : -1
	}
	function moveTo(index) {
		if (index < 0)
			return
		currentIndex = index
		positionViewAtIndex(index, ListView.Contain)
	}

	Accessible.role: Accessible.List
	activeFocusOnTab: true
	keyNavigationEnabled: false
	// The list is a focus scope, which gives the keys back to what had
	// its focus last: left, it keeps them for its current row, so that
	// Tab comes back to the rows, never to a control of a row that had
	// them before (a message's player).
	onActiveFocusChanged: {
		if (activeFocus && currentIndex < 0)
			moveTo(rowAt(0))
		else if (!activeFocus && currentItem)
			currentItem.focus = true
	}
	Keys.onPressed: (event) => {
		if (event.key === Qt.Key_Up)
			moveTo(rowAt(currentIndex - 1))
		else if (event.key === Qt.Key_Down)
			moveTo(rowAt(currentIndex + 1))
		else if (event.key === Qt.Key_Home)
			moveTo(rowAt(0))
		else if (event.key === Qt.Key_End)
			moveTo(rowAt(count - 1))
		else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
			 || event.key === Qt.Key_Space) {
			if (currentItem)
				activated(currentItem)
		} else if (event.key === Qt.Key_Menu
			   || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
			if (currentItem)
				menuRequested(currentItem)
		} else if (event.key === Qt.Key_Delete) {
			if (currentItem)
				deleteRequested(currentItem)
		} else
			return
		event.accepted = true
	}
}
