// The application window: the navigation rail, the pages with the banner
// column above them, the calls column, and over them the activation
// screen, the busy cover and the toast. The pages are the rows of the
// page registry (pageRows): a new screen adds its row there.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import SvIlo

ApplicationWindow {
	id: window

	readonly property bool setupNeeded: Core.ready &&
		(Core.mode === "" || (Core.mode === "managed" && Core.provState !== "active"))
	// The index in pageRows of the page shown.
	property int page: 0
	// The activation screen let the keys go as the activation key's part
	// went, and no control of the window has taken them since: the
	// content, uncovered (at once, or after the screen came and went
	// again), leaves them so.
	property bool setupKeysLetGo: false
	onActiveFocusItemChanged: {
		if (!setupKeysLetGo || !activeFocusItem || activeFocusItem === contentItem)
			return
		for (let up = activeFocusItem; up; up = up.parent)
			if (up === setupPage)
				return
		setupKeysLetGo = false
	}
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
	// The strip along the bottom of the pages, the calls column and the
	// after-call panel that the toast shows in, centred on the window:
	// nothing of theirs lies under it. A message of more than one line
	// takes more of their height while it shows.
	readonly property real toastRoom: toast.roomHeight + toast.anchors.bottomMargin + Theme.spacingTight
	// The build code of the version that ran before an update, while its
	// news waits to be told; 0 when there is nothing to tell.
	property int whatsNewSince: 0

	width: 1040
	height: 680
	minimumWidth: 760
	minimumHeight: 560
	// The start option, a context property of the host, which qmllint
	// cannot see.
	visible: !startMinimized // qmllint disable unqualified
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

	// The page registry: one row per page, in the order of page. Each
	// page is made on its first visit, and owns its probe.
	// The pages' components reach the window's ids through their context.
	// The linter of Qt 6.4 asks for bound components there, which this
	// Qt's Loader refuses to make: those reads are marked one by one.
	readonly property list<PageEntry> pageRows: [
		PageEntry {
			name: "dialer"
			text: qsTr("Keypad")
			icon: "keypad"
			component: Component {
				DialerPage {
					keysToDtmf: callsPanel.dtmfCall !== "" // qmllint disable unqualified
					onDtmfKey: (key) => Core.sendDtmf(callsPanel.dtmfCall, key)
					onVoicemailClicked: window.openVoicemail() // qmllint disable unqualified
					onFeaturesRequested: featuresDialog.open() // qmllint disable unqualified
					onOpenForward: (account) => forwardDialog.openNow(account)
				}
			}
		},
		PageEntry {
			name: "contacts"
			text: qsTr("Contacts")
			icon: "contacts"
			component: Component {
				ContactsPage {
					onMessageRequested: (number) => window.openMessages((p) => p.startWith(number))
					onPersonRequested: (number, contactId) => personCard.openFor(number, contactId)
				}
			}
		},
		PageEntry {
			name: "history"
			text: qsTr("History")
			icon: "history"
			badge: Core.missedCalls
			choose: () => {
				window.openPage("history")
				Core.clearMissedCalls()
			}
			component: Component {
				HistoryPage {
					onSmsRequested: (number) => window.openMessages((p) => p.startSms(number))
					onPersonRequested: (number) => personCard.openFor(number)
				}
			}
		},
		PageEntry {
			name: "settings"
			text: qsTr("Settings")
			icon: "settings"
			bottom: true
			covers: ["diagnostics"]
			component: Component {
				SettingsPage {
					onOpenDiagnostics: window.openPage("diagnostics") // qmllint disable unqualified
					onOpenForward: (account) => forwardDialog.openNow(account)
				}
			}
		},
		PageEntry {
			name: "diagnostics"
			component: Component {
				DiagnosticsPage {
					onBack: window.openPage("settings") // qmllint disable unqualified
				}
			}
		},
		PageEntry {
			name: "voicemail"
			text: qsTr("Voicemail")
			icon: "voicemail"
			shown: Core.lineOk || Core.voicemailKnown || window.voicemailAvailable
			badge: Core.voicemailNew
			choose: () => window.openVoicemail()
			component: Component { VoicemailPage {} }
		},
		PageEntry {
			name: "keys"
			text: qsTr("Keys")
			icon: "keys"
			badge: window.parkedCalls
			badgeColor: Theme.warningFill
			badgeTextColor: Theme.textOnWarningFill
			pulse: window.parkedCalls > 0
			tip: window.parkTip(window.parkedCalls)
			// A line key pressed anywhere opens the dialer on its line.
			eager: true
			component: Component {
				KeysPage {
					onLineChosen: (account) => {
						window.openPage("dialer")
						window.pageItem("dialer").chosenLine = account
						window.pageItem("dialer").focusNumber()
					}
				}
			}
		},
		PageEntry {
			name: "messages"
			text: qsTr("Messages")
			icon: "chat"
			/* Also while the user was signed out by the service: the page
			 * says so and signs in again. */
			shown: Core.chatEnabled || Core.smsEnabled || Core.iamSessionEnded
			badge: Core.chatUnread
			component: Component {
				MessagesPage {
					shown: window.pageShown("messages") && window.active // qmllint disable unqualified
				}
			}
		},
		PageEntry {
			name: "notices"
			text: qsTr("Sulvan")
			icon: "megaphone"
			shown: Core.notices.length > 0
			badge: Core.noticesUnread
			component: Component {
				NoticesPage {
					shown: window.pageShown("notices") && window.active // qmllint disable unqualified
				}
			}
		}
	]
	// The rail's entries from the top, and those at its bottom.
	readonly property var railTop: ["dialer", "contacts", "keys", "history", "voicemail",
					"messages", "notices"]
	readonly property var railBottom: ["settings"]
	// The rail's height, shared out: the mark and 64 px per entry where
	// they fit; on a lower window the mark gives its place up and the
	// entries shrink, down to 44 px, below which the rail scrolls.
	readonly property int railEntryCount:
		railTop.concat(railBottom).filter((name) => pageRow(name).shown).length
	// Below the entries: the agents, the line's status and the spacing.
	readonly property real railFoot: agentChips.count * 48 + lineStatus.implicitHeight + 10
	readonly property bool railMarkShown: rail.height >= 24 + 54 + railEntryCount * 66 + railFoot
	readonly property real railEntryHeight:
		Math.max(44, Math.min(64, Math.floor((rail.height - 24 - (railMarkShown ? 54 : 0) - railFoot)
						     / railEntryCount) - 2))

	function pageIndex(name) {
		for (let i = 0; i < pageRows.length; ++i)
			if (pageRows[i].name === name)
				return i
		return -1
	}
	function pageRow(name) {
		return pageRows[pageIndex(name)]
	}
	function openPage(name) {
		const i = pageIndex(name)
		if (i >= 0)
			page = i
	}
	function pageShown(name) {
		return page === pageIndex(name)
	}
	// The page's item; null until its first visit.
	function pageItem(name) {
		const loader = pageLoaders.itemAt(pageIndex(name)) as Loader
		return loader ? loader.item : null
	}
	// The rail entry of a page; null when it has none.
	function navButton(name) {
		const top = railTop.indexOf(name)
		if (top >= 0)
			return topNav.itemAt(top)
		const bottom = railBottom.indexOf(name)
		return bottom >= 0 ? bottomNav.itemAt(bottom) : null
	}
	function choosePage(row) {
		if (row.choose)
			row.choose()
		else
			openPage(row.name)
	}
	function openVoicemail() {
		if (voicemailAvailable)
			openPage("voicemail")
		else
			Core.callVoicemail()
	}
	// The keys go to the page shown: on the dialer, its number field;
	// elsewhere the page's first control (the focus came that way: by
	// the keys, its ring shows), or the page itself when it has none.
	function focusPage(reason) {
		if (pageShown("dialer")) {
			pageItem("dialer").focusNumber()
			return
		}
		const shown = pageItem(pageRows[page].name)
		const first = shown ? shown.nextItemInFocusChain(true) : null
		let within = first
		while (within && within !== shown)
			within = within.parent
		if (within)
			first.forceActiveFocus(reason ?? Qt.OtherFocusReason)
		else
			content.forceActiveFocus()
	}
	// A page left from a control of its own ("Open diagnostics", the
	// diagnostics' way back) leaves the focus on that hidden control,
	// where the keys would go on acting: the page shown takes it. A rail
	// entry keeps it, as it stays in view.
	function followPage() {
		const focused = activeFocusItem
		if (!focused || focused.visible || !content.enabled)
			return
		focusPage((focused as T.Control)?.visualFocus === true ? Qt.TabFocusReason : Qt.OtherFocusReason) // qmllint disable type
	}

	function seeMissed() {
		if (pageShown("history") && active && Core.missedCalls > 0)
			Core.clearMissedCalls()
	}
	function openMessages(start) {
		openPage("messages")
		start(pageItem("messages"))
	}
	function parkTip(n) {
		if (n === 1)
			return qsTr("A call is parked: open Keys to take it back")
		if (n > 1)
			return qsTr("%1 calls are parked: open Keys to take them back").arg(n)
		return ""
	}
	// The notes of the releases since the version that ran before.
	function showWhatsNew() {
		notesDialog.openFor(Updater.notesBetween(whatsNewSince, Updater.currentCode),
				    qsTr("What's new in Sulvan Ilo %1").arg(Core.appVersion))
		whatsNewSince = 0
	}
	// The notes of the releases after this one up to the offered one.
	function showOfferedNotes() {
		notesDialog.openFor(Updater.notesBetween(Updater.currentCode, Updater.code),
				    qsTr("What's new in Sulvan Ilo %1").arg(Updater.version))
	}
	function exitOnClose() {
		return Core.setting("ui.exit_on_close") === true
	}

	onActiveChanged: seeMissed()
	// Qt.callLater is a function; 6.4's type file calls it a property.
	onPageChanged: Qt.callLater(window.followPage) // qmllint disable type
	onClosing: (close) => {
		if (exitOnClose()) {
			Qt.quit()
			return
		}
		close.accepted = false
		// Hidden only where the tray brings it back; else minimised.
		if (typeof SystemTray !== "undefined" && !SystemTray.available()) {
			window.showMinimized()
			return
		}
		window.hide()
	}

	Connections {
		target: Core
		function onMissedCallsChanged() { window.seeMissed() }
		function onOpenPageRequested(name) {
			if (name === "diagnostics")
				window.openPage("diagnostics")
		}
		function onNotice(text) { toast.show(text) }
		function onCallerIdAsk(ask) { callerIdDialog.openFor(ask) }
		// Nothing of the program's own stays over a ringing call.
		function onIncomingCall() { notesDialog.close() }
	}
	Connections {
		target: Updater
		function onWhatsNew(sinceCode) {
			Probe.report("whats-new", { since: sinceCode })
			window.whatsNewSince = sinceCode
		}
	}

	// A press acts on what the user aimed at: what appeared, moved or
	// changed under the resting pointer (a call's card, a bar that
	// pushed the page down) takes no press until the pointer moves or
	// the guard's time (the interface setting "window/click_guard_ms",
	// 2000 ms) passes; what the user's own press changed there holds
	// only a double click's second press. A press so ignored shows its
	// sign.
	ClickGuard {
		id: clickGuard
		objectName: "clickGuard"
		window: window
		guardMs: 2000
		guardSetting: Core.pref("window/click_guard_ms")
	}
	IgnoredPressSign { guard: clickGuard }
	ProbeTimer {
		tag: "click-guard"
		report: () => ({ armed: clickGuard.armed, ignored: clickGuard.ignored, calls: Core.calls.count })
	}

	// The pointer over a popup, menu or dialog that shows on the window,
	// or over its content: the window's own root holds both.
	HoverHandler {
		id: pointerOver
		parent: window.contentItem.parent
	}

	// Also where the pointer is, through the area's own hover, which
	// stays while the pointer rests and an item under it goes (a bar's
	// row whose button was clicked), where the handler may lose it until
	// the pointer moves. It takes no button. Its content is an item of
	// its own: a mouse area's "enabled" reaches no child.
	MouseArea {
		id: pointerArea
		anchors.fill: parent
		hoverEnabled: true
		acceptedButtons: Qt.NoButton

		Item {
			id: content
			anchors.fill: parent
			focus: true
			// Under the activation screen or the busy cover, nothing takes
			// the focus, a key or a click.
			enabled: Core.ready && !window.setupNeeded
			onEnabledChanged: {
				if (!enabled)
					return
				// The keys let go from the activation key, or still in
				// its part as the screen goes, stay on no control until
				// the user moves them; otherwise they go to the page.
				if (window.setupKeysLetGo || setupPage.keysInKey) {
					FocusMove.release(setupPage)
					window.setupKeysLetGo = true
				} else {
					window.focusPage()
				}
			}
			// One object of the accessibility tree, which its cover hides.
			Accessible.role: Accessible.Pane

			Keys.onPressed: (event) => {
				if (window.setupNeeded)
					return
				if (callsPanel.dtmfCall !== "" && /^[0-9*#]$/.test(event.text)) {
					Core.sendDtmf(callsPanel.dtmfCall, event.text)
					event.accepted = true
					return
				}
				if (window.pageShown("dialer"))
					event.accepted = window.pageItem("dialer").handleKey(event)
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

					Flickable {
						id: railScroll
						anchors.fill: parent
						contentWidth: width
						contentHeight: railColumn.height
						interactive: contentHeight > height
						boundsBehavior: Flickable.StopAtBounds
						clip: true

						ColumnLayout {
							id: railColumn
							width: railScroll.width
							height: Math.max(railScroll.height, implicitHeight)
							spacing: Theme.spacingHair

							Item { Layout.preferredHeight: 10 }

							Icon {
								Layout.alignment: Qt.AlignHCenter
								Layout.bottomMargin: Theme.spacingLoose
								visible: window.railMarkShown
								source: "qrc:/qt/qml/SvIlo/assets/app-mark.svg"
								size: 40
								color: Theme.railTextActive
								Accessible.name: "Sulvan Ilo"
							}
							RailGroup {
								id: topNav
								model: window.railTop.map((name) => window.pageRow(name))
								currentName: window.pageRows[window.page].name
								entryHeight: window.railEntryHeight
								onChosen: (row) => window.choosePage(row)
							}
							Item { Layout.fillHeight: true }
							RailGroup {
								id: bottomNav
								model: window.railBottom.map((name) => window.pageRow(name))
								currentName: window.pageRows[window.page].name
								entryHeight: window.railEntryHeight
								onChosen: (row) => window.choosePage(row)
							}
							// A column, as the agents come and go (see
							// ModelRows); it shows only with chips.
							Column {
								Layout.fillWidth: true
								visible: agentChips.count > 0
								spacing: Theme.spacingHair

								Repeater {
									id: agentChips
									model: Core.agents
									AgentChip {
										required property var modelData
										anchors.horizontalCenter: parent.horizontalCenter
										agent: modelData
										showId: Core.agents.length > 1
									}
								}
							}
							LineStatus {
								id: lineStatus
								Layout.alignment: Qt.AlignHCenter
								Layout.topMargin: Theme.spacingSmall
								Layout.bottomMargin: Theme.spacingLoose
							}
						}
						WheelScroll { flickable: railScroll }
					}
				}

				ColumnLayout {
					id: pageColumn
					Layout.fillWidth: true
					Layout.fillHeight: true
					Layout.bottomMargin: window.toastRoom
					spacing: 0

					// The banner column: the bars of the other areas go here,
					// in their order, each with shown: !window.setupNeeded.
					Column {
						id: banners
						Layout.fillWidth: true

						StoreBanner { objectName: "storeBanner"; width: banners.width; shown: !window.setupNeeded }
						UpdateBanner {
							objectName: "updateBanner"
							width: banners.width
							shown: !window.setupNeeded
							onNotesRequested: window.showOfferedNotes()
						}
						UpdatedBanner {
							objectName: "updatedBanner"
							width: banners.width
							shown: window.whatsNewSince > 0 && !window.setupNeeded
							onNotesRequested: window.showWhatsNew()
							onDismissed: window.whatsNewSince = 0
						}
						CallElsewhereBanner {
							objectName: "callElsewhereBanner"
							width: banners.width
							shown: !window.setupNeeded
						}
						ForwardBanner {
							objectName: "forwardBanner"
							width: banners.width
							shown: !window.setupNeeded
							movesBelow: pageColumn
							onChangeRequested: (account) => forwardDialog.openNow(account)
							onKeysLeft: (byKeys) => window.focusPage(byKeys ? Qt.TabFocusReason : Qt.OtherFocusReason)
						}
						AudioDeviceBanner { objectName: "audioDeviceBanner"; width: banners.width; shown: !window.setupNeeded }
						HeadsetButtonsBanner { objectName: "headsetButtonsBanner"; width: banners.width; shown: !window.setupNeeded }
						NoticeBanner { objectName: "noticeBanner"; width: banners.width; shown: !window.setupNeeded; onOpenRequested: (id) => { window.openPage("notices"); window.pageItem("notices").openNotice(id) } }
					}

					StackLayout {
						id: pages
						Layout.fillWidth: true
						Layout.fillHeight: true
						currentIndex: window.page

						PageLoaders {
							id: pageLoaders
							model: window.pageRows
							current: window.page
						}
					}
				}

				CallsPanel {
					id: callsPanel
					objectName: "callsPanel"
					Layout.preferredWidth: 380
					Layout.fillHeight: true
					Layout.bottomMargin: window.toastRoom
					visible: Core.calls.count > 0
					onAddCallRequested: {
						window.openPage("dialer")
						window.pageItem("dialer").focusNumber()
					}
					onSmsRequested: (number) => window.openMessages((p) => p.startSms(number))
				}

				AfterCallPanel {
					id: afterCallPanel
					objectName: "afterCallPanel"
					Layout.preferredWidth: 380
					Layout.fillHeight: true
					Layout.bottomMargin: window.toastRoom
					visible: Core.calls.count === 0 && afterCallPanel.number !== "" && !window.setupNeeded
					pointerInWindow: pointerOver.hovered || pointerArea.containsMouse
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
	}

	// Under the activation screen, the busy cover and the dialogs, a
	// screen reader does not read what the eye does not see either.
	ReaderCover {
		item: content
		covered: !content.enabled
	}

	// A column that hides with the keyboard focus in it hands the focus
	// on: the calls' to the after-call panel, else to the page.
	FocusHolder {
		item: callsPanel
		onLeft: (byKeys) => afterCallPanel.visible ? afterCallPanel.takeFocus(byKeys) : window.focusPage()
	}
	FocusHolder {
		item: afterCallPanel
		onLeft: (byKeys) => window.focusPage(byKeys ? Qt.TabFocusReason : Qt.OtherFocusReason)
	}

	SetupPage {
		id: setupPage
		objectName: "setupPage"
		anchors.fill: parent
		visible: window.setupNeeded
		onKeysLetGo: window.setupKeysLetGo = true
	}
	StoreBanner { objectName: "setupStoreBanner"; anchors.bottom: parent.bottom; anchors.left: parent.left; anchors.right: parent.right; shown: window.setupNeeded }

	// The update bars over the activation screen, for people who never
	// finish activating.
	UpdateBanner {
		id: setupUpdateBanner
		objectName: "setupUpdateBanner"
		anchors.top: parent.top
		anchors.left: parent.left
		anchors.right: parent.right
		shown: window.setupNeeded
		onNotesRequested: window.showOfferedNotes()
	}
	UpdatedBanner {
		objectName: "setupUpdatedBanner"
		anchors.top: setupUpdateBanner.bottom
		anchors.left: parent.left
		anchors.right: parent.right
		shown: window.whatsNewSince > 0 && window.setupNeeded
		onNotesRequested: window.showWhatsNew()
		onDismissed: window.whatsNewSince = 0
	}

	// Its component reads the window's ids as the pages' do (see pageRows).
	LazyPopup {
		id: featuresDialog
		function open() { made().open() }
		sourceComponent: Component {
			FeaturesDialog {
				objectName: "featuresDialog"
				onForwardRequested: forwardDialog.openNow("") // qmllint disable unqualified
				onVoicemailRequested: window.openVoicemail() // qmllint disable unqualified
			}
		}
	}

	StartCover {
		anchors.fill: parent
	}

	LazyPopup {
		id: callerIdDialog
		function openFor(ask) { made().openFor(ask) }
		sourceComponent: Component { CallerIdDialog {} }
	}

	LazyPopup {
		id: forwardDialog
		function openNow(account) { made().openNow(account) }
		sourceComponent: Component {
			ForwardDialog {
				parent: T.Overlay.overlay
			}
		}
	}
	// Offered once, when the phone is first ready to use: a line up and no call.
	readonly property bool audioOfferDue: Core.ready && !setupNeeded && Core.lineOk && Core.calls.count === 0 && visible
	onAudioOfferDueChanged: if (audioOfferDue) AudioSetup.offerIfDue()
	LazyPopup {
		wanted: AudioSetup.open
		sourceComponent: Component { AudioAssistant {} }
	}
	LazyPopup {
		id: notesDialog
		function openFor(list, heading) { made().openFor(list, heading) }
		function close() {
			if (item)
				(item as NotesDialog).close()
		}
		sourceComponent: Component { NotesDialog {} }
	}
	PersonCard {
		id: personCard
		onSmsRequested: (number) => window.openMessages((p) => p.startSms(number))
		onChatRequested: (number) => window.openMessages((p) => p.startWith(number))
		onConversationRequested: (id) => window.openMessages(() => Core.openChat(id))
	}

	// Centred on the window, over whatever screen is up, its bottom a
	// little above the window's.
	Toast {
		id: toast
		objectName: "toast"
		anchors.horizontalCenter: parent.horizontalCenter
		anchors.bottom: parent.bottom
		anchors.bottomMargin: Theme.spacingLarge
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
		report: () => {
			const nav = window.navButton("keys")
			return { badge: nav.badge, pulse: nav.pulse, tip: nav.tip, at: Probe.centreOf(nav) }
		}
	}
	ProbeTimer {
		tag: "people-nav"
		report: () => ({ x: window.x, y: window.y,
				 contacts: Probe.centreOf(window.navButton("contacts")),
				 history: Probe.centreOf(window.navButton("history")) })
	}
	ProbeTimer {
		tag: "voicemail"
		active: Core.voicemailKnown || window.voicemailAvailable
		report: () => ({ new: Core.voicemailNew, old: Core.voicemailOld,
				 nav: Probe.centreOf(window.navButton("voicemail")),
				 navBox: Probe.boxOf(window.navButton("voicemail")),
				 keypad: Probe.centreOf(window.navButton("dialer")),
				 badge: window.navButton("voicemail").badge,
				 banner: Probe.centreOf(window.pageItem("dialer").voicemailButton) })
	}

	ProbeTimer {
		tag: "agent"
		active: Core.agents.length > 0
		report: () => ({ agents: Core.agents, chip: Probe.centreOf(agentChips.itemAt(0)),
				 menu: window.agentMenuProbe(agentChips.itemAt(0)) })
	}
	ProbeTimer {
		tag: "sms"
		report: () => {
			// The newest conversations only (and how many there are):
			// a year of an office's texts holds tens of thousands,
			// which each report would otherwise walk and write.
			const conversations = []
			for (let i = 0; i < Math.min(Core.conversations.count, 200); ++i) {
				const c = Core.conversations.item(i)
				conversations.push(c.kind + ":" + c.name)
			}
			const settings = window.pageItem("settings")
			const messages = window.pageItem("messages")
			return {
				known: Core.iamKnown, signed: Core.iamSignedIn, email: Core.iamEmail,
				pending: Core.iamPending, enabled: Core.smsEnabled, boxes: Core.smsBoxes.length,
				account: settings && settings.visible ? Probe.centreOf(settings.accountButton) : null,
				settingsNav: Probe.centreOf(window.navButton("settings")),
				messagesNav: Probe.centreOf(window.navButton("messages")),
				conversations: conversations, conversationCount: Core.conversations.count,
				open: Core.chatOpen, sms: Core.chatOpenSms,
				shown: Core.smsShown, page: messages && messages.visible ? messages.smsProbe() : null
			}
		}
	}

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
