// One current call in the calls column: who it is with, its state (the
// running time, or why it ended) and the actions that fit that state, with
// the in-call tools (keypad, transfer, text, park, conference, statistics).
// Everything shown follows the call's row; every action is a call into Core.
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: card

	required property var call
	// The spam mark of the party's number ("mine", "confirmed" or empty):
	// a field of the call's row that is no role, so the host reads it.
	property string spam: ""
	property bool conferenceExists: false
	property real now: Core.monotonicMs()

	signal keypadToggled(bool open)
	signal smsRequested(string number)

	// Where the keys go when the muted banner's Unmute goes away.
	readonly property alias muteControl: muteButton
	readonly property string callId: field(call.call)
	readonly property string state_: field(call.state)
	readonly property bool live: state_ === "established"
	readonly property bool held: call.on_hold === true
	readonly property bool inConf: call.conference === true && conferenceExists
	readonly property bool voicemailCall: call.voicemail === true
	readonly property string displayName: voicemailCall ? "" : field(call.display_name)
	readonly property string displayNumber: voicemailCall ? "" : field(call.display_number)
	// A party that no one names shows its number as every screen writes
	// numbers.
	readonly property string shownName: {
		if (displayName !== "")
			return displayName
		const name = displayNumber !== "" ? facts.name : field(call.display)
		return /^[0-9+*#() .-]*$/.test(name) ? Core.prettyNumber(name) : name
	}
	readonly property string shownNumber: Core.prettyNumber(displayNumber !== "" ? displayNumber : field(call.number))
	// The extension the user wrote after the number, which the call did
	// not dial.
	readonly property string extension: field(call.extension)
	readonly property string place: facts.place
	readonly property string subtitle: {
		const parts = []
		if (shownNumber !== "" && shownName !== shownNumber)
			parts.push(Core.isolated(shownNumber))
		if (place !== "")
			parts.push(Core.isolated(place))
		parts.push(stateText())
		return parts.join("  ·  ")
	}

	NumberFacts {
		id: facts
		number: card.voicemailCall ? "" : card.shownNumber
	}

	// A field of the row as text; absent fields read as empty.
	function field(value) {
		return value === undefined || value === null ? "" : String(value)
	}

	function stateText() {
		switch (state_) {
		case "incoming":
			// Which line rings, where there is more than one.
			if (Core.accounts.count > 1)
				return qsTr("Incoming call on %1").arg(Core.isolated(Core.lineName(field(call.account))))
			return qsTr("Incoming call")
		case "outgoing":
			return qsTr("Calling…")
		case "ringing":
		case "early":
			return qsTr("Ringing…")
		case "established":
			if (held)
				return qsTr("On hold")
			if (call.remote_hold === true)
				return qsTr("Put on hold by the other party")
			return Core.formatDuration(elapsedSeconds(), Core.language)
		case "ended":
			if (call.declined === true)
				return qsTr("You declined")
			return Core.endReason(Number(call.code) || 0, field(call.reason), Core.language)
		}
		return state_
	}

	function elapsedSeconds() {
		const at = Number(call.established_mono) || 0
		return at > 0 ? Math.trunc((now - at) / 1000) : 0
	}

	function report() {
		probe.write()
	}

	// A screen reader reads the card as it shows: whom the call is with,
	// then the number, the place and the state.
	Accessible.role: Accessible.ListItem
	Accessible.name: Theme.unmarked(title.text)
	Accessible.description: Theme.spoken([Theme.unmarked(subtitle)])
	implicitHeight: content.implicitHeight + 28
	radius: Theme.radius
	color: Theme.surface
	border.width: live && !held ? 2 : 1
	border.color: live && !held ? Theme.accent : Theme.divider

	ProbeTimer {
		id: probe
		tag: "call-card"
		active: card.visible
		report: () => ({
			call: card.callId,
			state: card.state_,
			held: card.held,
			conference: card.inConf,
			muted: card.call?.muted === true,
			hold: Probe.discOf(holdButton),
			split: Probe.discOf(splitButton),
			mute: Probe.discOf(muteButton),
			join: Probe.discOf(joinButton),
			hangup: Probe.discOf(hangupButton),
			keypad: Probe.discOf(keypadButton),
			transfer: Probe.discOf(transferButton),
			park: Probe.discOf(parkButton),
			sms: Probe.discOf(smsButton),
			stats: Probe.discOf(statsButton),
			answer: Probe.discOf(answerButton),
			decline: Probe.discOf(declineButton),
			cancel: Probe.discOf(cancelButton),
			parkUsable: parkButton.usable,
			parks: parkButton.parks.length,
			xferList: transferTools.matches.map((m) => m.name),
			xferField: Probe.centreOf(transferTools.field),
			xferVoicemail: Probe.centreOf(transferTools.voicemailButton),
			xferVoicemailEnabled: transferTools.voicemailButton.enabled,
			report: Probe.centreOf(statsPanel.reportButton),
			reported: statsPanel.reported,
			title: card.shownName,
			spam: card.spam,
			vmCaller: voicemailCaller.visible ? voicemailCaller.callerText : null,
			vmCallBack: Probe.centreOf(voicemailCaller.callBackButton)
		})
	}

	ColumnLayout {
		id: content
		anchors.fill: parent
		anchors.margins: Theme.spacingSection
		spacing: Theme.spacingRow

		RowLayout {
			Layout.fillWidth: true
			spacing: Theme.spacingRow

			Rectangle {
				Layout.alignment: Qt.AlignTop
				implicitWidth: 40
				implicitHeight: Theme.controlHeight
				radius: Theme.radiusPill
				color: card.inConf ? Theme.activeFill : Theme.accentSoft

				Text {
					objectName: "avatarLetter"
					anchors.centerIn: parent
					// A number's first digit, not its bracket.
					readonly property string initials: card.shownName.replace(/^[(+ ]+/, "")
					text: initials !== ""
					      ? String.fromCodePoint(initials.codePointAt(0)).toUpperCase() : "?"
					textFormat: Text.PlainText
					font.pixelSize: Theme.fontHeading
					font.bold: true
					color: card.inConf ? Theme.textOnFill : Theme.accentSoftText
				}
			}
			ColumnLayout {
				Layout.fillWidth: true
				spacing: 0

				Text {
					id: title
					objectName: "title"
					Layout.fillWidth: true
					text: Core.confRoomCall !== "" && card.callId === Core.confRoomCall
					      ? qsTr("Conference on the server") : Core.isolated(card.shownName)
					textFormat: Text.PlainText
					// A long name takes a second line rather than lose
					// its end.
					wrapMode: Text.Wrap
					maximumLineCount: 2
					elide: Text.ElideRight
					font.pixelSize: Theme.fontDialogTitle
					font.bold: true
					color: Theme.text
					Accessible.role: Accessible.Heading
					Accessible.name: Theme.unmarked(text)
				}
				Text {
					objectName: "subtitle"
					Layout.fillWidth: true
					text: card.subtitle
					textFormat: Text.PlainText
					elide: Text.ElideRight
					font.pixelSize: Theme.fontSmall
					color: card.held ? Theme.warning : Theme.textSecondary
					Accessible.role: Accessible.StaticText
					// The dots drawn between its parts said as pauses.
					Accessible.name: Theme.spoken([Theme.unmarked(text)])
				}
				SpamBadge {
					objectName: "spamBadge"
					Layout.topMargin: 3
					kind: card.spam
				}
			}
		}

		Text {
			objectName: "extensionNote"
			Layout.fillWidth: true
			visible: card.extension !== "" && card.state_ !== "ended"
			text: card.live ? qsTr("Dial extension %1 on the keypad.").arg(card.extension)
					: qsTr("Extension %1: dial it on the keypad once the call is answered.")
						.arg(card.extension)
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			font.pixelSize: Theme.fontSmall
			color: Theme.text
		}

		CallCardVoicemailCaller {
			id: voicemailCaller
			Layout.fillWidth: true
			call: card.call
		}

		Row {
			id: answerRow
			objectName: "answerRow"
			Layout.alignment: Qt.AlignHCenter
			visible: card.state_ === "incoming"
			spacing: Theme.spacingLarge

			// Answered from the keys: they go on to the card's first
			// control that shows (the call's Mute), rather than stay on
			// a button that went. A declined call's card shows none: the
			// keys go where the column's end sends them.
			FocusHolder {
				item: answerRow
				onLeft: (byKeys) => FocusMove.toFirstIn(card, byKeys)
			}

			IconButton {
				id: declineButton
				objectName: "declineButton"
				iconName: "hangup"
				fill: Theme.dangerFill
				tint: Theme.textOnFill
				caption: qsTr("Decline")
				onClicked: Core.decline(card.callId)
			}
			IconButton {
				id: answerButton
				objectName: "answerButton"
				iconName: "phone"
				fill: Theme.successFill
				tint: Theme.textOnFill
				caption: qsTr("Answer")
				onClicked: Core.answer(card.callId)
			}
		}

		// The in-call controls sit in fixed cells, four to a row, so that
		// none moves under the pointer when the call is muted, held,
		// joined to a conference or shown in another language: a control
		// that doesn't apply leaves its cell empty. The optional tools come
		// last.
		Grid {
			id: inCallGrid
			objectName: "inCallRow"
			// From the card's width, never from the grid's own, which
			// follows its cells.
			readonly property real cell:
				Math.max(0, Math.floor((card.width - 2 * content.anchors.margins - 3 * columnSpacing) / 4))
			Layout.fillWidth: true
			visible: card.live
			columns: 4
			columnSpacing: 4
			rowSpacing: 8

			CallCardCell {
				width: inCallGrid.cell
				IconButton {
					id: muteButton
					objectName: "muteButton"
					readonly property bool muted: card.call.muted === true
					width: parent.width
					captionWidth: parent.width
					diameter: 42
					iconName: muted ? "mic-off" : "mic"
					fill: muted ? Theme.dangerFill : Theme.accentSoft
					tint: muted ? Theme.textOnFill : Theme.text
					caption: muted ? qsTr("Unmute") : qsTr("Mute")
					// A switch to a screen reader: "Mute", on or off, rather
					// than a bare "Unmute". A checkable button reads as a
					// check box, the one role of Qt 6.4's bridge that reads
					// as a switch; what it says is the call's state, taken
					// again at each change of it.
					checkable: true
					Accessible.name: qsTr("Mute")
					onClicked: Core.setMute(card.callId, !muted)
					Binding on checked {
						value: muteButton.muted
					}
				}
			}
			CallCardCell {
				width: inCallGrid.cell
				IconButton {
					id: holdButton
					objectName: "holdButton"
					// Any held member of a conference resumes the whole conference.
					visible: !card.inConf || card.held
					width: parent.width
					captionWidth: parent.width
					diameter: 42
					iconName: card.held ? "play" : "pause"
					active: card.held
					caption: card.held ? qsTr("Resume") : qsTr("Hold")
					onClicked: Core.setHold(card.callId, !card.held)
				}
			}
			CallCardCell {
				width: inCallGrid.cell
				IconButton {
					id: keypadButton
					objectName: "keypadButton"
					width: parent.width
					captionWidth: parent.width
					diameter: 42
					iconName: "keypad"
					active: dtmfPad.visible
					caption: qsTr("Keypad")
					onClicked: {
						dtmfPad.visible = !dtmfPad.visible
						card.keypadToggled(dtmfPad.visible)
					}
				}
			}
			CallCardCell {
				width: inCallGrid.cell
				IconButton {
					id: hangupButton
					objectName: "hangupButton"
					width: parent.width
					captionWidth: parent.width
					diameter: 42
					iconName: "hangup"
					fill: Theme.dangerFill
					tint: Theme.textOnFill
					caption: qsTr("Hang up")
					onClicked: Core.hangup(card.callId)
				}
			}
			CallCardCell {
				width: inCallGrid.cell
				IconButton {
					id: transferButton
					objectName: "transferButton"
					visible: !card.inConf
					width: parent.width
					captionWidth: parent.width
					diameter: 42
					iconName: "transfer"
					active: transferTools.visible
					caption: qsTr("Transfer")
					onClicked: transferTools.visible = !transferTools.visible
				}
			}
			CallCardCell {
				width: inCallGrid.cell
				IconButton {
					id: statsButton
					objectName: "statsButton"
					width: parent.width
					captionWidth: parent.width
					diameter: 42
					iconName: "stats"
					active: statsPanel.visible
					caption: qsTr("Statistics")
					onClicked: statsPanel.visible = !statsPanel.visible
				}
			}
			CallCardCell {
				width: inCallGrid.cell
				IconButton {
					id: splitButton
					objectName: "splitButton"
					visible: card.inConf
					width: parent.width
					captionWidth: parent.width
					diameter: 42
					iconName: "split"
					caption: qsTr("Split")
					onClicked: Core.splitCall(card.callId)
				}
				IconButton {
					id: joinButton
					objectName: "joinButton"
					visible: !card.inConf && card.conferenceExists
					width: parent.width
					captionWidth: parent.width
					diameter: 42
					iconName: "merge"
					caption: qsTr("Join")
					onClicked: Core.addToConference(card.callId)
				}
			}
			CallCardCell {
				width: inCallGrid.cell
				CallCardPark {
					id: parkButton
					objectName: "parkButton"
					visible: parks.length > 0 && !card.inConf && !card.held
					width: parent.width
					captionWidth: parent.width
					callId: card.callId
				}
			}
			CallCardCell {
				width: inCallGrid.cell
				// Whether the number takes texts doesn't change during the
				// call: this last cell comes and goes only with that.
				visible: Core.smsEnabled && !card.voicemailCall
					 && Core.spamReportable(card.field(card.call.number))
				IconButton {
					id: smsButton
					objectName: "smsButton"
					visible: !card.inConf
					width: parent.width
					captionWidth: parent.width
					diameter: 42
					iconName: "chat"
					caption: qsTr("Text")
					onClicked: card.smsRequested(card.field(card.call.number))
				}
			}
		}

		CallStats {
			id: statsPanel
			objectName: "statsPanel"
			Layout.fillWidth: true
			visible: false
			callId: card.callId
			ended: card.state_ === "ended"
		}

		IconButton {
			id: cancelButton
			objectName: "cancelButton"
			Layout.alignment: Qt.AlignHCenter
			visible: card.state_ === "outgoing" || card.state_ === "ringing" || card.state_ === "early"
			iconName: "hangup"
			fill: Theme.dangerFill
			tint: Theme.textOnFill
			caption: qsTr("Cancel")
			onClicked: Core.hangup(card.callId)
		}

		Keypad {
			id: dtmfPad
			objectName: "dtmfPad"
			Layout.alignment: Qt.AlignHCenter
			visible: false
			keySize: 46
			onKeyPressed: (key) => Core.sendDtmf(card.callId, key)
			onZeroHeld: Core.sendDtmf(card.callId, "0")
		}

		CallCardTransfer {
			id: transferTools
			Layout.fillWidth: true
			visible: false
			callId: card.callId
		}
	}
}
