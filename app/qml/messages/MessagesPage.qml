// Page 7: company chat and text messages. The conversations on the left
// (view filter, number chips, search, new conversation), the open
// conversation with its composer in the middle, and the other party on the
// right while the window is wide.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: page

	property bool shown: false
	/* The staged files: local file URLs as Core.attachableFiles gives them. */
	property var files: []
	property alias newTo: newRow.field
	property alias input: composer.input
	property alias thread: thread
	/* The draft kept by the bridge is on screen: changes are kept from now. */
	property bool draftTaken: false

	function startWith(extension) {
		Core.openChatWith(extension)
		input.forceActiveFocus()
	}
	function startSms(number) {
		Core.openSmsWith(number)
		input.forceActiveFocus()
	}
	function partnersProbe() {
		return { button: Probe.centreOf(newRow.partnersButton), entries: newRow.popup.entriesProbe() }
	}
	function firstConversation() {
		const row = convs.itemAtIndex(0)
		return page.visible && row ? Probe.centreOf(row) : null
	}
	function hits() {
		const out = []
		for (let i = 0; i < Core.smsFound.count; ++i) {
			const r = Core.smsFound.item(i)
			const d = found.itemAtIndex(i)
			out.push({ name: r.name, snippet: r.snippet, at: d ? Probe.centreOf(d) : null })
		}
		return out
	}
	function smsProbe() {
		const chips = []
		for (let i = 0; i < chipRepeater.count; ++i) {
			const chip = chipRepeater.itemAt(i)
			chips.push([chip.text, Probe.centreOf(chip)])
		}
		const linkOff = [], pictures = [], notSent = []
		for (let i = 0; i < thread.count; ++i) {
			const row = thread.itemAtIndex(i) as MessageRow
			if (!row)
				continue
			if (row.myLink !== "")
				linkOff.push({ url: row.myLink, at: Probe.centreOf(row.linkOffButton) })
			pictures.push(...row.picturesProbe())
			if (row.failed)
				notSent.push({ body: row.body, resend: Probe.centreOf(row.resendButton) })
		}
		const names = [], rows = []
		for (let i = 0; i < Core.conversations.count; ++i) {
			names.push(Core.conversations.item(i).name)
			const row = convs.itemAtIndex(i)
			if (row)
				rows.push([names[i], Probe.centreOf(row)])
		}
		/* the message drawn nearest a height of the thread, towards
		 * its middle (past the space between two rows) */
		const rowAt = (y, step) => {
			for (let d = 0; d < 8; ++d) {
				const row = thread.itemAt(thread.width / 2, thread.contentY + y + d * step) as MessageRow
				if (row)
					return { body: row.body, at: Probe.centreOf(row) }
			}
			return null
		}
		return {
			chips: chips, from: Probe.centreOf(fromButton), fromText: fromButton.text,
			threadY: Math.round(thread.contentY), threadEnd: thread.atYEnd, threadFirst: thread.showsFirst(), threadLast: thread.showsLast(),
			threadTop: rowAt(1, 1), threadBottom: rowAt(thread.height - 1, -1),
			thread: Probe.centreOf(thread), flash: thread.flashId, linkOff: linkOff, pictures: pictures,
			notSent: notSent,
			details: pane.visible ? pane.peer : null, call: Probe.centreOf(pane.callButton),
			contact: Probe.centreOf(pane.contactButton), contactText: pane.contactButton.text,
			search: Probe.centreOf(search), found: found.visible ? hits() : null,
			searching: Core.smsSearching, attach: Probe.centreOf(composer.attachButton),
			staged: files.length, attachFolder: String(Core.attachFolder()),
			attachMenu: composer.attachMenu.opened
				? { file: Probe.centreOf(composer.attachFileItem), links: Probe.centreOf(composer.myLinksItem) }
				: null,
			making: Shares.making, text: input.text, mine: Shares.mine, convs: names, convRows: rows,
			down: boxesDown.text,
			signedOut: sessionEnded.visible ? { signIn: Probe.centreOf(sessionEnded.signIn) } : null
		}
	}

	/* Which of the user's numbers can't be reached and why, from what the
	 * core says of each box; empty while all of them can be. */
	function boxesDownText() {
		const boxes = Core.smsBoxes
		const down = reason => boxes.filter(b => !b.connected && b.error === reason)
		const named = b => b.label ? Core.isolated(b.label) : Core.prettyNumber(b.did)
		const parts = []
		const over = down("too_many_mailboxes").length
		if (over > 0)
			parts.push(qsTr("%n of your numbers can't be reached: this computer keeps a live connection for its first %1 numbers only.", "", over)
				   .arg(boxes.length - over))
		const silent = down("unreachable")
		if (silent.length === 1)
			parts.push(qsTr("%1 can't be reached right now: the service doesn't answer.").arg(named(silent[0])))
		else if (silent.length > 1)
			parts.push(qsTr("%n numbers can't be reached right now: the service doesn't answer.", "", silent.length))
		const refused = down("refused")
		if (refused.length === 1)
			parts.push(qsTr("%1 can't be reached: the service refuses its connection.").arg(named(refused[0])))
		else if (refused.length > 1)
			parts.push(qsTr("%n numbers can't be reached: the service refuses their connection.", "", refused.length))
		return parts.join("\n")
	}

	/* Stages files (any list of file URLs): only local regular files, no
	 * duplicates, at most 5 for a text and 10 for a chat message. */
	function addFiles(urls) {
		const list = []
		for (let i = 0; i < urls.length; ++i)
			list.push(String(urls[i]))
		const kept = Core.attachableFiles(list)
		const next = files.slice()
		const limit = Core.chatOpenSms ? 5 : 10
		const pictures = []
		for (const u of kept) {
			if (next.length >= limit)
				break
			if (next.indexOf(u) >= 0)
				continue
			next.push(u)
			if (Shares.linkable(u))
				pictures.push(u)
		}
		files = next
		input.forceActiveFocus()
		if (Core.chatOpenSms && Core.provState === "active" && pictures.length > 0)
			sendAs.openFor(pictures)
	}
	/* Puts a link address at the end of the message text. */
	function insertLink(url) {
		const t = input.text.replace(/\s+$/, "")
		input.text = t !== "" ? t + " " + url : url
		input.cursorPosition = input.text.length
		input.forceActiveFocus()
	}
	function removeFile(index) {
		const next = files.slice()
		next.splice(index, 1)
		files = next
	}
	function send() {
		if (thread.editing !== "")
			Core.editChat(thread.editing, input.text)
		else
			Core.sendChat(input.text, files)
		thread.editing = ""
		input.text = ""
		files = []
	}
	function saveDraft() {
		if (draftTaken)
			Core.saveChatDraft(input.text, files)
	}
	/* Puts the draft d (Core.chatDraft) on screen. */
	function takeDraft(d) {
		draftTaken = false
		input.text = d.text
		files = d.files
		input.cursorPosition = input.text.length
		draftTaken = true
	}

	color: Theme.bg
	onShownChanged: Core.setChatVisible(shown)
	onFilesChanged: saveDraft()
	Component.onCompleted: {
		takeDraft(Core.chatDraft)
		Core.setChatVisible(shown)
	}

	Connections {
		target: Core
		function onChatDraftChanged() { page.takeDraft(Core.chatDraft) }
	}
	// The times of the lists ("3 min ago") move on while the page is in
	// sight.
	MinuteTicker {
		onTurned: Core.chatClockTurned()
	}
	Connections {
		target: Shares
		function onLinkReady(url) {
			if (Core.chatOpenSms)
				page.insertLink(url)
		}
	}

	SessionEndedBar {
		id: sessionEnded
		anchors.left: parent.left
		anchors.right: parent.right
	}

	RowLayout {
		anchors.fill: parent
		anchors.topMargin: sessionEnded.height
		spacing: 0

		ColumnLayout {
			id: leftCol
			objectName: "leftCol"
			readonly property bool findingTexts: Core.messageSearch.length >= 2 && Core.smsEnabled
			Layout.preferredWidth: 280
			Layout.maximumWidth: 280
			Layout.fillHeight: true
			Layout.topMargin: 20
			Layout.bottomMargin: 20
			Layout.leftMargin: 20
			Layout.rightMargin: 12
			spacing: 12

			HoverHandler {
				id: leftPointer
				onHoveredChanged: if (!hovered) {
					markAllRoom.held = false
					chips.heldHeight = 0
				}
			}

			Text {
				text: qsTr("Messages")
				textFormat: Text.PlainText
				font.pixelSize: 22
				font.bold: true
				color: Theme.text
				Accessible.role: Accessible.Heading
				Accessible.name: text
			}
			ChoiceBox {
				id: mineBox
				objectName: "mineBox"
				Layout.fillWidth: true
				visible: Core.chatMine.length > 1
				label: qsTr("Extension shown")
				textRole: "text"
				valueRole: "value"
				model: {
					const entries = [{ text: qsTr("All my extensions"), value: "" }]
					for (const m of Core.chatMine)
						entries.push({ text: m.name !== "" && m.name !== m.ext ? m.ext + "  ·  " + Core.isolated(m.name) : m.ext,
							       value: m.address })
					return entries
				}
				currentIndex: Math.max(0, indexOfValue(Core.chatFilter))
				onActivated: (i) => Core.chatFilter = model[i].value
			}
			Flow {
				id: chips
				objectName: "chips"
				// The height it had while the pointer rests on the column:
				// a chip that shortens (its unread count gone) may put the
				// chips on fewer lines, and the list would come up under
				// the pointer.
				property real heldHeight: 0
				property real linesHeight: 0
				/* its height at the column's width, known before the
				 * column lays it out: the chips wrap onto further lines */
				width: leftCol.width
				Layout.fillWidth: true
				Layout.preferredHeight: Math.max(implicitHeight, heldHeight)
				onImplicitHeightChanged: {
					heldHeight = leftPointer.hovered ? Math.max(heldHeight, linesHeight) : 0
					linesHeight = implicitHeight
				}
				spacing: 6
				visible: Core.smsEnabled
				Repeater {
					id: chipRepeater
					model: {
						const chips = [{ text: qsTr("All"), key: "" }]
						if (Core.chatEnabled)
							chips.push({ text: qsTr("Extensions"), key: "chats" })
						for (const b of Core.smsBoxes) {
							const n = Core.smsUnreadOf(b.did)
							const label = b.label ? Core.isolated(b.label) : Core.prettyNumber(b.did)
							chips.push({ text: n > 0 ? label + " (" + n + ")" : label, key: b.did })
						}
						return chips
					}
					ChoiceChip {
						id: chip
						required property var modelData
						chosen: Core.smsShown === modelData.key
						text: modelData.text
						implicitWidth: implicitContentWidth + 20
						implicitHeight: 26
						onClicked: Core.smsShown = modelData.key
						HoverHandler { cursorShape: Qt.PointingHandCursor }
						background: Rectangle {
							radius: 13
							color: chip.chosen ? Theme.accentFill : Theme.surfaceSunken
						}
						FocusRing { itemRadius: 13 }
						contentItem: Text {
							text: chip.text
							textFormat: Text.PlainText
							horizontalAlignment: Text.AlignHCenter
							verticalAlignment: Text.AlignVCenter
							font.pixelSize: 12
							color: chip.chosen ? Theme.textOnFill : Theme.text
						}
					}
				}
			}
			Text {
				id: boxesDown
				objectName: "boxesDown"
				width: leftCol.width
				Layout.fillWidth: true
				visible: Core.smsEnabled && text !== ""
				text: page.boxesDownText()
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				font.pixelSize: 12
				color: Theme.textSecondary
			}
			// The mark-all-read button in its room, which stays while the
			// pointer rests on the column once the button goes (the last
			// unread conversation opened, or all marked read): the list
			// under it would move up under the pointer.
			Item {
				id: markAllRoom
				objectName: "markAllRoom"
				property bool held: false
				implicitWidth: markAll.implicitWidth
				implicitHeight: markAll.implicitHeight
				visible: markAll.wanted || held

				PageButton {
					id: markAll
					objectName: "markAllRead"
					// Core.smsShown notifies after every list, when the
					// unread counts are new.
					readonly property int unread: Core.smsUnreadOf(Core.smsShown)
					readonly property bool wanted: Core.smsEnabled && Core.smsShown !== "chats" && unread > 0
					anchors.fill: parent
					visible: wanted
					text: qsTr("Mark all as read (%1)").arg(unread)
					onClicked: Core.smsMarkAllRead()
					onWantedChanged: markAllRoom.held = !wanted && leftPointer.hovered
				}
			}
			TextField {
				id: search
				objectName: "search"
				Layout.fillWidth: true
				placeholderText: Core.smsEnabled ? qsTr("Search messages") : qsTr("Search conversations")
				Accessible.name: placeholderText
				rightPadding: clearSearch.visible ? clearSearch.width + 8 : leftPadding
				color: Theme.inputText
				placeholderTextColor: Theme.inputPlaceholder
				background: Rectangle {
					color: Theme.inputBg
					radius: 6
					border.color: search.activeFocus ? Theme.inputBorderFocus : Theme.inputBorder
				}
				onTextChanged: searchDelay.restart()
				Keys.onEscapePressed: text = ""

				IconButton {
					id: clearSearch
					objectName: "clearSearch"
					anchors.right: parent.right
					anchors.rightMargin: 4
					anchors.verticalCenter: parent.verticalCenter
					visible: search.text !== ""
					iconName: "close"
					diameter: 26
					fill: Theme.transparent
					tint: Theme.textSecondary
					Accessible.name: qsTr("Clear the search")
					onClicked: search.text = ""
				}
				Timer {
					id: searchDelay
					objectName: "searchDelay"
					interval: 250
					onTriggered: Core.messageSearch = search.text
				}
			}
			NewConversationRow {
				id: newRow
				Layout.fillWidth: true
				popupParent: page
				visible: Core.messageSearch === ""
				onStartWith: (extension) => page.startWith(extension)
				onStartSms: (number) => page.startSms(number)
				onStartAddress: (address) => {
					Core.openChatWithAddress(address)
					page.input.forceActiveFocus()
				}
			}
			ListView {
				id: convs
				objectName: "convs"
				Layout.fillWidth: true
				Layout.fillHeight: !leftCol.findingTexts
				Layout.preferredHeight: leftCol.findingTexts ? Math.min(contentHeight, page.height * 0.4) : -1
				visible: !leftCol.findingTexts || count > 0
				model: Core.conversations
				spacing: 2
				clip: true
				activeFocusOnTab: count > 0
				keyNavigationEnabled: true
				highlightFollowsCurrentItem: false
				currentIndex: -1
				Accessible.role: Accessible.List
				Accessible.name: qsTr("Conversations")
				onActiveFocusChanged: if (activeFocus && currentIndex < 0) currentIndex = 0
				onCurrentIndexChanged: if (activeFocus) positionViewAtIndex(currentIndex, ListView.Contain)
				function openCurrent() {
					const row = currentItem as ConversationRow
					if (row)
						row.opened(row.rowId)
				}
				Keys.onReturnPressed: openCurrent()
				Keys.onEnterPressed: openCurrent()
				delegate: ConversationRow {
					onOpened: (id) => {
						Core.openChat(id)
						page.input.forceActiveFocus()
					}
				}
				WheelScroll { flickable: convs }

				ReadText {
					objectName: "emptyList"
					anchors.centerIn: parent
					width: parent.width - 20
					visible: convs.count === 0 && text !== ""
					text: Core.messageSearch === "" ? qsTr("No messages yet. Type an extension above to write to a colleague.")
						: leftCol.findingTexts ? "" : qsTr("No conversation found")
					textFormat: Text.PlainText
					horizontalAlignment: Text.AlignHCenter
					wrapMode: Text.WordWrap
					color: Theme.textSecondary
				}
			}
			Text {
				objectName: "foundHeader"
				visible: leftCol.findingTexts
				text: Core.smsSearching ? qsTr("Searching the texts…")
					: Core.smsSearchProblem !== "" ? Core.smsSearchProblem
					: Core.smsFound.count !== 0 ? qsTr("In the texts") : qsTr("No text found")
				wrapMode: Text.WordWrap
				Layout.fillWidth: true
				textFormat: Text.PlainText
				font.pixelSize: 12
				font.bold: true
				color: Theme.textSecondary
			}
			ListView {
				id: found
				objectName: "found"
				Layout.fillWidth: true
				Layout.fillHeight: true
				visible: leftCol.findingTexts
				model: Core.smsFound
				spacing: 2
				clip: true
				activeFocusOnTab: count > 0
				keyNavigationEnabled: true
				highlightFollowsCurrentItem: false
				currentIndex: -1
				Accessible.role: Accessible.List
				Accessible.name: qsTr("Texts found")
				onActiveFocusChanged: if (activeFocus && currentIndex < 0) currentIndex = 0
				onCurrentIndexChanged: if (activeFocus) positionViewAtIndex(currentIndex, ListView.Contain)
				function openCurrent() {
					const hit = currentItem as SearchHitRow
					if (hit)
						hit.open()
				}
				Keys.onReturnPressed: openCurrent()
				Keys.onEnterPressed: openCurrent()
				delegate: SearchHitRow {}
				WheelScroll { flickable: found }
			}
		}

		Rectangle {
			Layout.preferredWidth: 1
			Layout.fillHeight: true
			color: Theme.divider
		}

		ColumnLayout {
			Layout.fillWidth: true
			Layout.fillHeight: true
			Layout.margins: 20
			spacing: 10

			Text {
				objectName: "openName"
				Layout.fillWidth: true
				visible: Core.chatOpen !== ""
				text: Core.isolated(Core.chatOpenName) + (Core.chatMine.length > 1 && Core.chatOpenAs !== ""
							   ? "  ·  " + qsTr("as %1").arg(Core.chatOpenAs) : "")
				textFormat: Text.PlainText
				elide: Text.ElideRight
				font.pixelSize: 18
				font.bold: true
				color: Theme.text
				Accessible.role: Accessible.Heading
				Accessible.name: Core.chatOpenName + (Core.chatMine.length > 1 && Core.chatOpenAs !== ""
								    ? ", " + qsTr("as %1").arg(Core.chatOpenAs) : "")
			}
			PageButton {
				id: fromButton
				objectName: "fromButton"
				readonly property var senders: Array.from(Core.smsBoxes).filter(b => b.can_send === true)
				function nameOf(did) {
					for (const b of Core.smsBoxes)
						if (b.did === did && b.label)
							return Core.isolated(b.label) + "  ·  " + Core.prettyNumber(did)
					return Core.prettyNumber(did)
				}
				textColor: Theme.textSecondary
				visible: Core.chatOpenSms && Core.chatOpenFrom !== ""
				text: qsTr("Your number: %1").arg(nameOf(Core.chatOpenFrom)) + (senders.length > 1 ? "  ▾" : "")
				onClicked: if (senders.length > 1) fromMenu.popup()
				Menu {
					id: fromMenu
					Repeater {
						model: fromButton.senders
						MenuEntry {
							required property var modelData
							text: fromButton.nameOf(modelData.did)
							checkable: true
							checked: modelData.did === Core.chatOpenFrom
							onTriggered: Core.smsChooseFrom(modelData.did)
						}
					}
				}
			}
			MessageThread {
				id: thread
				Layout.fillWidth: true
				Layout.fillHeight: true
				onEditRequested: (id, body) => {
					thread.editing = id
					page.input.text = body
					page.input.forceActiveFocus()
				}
			}
			MessageComposer {
				id: composer
				Layout.fillWidth: true
				files: page.files
				editing: thread.editing
				onSendRequested: page.send()
				onRemoveRequested: (index) => page.removeFile(index)
				onEditCancelled: {
					thread.editing = ""
					page.input.text = ""
				}
				onPickRequested: page.pick()
				onMyLinksRequested: myLinks.open()
				onTextEdited: page.saveDraft()
			}
		}

		Rectangle {
			Layout.preferredWidth: 1
			Layout.fillHeight: true
			visible: pane.visible
			color: Theme.divider
		}
		PeerPane {
			id: pane
			Layout.preferredWidth: 250
			Layout.maximumWidth: 250
			Layout.fillHeight: true
			Layout.margins: 20
			visible: page.width >= 960 && hasPeer
		}
	}

	function pick() {
		const preset = Core.testAttach()
		if (preset.length > 0) {
			addFiles(Array.from(preset, p => "file://" + p))
			return
		}
		const folder = Core.attachFolder()
		if (String(folder) !== "")
			fileDialog.currentFolder = folder
		fileDialog.open()
	}

	FileChooser {
		id: fileDialog
		fileMode: FileDialog.OpenFiles
		title: Core.chatOpenSms ? qsTr("Attach pictures") : qsTr("Attach files")
		nameFilters: Core.chatOpenSms
			? [qsTr("Pictures and media (%1)").arg("*.jpg *.jpeg *.png *.gif *.webp *.heic *.bmp *.tif *.tiff *.pdf *.mp4 *.3gp *.mov *.mp3 *.amr *.wav *.m4a *.aac *.ogg *.vcf *.txt")]
			: [qsTr("All files (*)")]
		onAccepted: page.addFiles(selectedFiles)
	}
	DropArea {
		anchors.fill: parent
		enabled: Core.chatOpen !== "" && (Core.chatFiles || Core.chatOpenSms)
		onDropped: (drop) => {
			if (!drop.hasUrls)
				return
			page.addFiles(drop.urls)
			drop.accept(drop.proposedAction)
		}
	}
	SendAsDialog {
		id: sendAs
		onChosen: (how, pictures) => {
			if (how === "link") {
				page.files = page.files.filter(f => pictures.indexOf(f) < 0)
				page.input.forceActiveFocus()
				linkOptions.openFor(pictures)
			} else if (how === "both") {
				linkOptions.openFor(pictures)
			}
		}
	}
	LinkOptionsDialog { id: linkOptions }
	MyLinksDialog {
		id: myLinks
		onInsert: (url) => page.insertLink(url)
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
				unread: Core.chatUnread, open: Core.chatOpen, name: Core.chatOpenName,
				conversations: Core.conversations.count, bodies: bodies, files: files,
				mine: Core.chatMine.length, open_as: Core.chatOpenAs,
				partners: page.partnersProbe(), as: as,
				newTo: Probe.centreOf(page.newTo), input: Probe.centreOf(page.input),
				first: page.firstConversation()
			}
		}
	}
}
