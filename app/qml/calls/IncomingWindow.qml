// One ringing call in a small frameless window of its own that stays above
// every other window and never takes the keyboard. Its host creates it with
// callId, calls refresh(), places and shows it, and destroys it when it
// closes; it closes itself on Answer and as soon as its call stops ringing.
// Shown under the pointer, it takes a click only once the pointer moved
// over it or a moment passed (the interface setting
// "incoming/click_guard_ms", 1000 ms): a click meant for what was there
// answers or declines nothing, and shows that it was ignored.
import QtQuick
import SvIlo

Window {
	id: window

	property string callId: ""
	property var call: ({})

	// Finds the call's row; a call gone or no longer ringing closes the
	// window. True while the call rings, so that a host never shows a
	// window whose call went before it was placed.
	function refresh() {
		for (let i = 0; i < Core.calls.count; ++i) {
			const row = Core.calls.item(i)
			if (row.call !== window.callId)
				continue
			window.call = row
			if (row.state === "incoming")
				return true
			window.close()
			return false
		}
		window.close()
		return false
	}
	function keysText() {
		return keys.text
	}

	width: 340
	height: Math.max(150, Math.floor(card.implicitHeight))
	flags: Qt.Dialog | Qt.WindowStaysOnTopHint | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
	color: Theme.transparent
	title: qsTr("Incoming call")

	IncomingKeys { id: keys }
	ClickGuard {
		id: guard
		window: window
		guardMs: 1000
		guardSetting: Core.pref("incoming/click_guard_ms")
	}
	IgnoredPressSign { guard: guard }

	Connections {
		target: Core.calls
		function onDataChanged() { window.refresh() }
		function onCountChanged() { window.refresh() }
	}

	NumberFacts {
		id: facts
		number: window.call.number || ""
	}

	IncomingCard {
		id: card
		anchors.fill: parent
		display: Core.isolated(window.call.display || "")
		number: Core.isolated(window.call.number || "")
		place: Core.isolated(facts.place)
		keysText: window.keysText()
		lineText: Core.accounts.count > 1 ? Core.isolated(Core.lineName(window.call.account || "")) : ""
		onAnswer: {
			Core.answer(window.callId)
			window.close()
		}
		onDecline: Core.decline(window.callId)
	}

	ProbeTimer {
		id: probe
		tag: "incoming-window"
		active: window.visible
		report: () => ({
			call: window.callId, x: window.x, y: window.y, armed: guard.armed, ignored: guard.ignored,
			answer: Probe.centreOf(card.answerControl), decline: Probe.centreOf(card.declineControl)
		})
	}
}
