// Brings the control that the keys focus (Tab, Backtab) into view in a
// scrolling page, a margin clear of the page's edges. A control that a
// click focused stays where it is, under the pointer.
import QtQuick

Connections {
	id: root

	required property Flickable flickable
	property real margin: 12

	target: flickable.Window.window

	function onActiveFocusItemChanged() {
		const item = flickable.Window.activeFocusItem
		const f = flickable
		let up = item
		while (up && up !== f.contentItem)
			up = up.parent
		const byKeys = item && (item.focusReason === undefined || item.focusReason === Qt.TabFocusReason
					|| item.focusReason === Qt.BacktabFocusReason)
		if (!f.visible || !up || !byKeys)
			return
		const top = item.mapToItem(f.contentItem, 0, 0).y - margin
		const bottom = top + item.height + 2 * margin
		if (top < f.contentY)
			f.contentY = Math.max(0, top)
		else if (bottom > f.contentY + f.height)
			f.contentY = Math.min(bottom - f.height, f.contentHeight - f.height)
	}
}
