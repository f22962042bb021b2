// The one window of the incoming-call popup process: the card of the call
// that the main process sent ("IncomingCall"), shown above every other window
// without taking the keyboard, in the middle or the top-right corner of
// the desktop. Shown under the pointer, it takes a click only once the
// pointer moved over it or a moment passed: a click meant for what was
// there answers or declines nothing, and shows that it was ignored.
import QtQuick
import SvIlo

Window {
	id: window

	// The corner 24 px from the right and top edges, else centred with the
	// top at one third of the free height.
	function place() {
		const w = Screen.desktopAvailableWidth
		const h = Screen.desktopAvailableHeight
		if (IncomingCall.mode === "window_corner") {
			window.x = w - window.width - 24
			window.y = 24
		} else {
			window.x = Math.floor((w - window.width) / 2)
			window.y = Math.floor((h - window.height) / 3)
		}
	}

	width: 340
	height: Math.max(150, Math.floor(card.implicitHeight))
	flags: Qt.Dialog | Qt.WindowStaysOnTopHint | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
	color: Theme.transparent
	title: qsTr("Incoming call")
	visible: false

	ClickGuard {
		id: guard
		window: window
	}
	IgnoredPressSign { guard: guard }

	// Placed each time it turns visible; while it stays up, new texts
	// update the card in place.
	Connections {
		target: IncomingCall
		function onChanged() {
			if (IncomingCall.shown && !window.visible) {
				window.place()
				window.visible = true
			} else if (!IncomingCall.shown) {
				window.visible = false
			}
		}
	}

	IncomingCard {
		id: card
		anchors.fill: parent
		display: IncomingCall.display
		number: IncomingCall.number
		place: IncomingCall.place
		keysText: IncomingCall.keysText
		lineText: IncomingCall.lineText
		onAnswer: IncomingCall.answer()
		onDecline: IncomingCall.decline()
	}
}
