// A dialog that closes gives the keys back to the control that opened it
// (ringed where the keys had brought them there), not to the page's
// first field: unless that control went meanwhile, or the keys went on
// to another dialog (this one closed to open it).
import QtQuick
import QtQuick.Templates as T
import SvIlo

Connections {
	id: root

	required property T.Popup popup
	// The control that had the keys when the popup opened.
	property Item opener: null
	property bool openerRinged: false

	// The popup whose item holds the item: its ancestor on the overlay,
	// where the popups show; null for the window's content.
	function popupOf(item: Item): Item {
		const overlay = popup.parent
		for (let up = item; up; up = up.parent)
			if (up.parent === overlay)
				return up
		return null
	}

	target: popup

	function onAboutToShow() {
		const place = popup.parent
		opener = place ? place.Window.activeFocusItem : null
		openerRinged = (opener as T.Control)?.visualFocus === true // qmllint disable type
	}

	function onClosed() {
		const place = popup.parent
		const now = place ? place.Window.activeFocusItem : null
		if (opener && opener.enabled && popupOf(now) === popupOf(opener))
			FocusMove.to(opener, openerRinged)
		opener = null
	}
}
