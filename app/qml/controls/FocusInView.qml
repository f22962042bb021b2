// Brings the control that the keys focus (Tab, Backtab) into view in a
// scrolling page, a margin clear of the page's edges. A control that a
// click focused stays where it is, under the pointer; show() brings one
// into view on purpose.
import QtQuick
import QtQuick.Templates as T

Connections {
	id: root

	required property Flickable flickable
	property real margin: 12

	target: flickable.Window.window

	// How the item got the focus, for the items that keep it (controls
	// and text fields); undefined for the others.
	function focusReasonOf(item) {
		const control = item as T.Control
		if (control)
			return control.focusReason
		const field = item as T.TextField
		if (field)
			return field.focusReason
		const area = item as T.TextArea
		return area ? area.focusReason : undefined
	}

	function onActiveFocusItemChanged() {
		const item = flickable.Window.activeFocusItem
		const f = flickable
		let up = item
		while (up && up !== f.contentItem)
			up = up.parent
		const reason = focusReasonOf(item)
		const byKeys = item && (reason === undefined || reason === Qt.TabFocusReason
					|| reason === Qt.BacktabFocusReason)
		if (f.visible && up && byKeys)
			show(item)
	}

	// Scrolls the least that brings item (inside the flickable) into view.
	function show(item) {
		const f = flickable
		const top = item.mapToItem(f.contentItem, 0, 0).y - margin
		const bottom = top + item.height + 2 * margin
		if (top < f.contentY)
			f.contentY = Math.max(0, top)
		else if (bottom > f.contentY + f.height)
			f.contentY = Math.min(bottom - f.height, f.contentHeight - f.height)
	}
}
