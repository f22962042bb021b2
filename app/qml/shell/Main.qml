// The application window: the navigation rail, the pages with the banner
// column above them, the calls column, and over them the activation
// screen, the busy cover and the toast.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ApplicationWindow {
	id: window

	readonly property bool setupNeeded: Core.ready &&
		(Core.mode === "" || (Core.mode === "managed" && Core.provState !== "active"))
	property int page: 0
	readonly property int parkedCalls: {
		let n = 0
		for (const key of Core.keys)
			if (key.mode === "park" && key.state === "parked")
				n += Math.max(1, key.calls || 0)
		return n
	}
	readonly property bool voicemailAvailable:
		typeof Voicemail !== "undefined" && Voicemail.available
	readonly property alias toast: toast

	width: 1040
	height: 680
	minimumWidth: 760
	minimumHeight: 560
	visible: !startMinimized
	title: "Sulvan Ilo"
	color: Theme.bg
	font.family: Theme.font

	palette.window: Theme.bg
	palette.windowText: Theme.text
	palette.base: Theme.inputBg
	palette.alternateBase: Theme.surfaceHover
	palette.text: Theme.inputText
	palette.button: Theme.buttonBg
	palette.buttonText: Theme.buttonText
	palette.placeholderText: Theme.inputPlaceholder
	palette.highlight: Theme.selection
	palette.highlightedText: Theme.selectionText
	palette.toolTipBase: Theme.overlayBg
	palette.toolTipText: Theme.overlayText
	palette.light: Theme.surface
	palette.mid: Theme.divider
	palette.dark: Theme.textSecondary

	function openVoicemail() {
		if (voicemailAvailable)
			page = 5
		else
			Core.callVoicemail()
	}
	function seeMissed() {
		if (page === 2 && active && Core.missedCalls > 0)
			Core.clearMissedCalls()
	}
	function openMessages(start) {
		page = 7
		start(messagesPage)
	}
	function parkTip(n) {
		if (n === 1)
			return qsTr("A call is parked: open Keys to take it back")
		if (n > 1)
			return qsTr("%1 calls are parked: open Keys to take them back").arg(n)
		return ""
	}
	function exitOnClose() {
		const entry = Core.settings["ui.exit_on_close"]
		return entry !== undefined && entry.v === true
	}

	onActiveChanged: seeMissed()
	onClosing: (close) => {
		if (exitOnClose()) {
			Qt.quit()
			return
		}
		close.accepted = false
		window.hide()
	}

	Connections {
		target: Core
		function onMissedCallsChanged() { window.seeMissed() }
		function onOpenPageRequested(name) {
			if (name === "diagnostics")
				window.page = 4
		}
		function onNotice(text) { toast.show(text) }
		function onCallerIdAsk(ask) { callerIdDialog.openFor(ask) }
	}

	Item {
		id: content
		anchors.fill: parent
		focus: true

		Keys.onPressed: (event) => {
			if (window.setupNeeded)
				return
			if (callsPanel.dtmfCall !== "" && /^[0-9*#]$/.test(event.text)) {
				Core.sendDtmf(callsPanel.dtmfCall, event.text)
				event.accepted = true
				return
			}
			if (window.page === 0)
				event.accepted = dialerPage.handleKey(event)
		}

		RowLayout {
			anchors.fill: parent
			spacing: 0

			Rectangle {
				id: rail
				objectName: "rail"
				Layout.preferredWidth: 76
				Layout.fillHeight: true
				color: Theme.rail

				ColumnLayout {
					anchors.fill: parent
					anchors.topMargin: 12
					anchors.bottomMargin: 12
					spacing: 2

					Icon {
						Layout.alignment: Qt.AlignHCenter
						Layout.bottomMargin: 12
						source: "qrc:/qt/qml/SvIlo/assets/app-mark.svg"
						size: 40
						color: Theme.railTextActive
						Accessible.name: "Sulvan Ilo"
					}
					NavButton {
						Layout.alignment: Qt.AlignHCenter
						text: qsTr("Keypad")
						iconName: "keypad"
						current: window.page === 0
						onClicked: window.page = 0
					}
					NavButton {
						Layout.alignment: Qt.AlignHCenter
						text: qsTr("Contacts")
						iconName: "contacts"
						current: window.page === 1
						onClicked: window.page = 1
					}
					NavButton {
						id: keysNav
						Layout.alignment: Qt.AlignHCenter
						text: qsTr("Keys")
						iconName: "keys"
						current: window.page === 6
						badge: window.parkedCalls
						badgeColor: Theme.warningFill
						badgeTextColor: Theme.textOnWarningFill
						pulse: window.parkedCalls > 0
						tip: window.parkTip(window.parkedCalls)
						onClicked: window.page = 6
					}
					NavButton {
						Layout.alignment: Qt.AlignHCenter
						text: qsTr("History")
						iconName: "history"
						current: window.page === 2
						badge: Core.missedCalls
						onClicked: {
							window.page = 2
							Core.clearMissedCalls()
						}
					}
					NavButton {
						id: voicemailNav
						Layout.alignment: Qt.AlignHCenter
						visible: Core.lineOk || Core.voicemailKnown || window.voicemailAvailable
						text: qsTr("Voicemail")
						iconName: "voicemail"
						current: window.page === 5
						badge: Core.voicemailNew
						onClicked: window.openVoicemail()
					}
					NavButton {
						id: messagesNav
						Layout.alignment: Qt.AlignHCenter
						visible: Core.chatEnabled || Core.smsEnabled
						text: qsTr("Messages")
						iconName: "chat"
						current: window.page === 7
						badge: Core.chatUnread
						onClicked: window.page = 7
					}
					NavButton {
						Layout.alignment: Qt.AlignHCenter
						visible: Core.notices.length > 0
						text: qsTr("Sulvan")
						iconName: "megaphone"
						current: window.page === 8
						badge: Core.noticesUnread
						onClicked: window.page = 8
					}
					Item { Layout.fillHeight: true }
					NavButton {
						id: settingsNav
						Layout.alignment: Qt.AlignHCenter
						text: qsTr("Settings")
						iconName: "settings"
						current: window.page === 3 || window.page === 4
						onClicked: window.page = 3
					}
					Repeater {
						id: agentChips
						model: Core.agents
						AgentChip {
							required property var modelData
							Layout.alignment: Qt.AlignHCenter
							agent: modelData
							showId: Core.agents.length > 1
						}
					}
					LineStatus {
						Layout.alignment: Qt.AlignHCenter
						Layout.topMargin: 6
					}
				}
			}

			ColumnLayout {
				Layout.fillWidth: true
				Layout.fillHeight: true
				spacing: 0

				// The banner column: the bars of the other areas go here,
				// in their order, each with shown: !window.setupNeeded.
				Column {
					id: banners
					Layout.fillWidth: true

					CallElsewhereBanner {
						objectName: "callElsewhereBanner"
						width: banners.width
						shown: !window.setupNeeded
					}
				}

				StackLayout {
					id: pages
					Layout.fillWidth: true
					Layout.fillHeight: true
					currentIndex: window.page

					DialerPage {
						id: dialerPage
						keysToDtmf: callsPanel.dtmfCall !== ""
						onDtmfKey: (key) => Core.sendDtmf(callsPanel.dtmfCall, key)
						onVoicemailClicked: window.openVoicemail()
					}
					ContactsPage {
						onMessageRequested: (number) => window.openMessages((p) => p.startWith(number))
					}
					HistoryPage {
						onSmsRequested: (number) => window.openMessages((p) => p.startSms(number))
					}
					SettingsPage {
						id: settingsPage
						onOpenDiagnostics: window.page = 4
					}
					DiagnosticsPage {
						onBack: window.page = 3
					}
					VoicemailPage {}
					KeysPage {
						onLineChosen: (account) => {
							window.page = 0
							dialerPage.chosenLine = account
							dialerPage.focusNumber()
						}
					}
					MessagesPage {
						id: messagesPage
						shown: window.page === 7 && window.active
					}
					NoticesPage {
						id: noticesPage
						shown: window.page === 8 && window.active
					}
				}
			}

			CallsPanel {
				id: callsPanel
				objectName: "callsPanel"
				Layout.preferredWidth: 380
				Layout.fillHeight: true
				visible: Core.calls.count > 0
				onAddCallRequested: {
					window.page = 0
					dialerPage.focusNumber()
				}
				onSmsRequested: (number) => window.openMessages((p) => p.startSms(number))
			}

			AfterCallPanel {
				id: afterCallPanel
				objectName: "afterCallPanel"
				Layout.preferredWidth: 380
				Layout.fillHeight: true
				visible: Core.calls.count === 0 && afterCallPanel.number !== "" && !window.setupNeeded
				onSmsRequested: (number) => window.openMessages((p) => p.startSms(number))
				onChatRequested: (number) => window.openMessages((p) => p.startWith(number))

				// Every outgoing, answered or declined call; not a missed
				// one nor one answered on another phone.
				Connections {
					target: Core
					function onCallEnded(row) {
						if (row.dir === "out" || (!row.missed && !row.elsewhere))
							afterCallPanel.show(row)
					}
				}
			}
		}
	}

	SetupPage {
		anchors.fill: parent
		visible: window.setupNeeded
	}

	FeaturesDialog {
		id: featuresDialog
		objectName: "featuresDialog"
		onForwardRequested: toast.show(qsTranslate("NotBuilt", "This isn't available in this version yet."))
		onVoicemailRequested: window.openVoicemail()
	}
	Connections {
		target: dialerPage
		function onFeaturesRequested() { featuresDialog.open() }
	}

	Rectangle {
		objectName: "busyCover"
		anchors.fill: parent
		visible: !Core.ready
		color: Theme.bg

		BusyIndicator {
			anchors.centerIn: parent
			running: !Core.ready && window.visible
		}
	}

	CallerIdDialog {
		id: callerIdDialog
	}

	Toast {
		id: toast
		objectName: "toast"
		anchors.horizontalCenter: parent.horizontalCenter
		anchors.bottom: parent.bottom
		anchors.bottomMargin: 24
		maxTextWidth: window.width - 96
	}

	// Ringing calls: notification, popup or incoming windows, and the
	// application-wide answer and decline keys.
	IncomingPresenter {
		id: incoming
		objectName: "incoming"
	}

	ProbeTimer {
		tag: "park-nav"
		active: Core.keys.length > 0
		report: () => ({ badge: keysNav.badge, pulse: keysNav.pulse, tip: keysNav.tip,
				 at: Probe.centreOf(keysNav) })
	}
	ProbeTimer {
		tag: "voicemail"
		active: Core.voicemailKnown
		report: () => ({ new: Core.voicemailNew, old: Core.voicemailOld,
				 nav: Probe.centreOf(voicemailNav),
				 banner: Probe.centreOf(dialerPage.voicemailButton) })
	}

	ProbeTimer {
		tag: "agent"
		active: Core.agents.length > 0
		report: () => ({ agents: Core.agents, chip: Probe.centreOf(agentChips.itemAt(0)),
				 menu: window.agentMenuProbe(agentChips.itemAt(0)) })
	}
	ProbeTimer {
		tag: "chat"
		active: Core.chatEnabled || Core.smsEnabled
		report: () => {
			const bodies = [], files = [], as = []
			for (let i = 0; i < Core.chatMessages.count; ++i) {
				const m = Core.chatMessages.item(i)
				bodies.push(m.body)
				for (const a of (m.attachments || []))
					files.push(a.name)
			}
			for (let i = 0; i < Core.conversations.count; ++i)
				as.push(Core.conversations.item(i).as_ext)
			return {
				nav: Probe.centreOf(messagesNav), unread: Core.chatUnread,
				open: Core.chatOpen, name: Core.chatOpenName,
				conversations: Core.conversations.count, bodies: bodies, files: files,
				mine: Core.chatMine.length, open_as: Core.chatOpenAs,
				partners: messagesPage.partnersProbe(), as: as,
				newTo: Probe.centreOf(messagesPage.newTo), input: Probe.centreOf(messagesPage.input),
				first: messagesPage.firstConversation(),
				links: Core.probing() ? window.sampleLinks.map((l) => String(Core.attachmentUrl(l, ""))) : []
			}
		}
	}
	ProbeTimer {
		tag: "sms"
		report: () => {
			const conversations = []
			for (let i = 0; i < Core.conversations.count; ++i) {
				const c = Core.conversations.item(i)
				conversations.push(c.kind + ":" + c.name)
			}
			return {
				known: Core.iamKnown, signed: Core.iamSignedIn, email: Core.iamEmail,
				pending: Core.iamPending, enabled: Core.smsEnabled, boxes: Core.smsBoxes.length,
				account: settingsPage.visible ? Probe.centreOf(settingsPage.accountButton) : null,
				settingsNav: Probe.centreOf(settingsNav), messagesNav: Probe.centreOf(messagesNav),
				conversations: conversations, open: Core.chatOpen, sms: Core.chatOpenSms,
				shown: Core.smsShown, page: messagesPage.visible ? messagesPage.smsProbe() : null
			}
		}
	}

	// Links of every kind an attachment may carry, for the "chat" probe.
	readonly property var sampleLinks: [
		"https://files.sulvan.com/a/photo.jpg?size=large",
		"http://127.0.0.1:8443/files/1",
		"file:///etc/passwd",
		"smb://server/share/file.txt",
		"javascript:alert(1)",
		"zoommtg://zoom.us/join?confno=1",
		"//server/share/file.txt",
		"C:/Users/ann/file.txt",
		"https:///no-host"
	]

	function agentMenuProbe(chip) {
		if (!chip || !chip.menuOpen)
			return []
		const items = []
		for (let i = 0; i < chip.menuItems.length; ++i) {
			const item = chip.menuItems[i]
			if (item.text !== undefined)
				items.push({ text: item.text, at: Probe.centreOf(item) })
		}
		return items
	}
}
