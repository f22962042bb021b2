// A dialog that closes gives the keys back to the control that opened it
// (ringed where the keys had brought them there), not to the page's
// first field: unless that control went meanwhile, or the keys went on
// to another dialog (this one closed to open it).
import QtQuick
import QtQuick.Templates as T
import SvIlo

QtObject {
	id: root

	required property T.Popup popup
	// The control that had the keys when the popup opened.
	property Item opener: null
	property bool openerRinged: false

	// The popup whose item holds the item: its ancestor on the overlay,
	// where the popups show; null for the window's content.
	function popupOf(item: Item): Item {
		const overlay = root.popup.parent
		for (let up = item; up; up = up.parent)
			if (up.parent === overlay)
				return up
		return null
	}

	// The popup's own signals, followed from this file: handlers of a
	// Connections that is the file's root would read the names of the
	// file that uses it.
	readonly property Connections follow: Connections {
		target: root.popup

		function onAboutToShow() {
			const place = root.popup.parent
			root.opener = place ? place.Window.activeFocusItem : null
			root.openerRinged = (root.opener as T.Control)?.visualFocus === true // qmllint disable type
		}

		function onClosed() {
			const place = root.popup.parent
			const now = place ? place.Window.activeFocusItem : null
			const back = root.opener
			root.opener = null
			if (back && back.enabled && root.popupOf(now) === root.popupOf(back))
				FocusMove.to(back, root.openerRinged)
		}
	}
}
