// Page 8: what Sulvan tells the user. The notices on the left, the open one
// on the right with its thread, the request for the application's logs
// (nothing leaves without a click) and the answer box. The list is the
// bridge's; a notice on screen is marked read only while the page is shown.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageScaffold {
	id: root

	// Set by the main window: page 8 is current and the window active.
	property bool shown: false
	property string currentId: ""
	readonly property var current: {
		const list = Core.notices
		for (const n of list)
			if (n.id === currentId)
				return n
		return list.length > 0 ? list[0] : null
	}
	readonly property alias reply: reply
	readonly property alias sendLogs: sendLogs
	readonly property alias declineLogs: declineLogs
	readonly property alias replyButton: replyButton

	title: qsTr("Sulvan")
	actions: TextButton {
		objectName: "checkNow"
		text: qsTr("Check now")
		onClicked: Core.syncNotices()
	}
	emptyStates: PageEmpty {
		line.objectName: "empty"
		visible: Core.notices.length === 0
		text: qsTr("No message from Sulvan.")
	}

	// Writes the probe report now (the tests call it).
	function report() {
		probeTimer.write()
	}

	function openNotice(id) {
		currentId = id
	}
	function kindText(kind) {
		if (kind === "incident")
			return qsTr("Incident")
		if (kind === "maintenance")
			return qsTr("Maintenance")
		if (kind === "info")
			return qsTr("Information")
		return qsTr("Message")
	}
	function kindColor(kind) {
		if (kind === "incident")
			return Theme.dangerFill
		return kind === "maintenance" ? Theme.warningFill : Theme.accentFill
	}
	function kindTextColor(kind) {
		return kind === "maintenance" ? Theme.textOnWarningFill : Theme.textOnFill
	}
	function firstSulvanLine(n) {
		for (const p of n.posts || [])
			if (p.from === "sulvan")
				return Core.noticeText(p.text).split("\n")[0]
		return ""
	}
	function titleOf(n) {
		if (!n)
			return ""
		const title = Core.noticeText(n.title)
		if (title !== "")
			return title
		const line = firstSulvanLine(n)
		return line !== "" ? line : kindText(n.kind)
	}
	function when(sec) {
		if (!sec)
			return ""
		return Core.formatMoment(sec, false, Core.language)
	}
	function windowText(n) {
		if (!n || !n.starts_at)
			return ""
		if (n.ends_at)
			return qsTr("From %1 to %2").arg(when(n.starts_at)).arg(when(n.ends_at))
		return qsTr("From %1").arg(when(n.starts_at))
	}
	function lastSulvan(n) {
		let last = 0
		for (const p of n.posts || [])
			if (p.from === "sulvan" && p.seq > last)
				last = p.seq
		return last
	}
	function unread(n) {
		return lastSulvan(n) > (n.read_seq || 0)
	}
	function markRead() {
		if (shown && current && unread(current))
			Core.readNotice(current.id, lastSulvan(current))
	}
	function subtitle(n) {
		let text = kindText(n.kind)
		if (n.status === "closed")
			text += " · " + qsTr("Closed")
		const span = windowText(n)
		if (span !== "")
			text += " · " + span
		return text
	}
	function author(p) {
		if (p.from === "sulvan")
			return "Sulvan"
		if (p.from === "me")
			return qsTr("You")
		return p.name ? p.name : qsTr("Someone else")
	}
	function meta(p) {
		let text = author(p) + " · " + when(p.at)
		if (p.logs === "sent")
			text += " · " + qsTr("logs sent")
		else if (p.logs === "declined")
			text += " · " + qsTr("logs not sent")
		return text
	}
	function sendAnswer() {
		if (current)
			Core.answerNotice(current.id, reply.text)
	}

	onShownChanged: markRead()
	onCurrentChanged: markRead()

	Connections {
		target: Core
		function onNoticesChanged() { root.markRead() }
		function onNoticeAnswered(id, ok) {
			if (ok && root.current && id === root.current.id)
				reply.clear()
		}
	}

	RowLayout {
		objectName: "main"
		Layout.fillWidth: true
		Layout.fillHeight: true
		visible: Core.notices.length > 0
		spacing: Theme.spacingWide

		ListView {
			id: list
			objectName: "list"
			/* It gives way to the open notice on a narrow page (a call
			 * card beside it), down to half its width; a layout sizes
			 * only an item that fills. */
			Layout.fillWidth: true
			Layout.preferredWidth: Theme.listPaneWidth
			Layout.maximumWidth: Theme.listPaneWidth
			Layout.minimumWidth: Theme.listPaneWidth / 2
			Layout.fillHeight: true
			clip: true
			spacing: Theme.spacingTight
			model: NoticeRows
			ScrollBar.vertical: ScrollBar {}

			WheelScroll { flickable: list }

			delegate: ListEntry {
				id: row

				required property string noticeId
				required property string kind
				required property string status
				required property var title
				required property var posts
				required property double created_at
				required property bool unread
				// The notice's parts that its title is made of.
				readonly property var modelData: ({ id: noticeId, kind: kind, title: title, posts: posts })
				readonly property bool open: root.current !== null && root.current.id === noticeId
				readonly property bool isUnread: unread
				/* The secondary texts and marks: on the open row's
				 * selection colour, in its text colour. */
				readonly property color quiet: open ? Theme.selectionText : Theme.textSecondary

				objectName: "noticeRow"
				width: list.width
				hoverEnabled: true
				onClicked: root.currentId = noticeId

				background: Rectangle {
					radius: Theme.radiusControl
					border.color: Theme.divider
					color: row.open ? Theme.selection : row.hovered ? Theme.surfaceHover : Theme.surface
				}
				contentItem: ColumnLayout {
					spacing: Theme.spacingTight

					RowLayout {
						Layout.fillWidth: true
						spacing: Theme.spacingSmall

						Label {
							Layout.preferredHeight: 18
							leftPadding: Theme.spacingSmall
							rightPadding: Theme.spacingSmall
							verticalAlignment: Text.AlignVCenter
							opacity: row.status === "closed" ? 0.5 : 1
							text: root.kindText(row.kind)
							textFormat: Text.PlainText
							font.pixelSize: Theme.fontMini
							font.bold: true
							color: root.kindTextColor(row.kind)

							background: Rectangle {
								radius: height / 2
								color: root.kindColor(row.kind)
							}
						}
						Text {
							objectName: "rowState"
							Layout.fillWidth: true
							text: row.status === "closed" ? qsTr("Closed") : ""
							textFormat: Text.PlainText
							elide: Text.ElideRight
							font.pixelSize: Theme.fontCaption
							color: row.quiet
						}
						Rectangle {
							objectName: "unreadDot"
							visible: row.isUnread
							implicitWidth: Theme.dotSize
							implicitHeight: Theme.dotSize
							radius: width / 2
							color: row.open ? Theme.selectionText : Theme.accent
						}
					}
					Text {
						objectName: "rowTitle"
						Layout.fillWidth: true
						text: root.titleOf(row.modelData)
						textFormat: Text.PlainText
						elide: Text.ElideRight
						maximumLineCount: 1
						font.pixelSize: Theme.fontBody
						font.bold: row.isUnread
						color: row.open ? Theme.selectionText : Theme.text
					}
					Text {
						objectName: "rowWhen"
						Layout.fillWidth: true
						text: root.when(row.created_at)
						textFormat: Text.PlainText
						font.pixelSize: Theme.fontCaption
						color: row.quiet
					}
				}
			}
		}

		Rectangle {
			objectName: "detail"
			Layout.fillWidth: true
			Layout.minimumWidth: Theme.listPaneWidth
			Layout.fillHeight: true
			radius: Theme.radius
			color: Theme.surface
			border.color: Theme.divider

			ColumnLayout {
				anchors.fill: parent
				anchors.margins: Theme.spacingWide
				spacing: Theme.spacingRow
				visible: root.current !== null

				Text {
					id: detailTitle
					objectName: "detailTitle"
					Layout.fillWidth: true
					text: root.titleOf(root.current)
					textFormat: Text.PlainText
					wrapMode: Text.WrapAtWordBoundaryOrAnywhere
					maximumLineCount: 4
					elide: Text.ElideRight
					font.pixelSize: Theme.fontPaneTitle
					font.bold: true
					color: Theme.text
				}
				Text {
					objectName: "detailSubtitle"
					Layout.fillWidth: true
					text: root.current ? root.subtitle(root.current) : ""
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: Theme.fontSmall
					color: Theme.textSecondary
				}

				Flickable {
					id: thread
					objectName: "thread"
					Layout.fillWidth: true
					Layout.fillHeight: true
					clip: true
					boundsBehavior: Flickable.StopAtBounds
					contentHeight: posts.height
					ScrollBar.vertical: ScrollBar {}
					onContentHeightChanged: contentY = Math.max(0, contentHeight - height)

					WheelScroll { flickable: thread }

					Column {
						id: posts
						width: thread.width
						spacing: Theme.spacingNormal

						Repeater {
							model: root.current ? root.current.posts : []
							Item {
								id: post

								required property var modelData
								readonly property bool mine: modelData.from === "me"
								readonly property string shownText: Core.noticeText(modelData.text)

								width: posts.width
								height: (bubble.visible ? bubble.height + Theme.spacingHair : 0) + metaLine.height

								TextMetrics {
									id: natural
									font: body.font
									text: post.shownText
								}
								Rectangle {
									id: bubble
									visible: post.shownText !== ""
									anchors.right: post.mine ? parent.right : undefined
									width: Math.min(natural.advanceWidth + 2 * Theme.spacingLoose, 0.85 * posts.width)
									height: body.height + 2 * Theme.spacingNormal
									radius: Theme.radiusBubble
									color: post.mine ? Theme.accentFill : Theme.surfaceSunken

									TextEdit {
										id: body
										objectName: "postText"
										x: Theme.spacingLoose
										y: Theme.spacingNormal
										width: Math.min(natural.advanceWidth, 0.85 * posts.width - 2 * Theme.spacingLoose)
										text: post.shownText
										textFormat: TextEdit.PlainText
										readOnly: true
										selectByMouse: true
										wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
										font.pixelSize: Theme.fontBody
										color: post.mine ? Theme.textOnFill : Theme.text
									}
								}
								Text {
									id: metaLine
									y: bubble.visible ? bubble.height + Theme.spacingHair : 0
									anchors.right: post.mine ? parent.right : undefined
									text: root.meta(post.modelData)
									textFormat: Text.PlainText
									font.pixelSize: Theme.fontCaption
									color: Theme.textSecondary
								}
							}
						}
					}
				}

				Rectangle {
					objectName: "logsBlock"
					Layout.fillWidth: true
					visible: root.current !== null && root.current.logs === "asked"
						&& root.current.status === "open"
					implicitHeight: logsColumn.implicitHeight + 2 * Theme.spacingRow
					radius: Theme.radiusControl
					color: Theme.accentSoft

					ColumnLayout {
						id: logsColumn
						anchors.fill: parent
						anchors.margins: Theme.spacingRow
						spacing: Theme.spacingNormal

						Text {
							Layout.fillWidth: true
							text: qsTr("Sulvan asks for this app's logs to look into it. They hold the technical details of your calls (numbers, times, connection), never what was said.")
							textFormat: Text.PlainText
							wrapMode: Text.WordWrap
							font.pixelSize: Theme.fontBody
							color: Theme.accentSoftText
						}
						RowLayout {
							spacing: Theme.spacingNormal

							PrimaryButton {
								id: sendLogs
								objectName: "sendLogs"
								text: Diag.noticeLogsSending !== "" ? qsTr("Sending…") : qsTr("Send the logs")
								enabled: Diag.noticeLogsSending === ""
								onClicked: Diag.sendNoticeLogs(root.current.id)
							}
							TextButton {
								id: declineLogs
								objectName: "declineLogs"
								text: qsTr("No thanks")
								enabled: Diag.noticeLogsSending === ""
								onClicked: Core.declineNoticeLogs(root.current.id)
							}
						}
					}
				}

				// A closed message keeps its thread but takes no answer.
				Text {
					objectName: "closedLine"
					Layout.fillWidth: true
					visible: root.current !== null && root.current.status === "closed"
						&& root.kindText(root.current.kind) === qsTr("Message")
					text: qsTr("This message takes no more answers.")
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: Theme.fontSmall
					color: Theme.textSecondary
				}
				RowLayout {
					Layout.fillWidth: true
					visible: root.current !== null && root.current.replies === true
					spacing: Theme.spacingNormal

					TextField {
						id: reply
						objectName: "reply"
						Layout.fillWidth: true
						placeholderText: qsTr("Answer Sulvan…")
						onAccepted: root.sendAnswer()
					}
					PrimaryButton {
						id: replyButton
						objectName: "replyButton"
						/* As wide as its word: the answer takes the rest. */
						implicitWidth: implicitContentWidth + leftPadding + rightPadding
						text: qsTr("Send")
						enabled: reply.text.trim() !== ""
						onClicked: root.sendAnswer()
					}
				}
			}
		}
	}

	ProbeTimer {
		id: probeTimer
		tag: "notices-page"
		active: root.visible
		report: () => {
			const rows = []
			for (let i = 0; i < list.count; ++i) {
				const item = list.itemAtIndex(i)
				if (item)
					rows.push({ id: item.modelData.id, title: root.titleOf(item.modelData),
						    unread: item.isUnread, at: Probe.centreOf(item) })
			}
			const posts = []
			for (const p of root.current ? root.current.posts || [] : [])
				posts.push(Core.noticeText(p.text))
			return {
				rows: rows,
				current: root.current ? root.current.id : "",
				title: detailTitle.text,
				posts: posts,
				send: Probe.centreOf(sendLogs),
				decline: Probe.centreOf(declineLogs),
				logs: root.current && root.current.logs ? root.current.logs : "",
				reply: Probe.centreOf(reply),
				replySend: Probe.centreOf(replyButton),
				sending: Diag.noticeLogsSending
			}
		}
	}
}
