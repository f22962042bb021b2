// The calls column right of the pages: one card per current call, and what
// concerns the calls together: the warning that nobody hears the user,
// another call, merging and ending the conference, and the people of a
// conference room on the server. It keeps no call state: its counts come
// from the calls model in one pass, and every action is a call into Core.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: panel

	property real now: Core.monotonicMs()
	property string dtmfCall: ""
	property int established: 0
	property int conference: 0
	property var mutedCalls: []
	// The system's microphone, as a script object.
	readonly property var mic: Core.mic
	readonly property bool micOff: !!mic.muted
	readonly property bool server: Core.confMode === "server"
	readonly property var others: othersIn(Core.confParticipants)
	readonly property bool mergeShown: server ? established >= 2
						  : established >= 2 && conference < established

	signal addCallRequested()
	signal smsRequested(string number)

	color: Theme.surfaceSunken

	// The people of a server room other than the user.
	function othersIn(participants) {
		return participants.filter((p) => p.self !== true)
	}

	// One walk over the calls: the counts, the muted calls, and the
	// in-call keypad's call forgotten once that call has ended or gone.
	// It reads the conference from Core itself: run on its change signal,
	// it may come before the bindings that follow the same signal.
	function recount() {
		let up = 0, joined = 0
		const muted = [], live = {}
		for (let i = 0; i < Core.calls.count; ++i) {
			const row = Core.calls.item(i)
			if (row.state === "established") {
				++up
				if (row.conference === true)
					++joined
				if (row.muted === true)
					muted.push(row.call)
			}
			if (row.state !== "ended")
				live[row.call] = true
		}
		established = up
		mutedCalls = muted
		if (dtmfCall !== "" && !live[dtmfCall])
			dtmfCall = ""
		conference = Core.confMode === "server"
			? Math.max(joined, othersIn(Core.confParticipants).length + 1) : joined
	}

	function unmuteAll() {
		if (micOff)
			Core.unmuteMic()
		for (const call of mutedCalls)
			Core.setMute(call, false)
	}

	// The banner gone with the keys on its button: the Mute button of the
	// first call that is up takes them, else Add call.
	function focusMute(byKeys) {
		for (let i = 0; i < list.count; ++i) {
			const card = list.itemAtIndex(i) as CallCard
			if (card && card.live && FocusMove.to(card.muteControl, byKeys))
				return
		}
		FocusMove.to(addButton, byKeys)
	}

	function keypadToggled(call, open) {
		if (open)
			dtmfCall = call
		else if (dtmfCall === call)
			dtmfCall = ""
	}

	function mutedSentence() {
		const name = panel.mic.description || ""
		if (micOff && name !== "")
			return qsTr("The microphone “%1” is muted in the system: nobody hears you.").arg(name)
		if (micOff)
			return qsTr("The microphone is muted in the system: nobody hears you.")
		return qsTr("You are muted: nobody hears you.")
	}

	function report() {
		probe.write()
	}

	Component.onCompleted: recount()

	Connections {
		target: Core
		function onConfChanged() { panel.recount() }
	}
	Connections {
		target: Core.calls
		function onDataChanged() { panel.recount() }
		function onCountChanged() { panel.recount() }
	}

	Timer {
		interval: 1000
		repeat: true
		triggeredOnStart: true
		running: panel.visible && Core.calls.count > 0
		onTriggered: panel.now = Core.monotonicMs()
	}
	ProbeTimer {
		id: probe
		tag: "calls-panel"
		active: panel.visible
		report: () => ({
			established: panel.established,
			conference: panel.conference,
			add: Probe.centreOf(addButton),
			muted: mutedBanner.visible ? mutedText.text : null,
			unmute: Probe.centreOf(unmuteButton),
			merge: Probe.centreOf(mergeButton),
			end: Probe.centreOf(endButton)
		})
	}

	ColumnLayout {
		anchors.fill: parent
		anchors.margins: Theme.spacingSection
		spacing: Theme.spacingLoose

		Text {
			objectName: "heading"
			Layout.fillWidth: true
			text: {
				if (panel.server)
					return qsTr("Conference on the server (%1)").arg(panel.others.length + 1)
				if (panel.conference >= 2)
					return qsTr("Conference (%1)").arg(panel.conference)
				return qsTr("Calls")
			}
			textFormat: Text.PlainText
			elide: Text.ElideRight
			font.pixelSize: Theme.fontSectionTitle
			font.bold: true
			color: Theme.text
			Accessible.role: Accessible.Heading
			Accessible.name: text
		}

		Flow {
			Layout.fillWidth: true
			spacing: Theme.spacingNormal

			TextButton {
				id: addButton
				objectName: "addButton"
				text: qsTr("Add call")
				icon.source: Theme.icons + "plus.svg"
				onClicked: panel.addCallRequested()
			}
			TextButton {
				id: mergeButton
				objectName: "mergeButton"
				visible: panel.mergeShown
				text: qsTr("Merge")
				icon.source: Theme.icons + "merge.svg"
				onClicked: Core.mergeCalls()
			}
			TextButton {
				id: endButton
				objectName: "endButton"
				visible: panel.conference >= 2 || panel.server
				text: qsTr("End conference")
				onClicked: Core.endConference()
			}
		}

		Text {
			objectName: "hint"
			Layout.fillWidth: true
			visible: panel.mergeShown
			text: panel.conference >= 2 ? qsTr("Join adds a call to the conference.")
						    : qsTr("Merge puts everyone in one conference.")
			textFormat: Text.PlainText
			wrapMode: Text.Wrap
			font.pixelSize: Theme.fontSmall
			color: Theme.textSecondary
		}

		Column {
			id: participants
			objectName: "participants"
			Layout.fillWidth: true
			visible: panel.server && panel.others.length > 0
			spacing: Theme.spacingTight

			Repeater {
				model: panel.others

				Rectangle {
					id: person

					required property var modelData
					readonly property string name: modelData.name || ""

					width: participants.width
					height: Theme.controlHeight
					radius: Theme.radiusControl
					color: Theme.surface

					RowLayout {
						anchors.fill: parent
						anchors.leftMargin: Theme.spacingRow
						anchors.rightMargin: Theme.spacingSmall
						spacing: Theme.spacingNormal

						Text {
							Layout.fillWidth: true
							text: person.name !== "" ? person.name : qsTr("Participant")
							textFormat: Text.PlainText
							elide: Text.ElideRight
							color: Theme.text
						}
						IconButton {
							objectName: "remove"
							iconName: "hangup"
							diameter: 30
							fill: Theme.dangerFill
							tint: Theme.textOnFill
							Accessible.name: qsTr("Remove %1").arg(person.name)
							onClicked: Core.removeParticipant(person.modelData.id)
						}
					}
				}
			}
		}

		ListView {
			id: list
			objectName: "callList"

			property int lastCount: 0
			property bool followEnd: false

			function keepEnd() {
				// Qt.callLater is a function; 6.4's type file calls it a property.
				if (followEnd)
					Qt.callLater(list.positionViewAtEnd) // qmllint disable type
			}

			Layout.fillWidth: true
			Layout.fillHeight: true
			spacing: Theme.spacingRow
			clip: true
			bottomMargin: mutedBanner.visible ? mutedBanner.height + 12 : 0
			model: Core.calls

			onCountChanged: {
				if (count > lastCount)
					followEnd = true
				lastCount = count
				keepEnd()
			}
			onContentHeightChanged: keepEnd()
			onMovementStarted: followEnd = false
			Accessible.role: Accessible.List
			Accessible.name: qsTr("Calls")

			WheelScroll { flickable: list }

			delegate: CallCard {
				id: card

				required property var model
				required property int index

				width: ListView.view.width
				call: model
				// Read again whenever the call's state or party changes.
				spam: {
					model.state
					model.display
					return String(Core.calls.item(index).spam || "")
				}
				now: panel.now
				conferenceExists: panel.conference >= 2
				onSmsRequested: (number) => panel.smsRequested(number)
				onKeypadToggled: (open) => panel.keypadToggled(card.callId, open)
				Component.onDestruction: if (panel.dtmfCall === card.callId) panel.dtmfCall = ""
			}
		}
	}

	// Over the foot of the column, so that nothing above it moves when it
	// comes or goes; the list leaves room under its last card for it.
	Rectangle {
		id: mutedBanner
		objectName: "mutedBanner"
		anchors.left: parent.left
		anchors.right: parent.right
		anchors.bottom: parent.bottom
		anchors.margins: Theme.spacingSection
		z: 1
		visible: panel.micOff || panel.mutedCalls.length > 0
		implicitHeight: bannerContent.implicitHeight + 20
		radius: Theme.radius
		color: Theme.dangerFill

		FocusHolder {
			item: mutedBanner
			onLeft: (byKeys) => panel.focusMute(byKeys)
		}

		ColumnLayout {
			id: bannerContent
			anchors.fill: parent
			anchors.margins: Theme.spacingRow
			spacing: Theme.spacingNormal

			RowLayout {
				Layout.fillWidth: true
				spacing: Theme.spacingRow

				Icon {
					id: mutedIcon
					name: "mic-off"
					size: Theme.iconButton
					color: Theme.textOnFill

					SequentialAnimation on opacity {
						running: mutedBanner.visible
						loops: Animation.Infinite
						NumberAnimation { to: 0.35; duration: 700 }
						NumberAnimation { to: 1; duration: 700 }
						onRunningChanged: if (!running) mutedIcon.opacity = 1
					}
				}
				ReadText {
					id: mutedText
					objectName: "mutedText"
					Layout.fillWidth: true
					text: panel.mutedSentence()
					textFormat: Text.PlainText
					wrapMode: Text.Wrap
					color: Theme.textOnFill
					font.pixelSize: Theme.fontBody
					font.bold: true
				}
			}
			TextButton {
				id: unmuteButton
				objectName: "unmuteButton"
				Layout.alignment: Qt.AlignRight
				text: qsTr("Unmute")
				// What it turns back on: the system's microphone, or the
				// calls muted here.
				Accessible.name: panel.micOff ? qsTr("Unmute the microphone")
							      : qsTr("Unmute %n call(s)", "", panel.mutedCalls.length)
				icon.source: Theme.icons + "mic.svg"
				onClicked: panel.unmuteAll()
			}
		}
	}
}
