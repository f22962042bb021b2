// The column shown beside the pages once the last call has ended: who the
// call was with, how it went, and what comes next (call back, text, chat,
// contact, spam), with a note for a number nobody knows. It holds the
// ended call's history row and reads everything else from Core; it closes
// by itself 10 s after it was shown unless the user has touched it (the
// pointer moving over it, or the note field taking the keys: the keys on
// its buttons are no touch, and go to the page as it closes). Closing by itself waits while the
// user works in the window: it would pull the page beside it wider under
// the pointer (the pointer in the window) or under the keys (a key
// pressed in the window puts it off for another 10 s), or move a popup,
// menu or dialog that shows (a chooser's list with the pointer on it);
// Escape closes it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import SvIlo

Rectangle {
	id: root

	// The history row of the ended call; empty: nothing to show.
	property var row: ({})
	property bool touched: false
	// The note as the field last took it from the stored notes or gave it
	// to them: a field that still holds it was not edited here, and a
	// note saved elsewhere (the person card) is never overwritten by it.
	property string noteTaken: ""
	// The pointer is over the window or a popup of it, as the host tells.
	property bool pointerInWindow: false
	// The ten seconds went by untouched: the panel closes once that moves
	// nothing under the pointer and takes nothing from the keys.
	property bool idleDue: false

	readonly property string number: text(row, "number")
	readonly property string name: facts.name
	readonly property bool named: name !== "" && name !== number
	readonly property bool unknown: facts.unknown
	readonly property bool extension: /^[0-9]{2,6}$/.test(number)
	// A feature code (such as **100#200) is no one's number to keep, nor
	// a call to make again; and a call the phone system does not allow
	// is refused again.
	readonly property bool code: /[*#]/.test(number)
	readonly property bool callable: !code && !(row.dir === "out" && Number(row.code) === 403)
	readonly property string spam: facts.spam
	readonly property var clip: facts.callClip
	readonly property bool asking: unknown && !extension && !code &&
		((Core.settingValue("calls.memo_ask").value ?? true) === true || facts.note !== "" || hasClip)
	readonly property bool hasClip: clip.id !== undefined && clip.id !== ""
	readonly property bool answered: row.duration > 0

	signal smsRequested(string number)
	signal chatRequested(string number)

	NumberFacts {
		id: facts
		readonly property string rowName: root.text(root.row, "name")
		number: root.number
		given: rowName !== root.number ? rowName : ""
		callId: root.text(root.row, "id")
	}

	// A text field of a row; empty when absent.
	function text(r, key) {
		const v = r[key]
		return v === undefined || v === null ? "" : String(v)
	}
	function show(r) {
		save()
		row = r
		touched = false
		idleDue = false
		takeNote()
		idle.restart()
	}
	function takeNote() {
		noteTaken = Core.memoNoteFor(text(row, "number"))
		note.text = noteTaken
	}
	// Keeps the note of the number shown when it was edited here.
	function save() {
		const n = text(row, "number")
		if (n === "" || note.text === noteTaken)
			return
		if (note.text.trim() !== Core.memoNoteFor(n).trim())
			Core.setMemoNote(n, note.text)
		noteTaken = note.text
	}
	// A popup, menu or dialog of the window shows: their items stand on
	// the window's overlay while they show.
	function popupShown() {
		const overlay = T.Overlay.overlay
		if (!overlay || !overlay.visible)
			return false
		for (let i = 0; i < overlay.children.length; ++i)
			if (overlay.children[i].visible)
				return true
		return false
	}
	// The user works in the window, where the panel's close would move
	// what they work with.
	function userWorks() {
		return visible && (pointerInWindow || popupShown())
	}
	// The keys at work in the window count the ten seconds again.
	function keysUsed() {
		if (!visible)
			return
		idleDue = false
		idle.restart()
	}
	function closeWhenIdle() {
		if (idleDue && !touched && !userWorks())
			close()
	}
	function close() {
		save()
		Core.stopMemo()
		row = {}
	}
	// How the call went: ended after a talk, declined by the user, or the
	// answer of the other side to a call that never got through.
	function outcomeText() {
		if (answered)
			return qsTr("Call ended")
		if (row.declined === true)
			return qsTr("You declined the call")
		const code = Number(row.code) || 0
		if (row.dir === "out" && code >= 400 && code !== 408)
			return Core.endReason(code, "", Core.language)
		return qsTr("No answer")
	}
	// When the call was, as started writes it (empty: unknown), and how
	// long it lasted.
	function whenText(started) {
		if (started === "" || !answered)
			return started
		return started + "  ·  " + Core.formatDuration(row.duration, Core.language)
	}
	function callBack() {
		const n = number
		const line = row.dir === "in" ? text(row, "account") : Core.lineForNumber(n)
		close()
		Core.dial(n, line)
	}
	// The focus on calling back, after a hang-up that had it: ringed when
	// the keys had brought it there.
	function takeFocus(byKeys) {
		const first = callBackButton.visible ? callBackButton : closeButton
		first.forceActiveFocus(byKeys ? Qt.TabFocusReason : Qt.OtherFocusReason)
	}
	function openContact() {
		touched = true
		editor.openFor(unknown ? Core.newContact(number, text(row, "name")) : Core.contactFor(number))
	}

	color: Theme.surfaceSunken
	onPointerInWindowChanged: closeWhenIdle()
	Keys.onEscapePressed: close()

	// The pointer moving over the panel touches it: where it first hovers
	// is only noted, so a panel that appears under a resting pointer (the
	// one that just hung up in the calls column, in the same place) is not
	// touched until the pointer moves.
	HoverHandler {
		property point restingAt

		onHoveredChanged: restingAt = point.position
		onPointChanged: {
			if (hovered && (point.position.x !== restingAt.x || point.position.y !== restingAt.y))
				root.touched = true
		}
	}

	KeyPresses {
		onPressed: root.keysUsed()
	}

	// A note stored from elsewhere shows here unless one is being written.
	Connections {
		target: Core
		function onMemoChanged() {
			if (note.text === root.noteTaken)
				root.takeNote()
		}
	}

	Timer {
		id: idle
		objectName: "idle"
		interval: 10000
		onTriggered: {
			root.idleDue = true
			root.closeWhenIdle()
		}
	}
	// Once due, the close waits for the user: tried again each second,
	// as the end of a popup tells nothing.
	Timer {
		objectName: "idleRetry"
		interval: 1000
		repeat: true
		running: root.idleDue && root.visible
		onTriggered: root.closeWhenIdle()
	}

	ScrollView {
		id: scroll
		anchors.fill: parent
		// The panel as a screen reader names it: how the call went.
		Accessible.name: root.outcomeText()
		contentWidth: availableWidth
		ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
		FocusInView { flickable: scroll.contentItem as Flickable }

		ColumnLayout {
			width: scroll.availableWidth
			spacing: Theme.spacingRow

			Item { Layout.preferredHeight: 14 }
			ReadText {
				heading: true
				id: status
				objectName: "status"
				Layout.alignment: Qt.AlignHCenter
				text: root.outcomeText()
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontSectionTitle
				font.bold: true
				color: Theme.accent
			}
			ReadText {
				objectName: "when"
				Layout.alignment: Qt.AlignHCenter
				text: root.whenText(started.written)
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontSmall
				color: Theme.textSecondary

				WhenText {
					id: started
					at: Number(root.row.started) || 0
					ended: at > 0 ? at + Math.max(0, Number(root.row.duration) || 0) : 0
				}
			}
			Rectangle {
				Layout.alignment: Qt.AlignHCenter
				Layout.topMargin: Theme.spacingSmall
				implicitWidth: 72
				implicitHeight: 72
				radius: 36
				color: Theme.accentSoft

				Text {
					objectName: "avatar"
					anchors.centerIn: parent
					text: root.named ? Array.from(root.name)[0].toUpperCase() : "#"
					textFormat: Text.PlainText
					font.pixelSize: 30
					font.bold: true
					color: Theme.accentSoftText
				}
			}
			ReadText {
				id: title
				objectName: "title"
				Layout.fillWidth: true
				Layout.leftMargin: Theme.spacingWide
				Layout.rightMargin: Theme.spacingWide
				horizontalAlignment: Text.AlignHCenter
				text: Core.isolated(root.named ? root.name : Core.prettyNumber(root.number))
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				maximumLineCount: 2
				elide: Text.ElideRight
				font.pixelSize: Theme.fontDisplay
				font.bold: true
				color: Theme.text
			}
			ReadText {
				objectName: "numberLine"
				Layout.alignment: Qt.AlignHCenter
				visible: root.named
				text: Core.isolated(Core.prettyNumber(root.number))
				textFormat: Text.PlainText
				color: Theme.textSecondary
			}
			ReadText {
				objectName: "place"
				Layout.alignment: Qt.AlignHCenter
				visible: text !== ""
				text: Core.isolated(facts.place)
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontSmall
				color: Theme.textSecondary
			}
			SpamBadge {
				objectName: "spamBadge"
				Layout.alignment: Qt.AlignHCenter
				kind: root.spam
			}
			ReadText {
				objectName: "ownNumber"
				Layout.alignment: Qt.AlignHCenter
				visible: root.text(root.row, "did") !== ""
				text: visible ? qsTr("Your number: %1").arg(Core.prettyNumber(root.text(root.row, "did"))) : ""
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontSmall
				color: Theme.textSecondary
			}
			Flow {
				Layout.fillWidth: true
				Layout.leftMargin: Theme.spacingWide
				Layout.rightMargin: Theme.spacingWide
				Layout.topMargin: Theme.spacingNormal
				spacing: Theme.spacingSection

				IconButton {
					id: callBackButton
					objectName: "callBack"
					visible: root.callable
					iconName: "phone"
					// Back to whoever called; again whoever the user
					// called.
					caption: root.row.dir === "out" ? qsTr("Call again") : qsTr("Call back")
					fill: Theme.successFill
					tint: Theme.textOnFill
					onClicked: root.callBack()
				}
				IconButton {
					id: smsButton
					objectName: "sms"
					visible: Core.smsEnabled && Core.spamReportable(root.number)
					iconName: "chat"
					caption: qsTr("Text")
					onClicked: {
						const n = root.number
						root.close()
						root.smsRequested(n)
					}
				}
				IconButton {
					id: chatButton
					objectName: "chat"
					visible: Core.chatEnabled && root.extension
					iconName: "chat"
					caption: qsTr("Message")
					onClicked: {
						const n = root.number
						root.close()
						root.chatRequested(n)
					}
				}
				IconButton {
					id: contactButton
					objectName: "contact"
					visible: !root.code
					iconName: root.unknown ? "plus" : "contacts"
					caption: root.unknown ? qsTr("Add contact") : qsTr("Contact")
					onClicked: root.openContact()
				}
				IconButton {
					id: unmarkButton
					objectName: "unmark"
					visible: root.spam === "mine"
					iconName: "close"
					caption: qsTr("Not spam")
					onClicked: {
						root.touched = true
						Core.unmarkSpam(root.number)
					}
				}
				IconButton {
					id: reportButton
					objectName: "report"
					visible: root.spam !== "mine" && root.unknown && Core.spamReportable(root.number)
					iconName: "bell-off"
					caption: qsTr("Spam")
					onClicked: {
						root.touched = true
						spamDialog.openFor(root.number)
					}
				}
			}
			ColumnLayout {
				objectName: "noteArea"
				Layout.fillWidth: true
				Layout.leftMargin: Theme.spacingWide
				Layout.rightMargin: Theme.spacingWide
				Layout.topMargin: Theme.spacingRow
				visible: root.asking
				spacing: Theme.spacingSmall

				ReadText {
					Layout.fillWidth: true
					text: qsTr("Who was this?")
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.bold: true
					color: Theme.text
				}
				MultiLineField {
					id: note
					objectName: "note"
					Layout.fillWidth: true
					Layout.preferredHeight: 70
					wrapMode: TextEdit.Wrap
					placeholderText: qsTr("E.g. Jean, plumber, call back Monday")
					onActiveFocusChanged: {
						if (activeFocus)
							root.touched = true
						else
							root.save()
					}
				}
				MemoClipRow {
					Layout.fillWidth: true
					clip: root.clip
					deletable: false
				}
			}
			TextButton {
				id: closeButton
				objectName: "close"
				Layout.fillWidth: true
				Layout.margins: Theme.spacingWide
				text: qsTr("Close")
				onClicked: root.close()
			}
		}
	}

	ContactEditor {
		id: editor
	}
	SpamDialog {
		id: spamDialog
	}

	ProbeTimer {
		id: probe
		tag: "after-call"
		active: root.visible
		report: () => ({
			number: root.number, title: title.text, status: status.text, spam: root.spam,
			asking: root.asking, clip: root.hasClip ? root.clip.id : "", note: note.text,
			callBack: Probe.discOf(callBackButton), sms: Probe.discOf(smsButton),
			chat: Probe.discOf(chatButton), contact: Probe.discOf(contactButton),
			report: Probe.discOf(reportButton), unmark: Probe.discOf(unmarkButton),
			noteField: Probe.centreOf(note), close: Probe.centreOf(closeButton),
			touched: root.touched, idleDue: root.idleDue,
			spamYes: spamDialog.opened ? Probe.centreOf(spamDialog.yes) : null
		})
	}
}
