// Where the keys go when the control that had them goes away: to a given
// control, to the first control that Tab reaches in a part of the screen
// that shows, or to none. byKeys rings it, as Tab would (the keys had
// brought the focus to the control that went); otherwise it takes the
// keys without the ring, as after a click.
pragma Singleton
import QtQuick
import QtQuick.Templates as T

QtObject {
	// Each returns false, with the focus left where it was, when what it
	// looks for does not show.
	function to(target: Item, byKeys: bool): bool {
		if (!target || !target.visible)
			return false
		const reason = byKeys ? Qt.TabFocusReason : Qt.OtherFocusReason
		target.forceActiveFocus(reason)
		// Given back the focus it had kept: its ring as the keys say.
		const control = target as T.Control
		if (control)
			control.focusReason = reason
		return true
	}

	// To no control: the window takes the keys back from whatever holds
	// them (the item that has the focus in the window's own scope, the
	// topmost of the focus's line), where they act on nothing until the
	// user moves them (a click, Tab).
	function release(from: Item) {
		const window = from.Window.contentItem
		let top = null
		for (let up = from.Window.activeFocusItem; up && up !== window; up = up.parent)
			if (up.focus)
				top = up
		if (top)
			top.focus = false
	}

	function toFirstIn(part: Item, byKeys: bool): bool {
		if (!part.visible)
			return false
		const first = part.nextItemInFocusChain(true)
		let within = first
		while (within && within !== part)
			within = within.parent
		return within !== null && to(first, byKeys)
	}
}
