// How the main window shows a call that starts ringing: a desktop
// notification, the window of the popup process, or one of the program's
// own incoming windows, stacked on the first screen; and the two
// application-wide keys that answer or decline the first ringing call.
// The main window itself is never shown, raised or activated for a call.
import QtQuick
import SvIlo

Item {
	id: presenter

	// Slot number -> true for each place taken by an open incoming window.
	property var incomingSlots: ({})
	// Call id -> presentation mode, for each call shown by the popup.
	property var popupCalls: ({})
	// The incoming windows, so that they live until they close.
	property var windows: ({})
	// Call id -> true for each ringing call presented, until it is
	// answered or gone.
	property var presented: ({})

	// The desktop's alerts and the popup process, when the host has them:
	// context properties, which qmllint cannot see.
	readonly property var alerts: typeof Alerts !== "undefined" ? Alerts : null // qmllint disable unqualified
	readonly property var popup: typeof X11Popup !== "undefined" ? X11Popup : null // qmllint disable unqualified
	readonly property string answerSequence:
		String(Core.settingValue("ui.answer_shortcut").value ?? "Ctrl+Alt+A")
	readonly property string declineSequence:
		String(Core.settingValue("ui.decline_shortcut").value ?? "Ctrl+Alt+R")

	function rowOf(call) {
		for (let i = 0; i < Core.calls.count; ++i) {
			const row = Core.calls.item(i)
			if (row.call === call)
				return row
		}
		return null
	}
	// A presented call answered (from the popup, a notification, a key)
	// while the main window is hidden in the tray: the window comes back,
	// so that the call's controls are at hand.
	function showAnswered() {
		for (const call of Object.keys(presented)) {
			const row = rowOf(call)
			if (row && row.state === "incoming")
				continue
			delete presented[call]
			const main = presenter.Window.window
			if (row && row.state === "established" && main && !main.visible) {
				main.showNormal()
				Probe.report("incoming", { call: call, mode: "answered", window: "main" })
			}
		}
	}
	function present(call) {
		presented[call] = true
		let mode = String(Core.setting("ui.incoming_call", "window_center"))
		if (mode === "notification") {
			const row = rowOf(call)
			if (alerts && alerts.notify(call, Core.isolated(row ? row.display || "" : ""),
						    Core.isolated(row ? row.number || "" : ""))) {
				Probe.report("incoming", { call: call, mode: mode })
				return
			}
			mode = "window_corner"
		}
		if (popup && popup.available) {
			showPopup(call, mode)
			popupCalls[call] = mode
			Probe.report("incoming", { call: call, mode: mode, window: "x11" })
			return
		}
		openWindow(call, mode)
	}
	function openWindow(call, mode) {
		const window = incomingWindow.createObject(null, { callId: call })
		if (!window.refresh()) {
			window.destroy()
			return
		}
		const corner = mode === "window_corner" && alerts !== null && alerts.canPlaceWindows
		const screen = Qt.application.screens[0]
		let slot = 0
		while (incomingSlots[slot])
			++slot
		incomingSlots[slot] = true
		windows[slot] = window
		const offset = slot * (window.height + 12)
		window.screen = screen
		window.x = screen.virtualX + (corner ? screen.width - window.width - 24
						     : Math.floor((screen.width - window.width) / 2))
		window.y = screen.virtualY + (corner ? 24 : Math.floor((screen.height - window.height) / 3)) + offset
		window.closing.connect(() => {
			delete presenter.incomingSlots[slot]
			delete presenter.windows[slot]
			window.destroy()
		})
		window.show()
		Probe.report("incoming", { call: call, mode: mode, x: window.x, y: window.y,
					 w: window.width, h: window.height, screenW: screen.width })
	}
	function showPopup(call, mode) {
		const row = rowOf(call)
		const number = row ? row.number || "" : ""
		popup.show(call, Core.isolated(row ? row.display || "" : ""), Core.isolated(number),
			   Core.isolated(row ? Core.placeOf(number) : ""),
			   keys.text, mode, Core.language, Theme.dark,
			   Core.accounts.count > 1 && row ? Core.isolated(Core.lineName(row.account || "")) : "")
	}
	function closeStalePopups() {
		for (const call of Object.keys(popupCalls)) {
			const row = rowOf(call)
			if (row && row.state === "incoming")
				continue
			popup.close(call)
			delete popupCalls[call]
		}
	}

	IncomingKeys { id: keys }

	Component {
		id: incomingWindow
		IncomingWindow {}
	}

	Connections {
		target: Core
		function onIncomingCall(call) { presenter.present(call) }
		function onPlacesChanged() {
			for (const call of Object.keys(presenter.popupCalls))
				presenter.showPopup(call, presenter.popupCalls[call])
		}
	}
	Connections {
		target: Core.calls
		function onDataChanged() { presenter.closeStalePopups(); presenter.showAnswered() }
		function onCountChanged() { presenter.closeStalePopups(); presenter.showAnswered() }
	}
	Connections {
		target: presenter.popup
		ignoreUnknownSignals: true
		function onAnswered(call) { Core.answer(call) }
		function onDeclined(call) { Core.decline(call) }
	}

	Shortcut {
		objectName: "answerShortcut"
		context: Qt.ApplicationShortcut
		sequence: presenter.answerSequence
		enabled: presenter.answerSequence !== ""
		onActivated: {
			const call = Core.ringingCall()
			if (call !== "")
				Core.answer(call)
		}
	}
	Shortcut {
		objectName: "declineShortcut"
		context: Qt.ApplicationShortcut
		sequence: presenter.declineSequence
		enabled: presenter.declineSequence !== ""
		onActivated: {
			const call = Core.ringingCall()
			if (call !== "")
				Core.decline(call)
		}
	}
}
