// Page 5: the voicemail of the device's lines. A header with the mailbox
// picker and a button that calls the mailbox, a Messages / Greetings
// switch, the line of the last error, and the two tabs. Everything it does
// goes through "Voicemail"; it keeps only what is on screen.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageScaffold {
	id: page

	property int tab: 0
	property Item messagesTabItem: null
	property Item greetingsTabItem: null
	// The slot the next greeting is saved to: the one the user chose in
	// "Save as", else the first of 1 to 3 that holds no greeting (slot 1
	// when none is free), so that a new greeting replaces none unasked.
	property string chosenSlot: ""
	readonly property string freeSlot: {
		const taken = (Voicemail.greetings || []).map(g => String(g.slot))
		return ["1", "2", "3"].find(s => taken.indexOf(s) < 0) || "1"
	}
	readonly property string targetSlot: chosenSlot !== "" ? chosenSlot : freeSlot
	// The greetings tab, made the first time it shows and kept from then on.
	property bool greetingsMade: tab === 1
	readonly property VoicemailGreetings greetings: greetingsTab.item as VoicemailGreetings
	readonly property var boxes: (Core.lines || []).filter(l => Number(l.line) > 0)
	readonly property bool multiLine: boxes.length > 1

	title: qsTr("Voicemail")
	// The line picker goes under the title where the page is too narrow
	// for the three on one line (a narrow page, the French texts).
	asideShown: page.multiLine
	aside: VoicemailLinePicker {
		id: linePick
		objectName: "linePick"
		page: page
	}
	actions: TextButton {
		id: callMailbox
		objectName: "callMailbox"
		text: qsTr("Call voicemail")
		icon.source: Theme.icons + "phone.svg"
		onClicked: Core.callVoicemail(page.lineAccount(Voicemail.line))
	}

	function lineLabel(n) {
		const box = boxes.find(b => Number(b.line) === Number(n))
		return box ? String(box.label || "") : ""
	}

	function lineAccount(n) {
		const box = boxes.find(b => Number(b.line) === Number(n))
		return box ? String(box.account || "") : ""
	}

	function when(iso) {
		if (typeof iso !== "string" || iso === "")
			return ""
		const d = new Date(iso)
		if (isNaN(d.getTime()))
			return ""
		return Core.formatMoment(d.getTime() / 1000, false, Core.language)
	}

	function mmss(ms) {
		const s = Math.round((Number(ms) || 0) / 1000)
		const rest = s % 60
		return Math.floor(s / 60) + ":" + (rest < 10 ? "0" : "") + rest
	}

	function errorText(code) {
		switch (code || "") {
		case "":
			return ""
		case "unreachable":
			return qsTr("Voicemail can't be reached right now.")
		case "too_large":
			return qsTr("Your voicemail holds more than this computer can list at once.")
		case "silence":
			return qsTr("Nothing was heard. Check the microphone and try again.")
		case "unsupported":
			return qsTr("This file can't be used: choose a WAV file.")
		case "too_long":
			return qsTr("This greeting is too long (2 minutes at most).")
		case "rate_limited":
			return qsTr("Too many changes: try again in a moment.")
		default:
			return qsTr("Something went wrong (%1).").arg(code)
		}
	}

	function slotName(slot) {
		return slot === "name" ? qsTr("Your name") : qsTr("Greeting %1").arg(slot)
	}

	// Writes the layout probe's report now.
	function report() {
		probe.write()
	}

	onVisibleChanged: {
		if (!visible)
			return
		Voicemail.refresh()
		Voicemail.loadGreetings()
	}
	Component.onCompleted: {
		if (visible) {
			Voicemail.refresh()
			Voicemail.loadGreetings()
		}
	}
	onTabChanged: {
		if (tab === 1)
			greetingsMade = true
		if (tab === 1 && Voicemail.line === 0 && boxes.length > 0)
			Voicemail.line = Number(boxes[0].line)
	}

	VoicemailTabSwitch {
		Layout.fillWidth: true
		page: page
	}

	// Its line is kept while empty, so that nothing under it moves
	// when an error shows.
	Text {
		id: errorLine
		objectName: "errorLine"
		Layout.fillWidth: true
		Layout.minimumHeight: errorMetrics.height
		text: Voicemail.error !== "not_found" ? page.errorText(Voicemail.error) : ""
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: Theme.danger

		FontMetrics {
			id: errorMetrics
			font: errorLine.font
		}
	}

	VoicemailMessages {
		id: messagesTab
		Layout.fillWidth: true
		Layout.fillHeight: true
		visible: page.tab === 0
		page: page
	}
	Loader {
		id: greetingsTab
		Layout.fillWidth: true
		Layout.fillHeight: true
		visible: page.tab === 1
		active: page.greetingsMade
		Component.onCompleted: setSource(Qt.resolvedUrl("VoicemailGreetings.qml"), { page: page })
	}

	ProbeTimer {
		id: probe
		tag: "voicemail-page"
		active: page.visible
		report: () => ({
			tab: page.tab,
			available: Voicemail.available,
			count: Voicemail.messages.count,
			rows: messagesTab.rowsReport(),
			playing: Voicemail.playingId,
			paused: Voicemail.paused,
			position: Voicemail.positionMs,
			duration: Voicemail.durationMs,
			messagesTab: Probe.centreOf(page.messagesTabItem),
			greetingsTab: Probe.centreOf(page.greetingsTabItem),
			record: Probe.centreOf(page.greetings?.recordButton ?? null),
			stopRecord: Probe.centreOf(page.greetings?.stopButton ?? null),
			saveDraft: Probe.centreOf(page.greetings?.saveDraftButton ?? null),
			defaultChoice: Probe.centreOf(page.greetings?.defaultChoice ?? null),
			draft: Voicemail.draftState,
			active: Voicemail.activeSlot === undefined ? null : Voicemail.activeSlot,
			callMailbox: Probe.centreOf(callMailbox),
			line: Voicemail.line,
			linePick: Probe.centreOf(linePick)
		})
	}
}
