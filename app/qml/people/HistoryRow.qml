// One call of the history page: the day header when it is the first shown
// call of its day, the direction, who it was (the contact's name now, the
// caller's name, the user's note or the number), how it went, the time,
// and the row's buttons and menu. Its texts are the list's roles.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Rectangle {
	id: row

	// The row's roles that it shows or acts on, and the model for the
	// others (its id, name and account), read when they are needed.
	required property var model
	required property string number
	required property string dir
	required property bool missed
	// What the list makes of the row: who it was, how it went, when.
	required property bool header
	// The list's top row: its header sits close to the top. (Never the
	// index: a row taken out of the list changes its index, and a row
	// that changes its height then is left drawn where it was.)
	required property bool first
	required property bool known
	required property string titleText
	required property bool titleItalic
	required property string spam
	required property string clipId
	required property string clipNote
	required property string dayText
	required property string timeText
	required property bool notThrough
	required property string secondLine
	required property bool textable
	// A feature code (**102#200) is no one's number to keep.
	required property bool featureCode
	property Menu menu: null
	// The menu was opened from the keys: they go to its first item that
	// can be chosen, as a screen reader then reads it.
	property bool menuFromKeys: false
	// The row chosen in the list while the list has the keyboard focus.
	readonly property bool keyFocused: ListView.isCurrentItem && ListView.view.activeFocus
	readonly property alias deleteButton: deleteButton
	readonly property alias addButton: addButton
	readonly property alias playButton: playButton
	readonly property alias callBackButton: callBack
	readonly property alias whoArea: who

	// The row's menu, at x, y of the row's call.
	function openMenu(x, y, fromKeys) {
		if (!row.menu)
			row.menu = menuComponent.createObject(call, { callRow: row })
		row.menuFromKeys = fromKeys === true
		row.menu.popup(x, y)
	}
	// The same from the keys: under the name.
	function openMenuHere() {
		const at = who.mapToItem(call, 0, who.height)
		openMenu(at.x, at.y, true)
	}

	signal personRequested(string number)
	signal smsRequested(string number)
	signal addRequested(string number, string name)
	signal reportRequested(string number)

	// A screen reader reads the row as it shows: who, then the direction
	// its icon shows, how it went, its day and its time; only while one
	// reads.
	Accessible.role: Accessible.ListItem
	Accessible.name: row.titleText
	Accessible.description: Core.screenReader
				? Theme.spoken([row.missed ? qsTr("Missed call") : row.dir === "in" ? qsTr("Incoming call")
										     : qsTr("Outgoing call"),
						row.secondLine, row.dayText, row.timeText, row.clipNote,
						qsTr("Enter opens its card; the Menu key offers its other actions.")])
				: ""
	Accessible.focusable: true
	Accessible.focused: row.keyFocused

	// Kept aside for reuse while out of the list: hidden, so that nothing
	// (a search of the items, a screen reader) takes it for a row.
	ListView.onPooled: visible = false
	ListView.onReused: visible = true
	// Known at once, with the parts' places: nothing waits for a layout.
	height: call.y + call.height
	// The page's ground, drawn by the row itself: see ContactRow.
	color: Theme.bg

	Text {
		id: dayHeader
		objectName: "dayHeader"
		visible: row.header
		width: row.width
		// Nothing to lay out on the rows under a header.
		text: row.header ? row.dayText : ""
		textFormat: Text.PlainText
		leftPadding: Theme.spacingLoose
		bottomPadding: Theme.spacingTight
		topPadding: row.first ? Theme.spacingHair : Theme.spacingSection
		font.pixelSize: Theme.fontSmall
		font.bold: true
		color: Theme.textSecondary
	}

	Rectangle {
		id: call
		y: row.header ? dayHeader.implicitHeight : 0
		width: row.width
		height: Math.max(54, who.height + Theme.spacingLoose)
		radius: Theme.radiusControl
		color: hover.hovered || row.keyFocused ? Theme.surface : "transparent"

		HoverHandler {
			id: hover
		}
		FocusRing {
			objectName: "rowFocus"
			shown: row.keyFocused
			gap: -2
		}
		TapHandler {
			acceptedButtons: Qt.RightButton
			onTapped: (point) => row.openMenu(point.position.x, point.position.y)
		}

		// The direction, who and how (as wide as the rest leaves), the time
		// and the buttons, side by side and centred on the row's height.
		// A row too narrow to give the name twice the time's room (the
		// window at its smallest, beside the after-call panel) puts the
		// time at the head of the second line and keeps the call button
		// alone: the name's card adds the number to the contacts or texts
		// it, the row's menu deletes the call.
		Item {
			id: content

			// The name's room beside the time, counted with every button
			// a row may show so that all rows of a list turn compact at
			// once, is under twice the time's. (Never while the row has
			// no width yet: it would lay its texts out twice.)
			readonly property bool compact: width > 0 && width - direction.width - 3 * Theme.spacingLoose
							- 5 * (Theme.rowButton + Theme.spacingLoose)
							- time.implicitWidth < 2 * time.implicitWidth

			anchors.fill: parent
			anchors.leftMargin: Theme.spacingLoose
			anchors.rightMargin: Theme.spacingNormal

			Icon {
				id: direction
				anchors.verticalCenter: parent.verticalCenter
				size: Theme.iconMedium
				name: row.missed ? "call-missed" : row.dir === "in" ? "call-in" : "call-out"
				color: row.missed ? Theme.danger : row.notThrough ? Theme.textSecondary
				       : row.dir === "in" ? Theme.success : Theme.accent
			}

			Column {
				id: who
				objectName: "who"
				anchors.left: direction.right
				anchors.right: content.compact ? buttons.left : time.left
				anchors.leftMargin: Theme.spacingLoose
				anchors.rightMargin: Theme.spacingLoose
				anchors.verticalCenter: parent.verticalCenter

				Item {
					width: who.width
					height: title.implicitHeight

					Text {
						id: title
						objectName: "title"
						width: Math.max(0, Math.min(implicitWidth,
								parent.width - (badge.visible ? badge.width + Theme.spacingSmall : 0)))
						text: row.titleText
						textFormat: Text.PlainText
						maximumLineCount: 1
						wrapMode: Text.NoWrap
						elide: Text.ElideRight
						font.pixelSize: Theme.fontButton
						font.italic: row.titleItalic
						color: row.missed ? Theme.danger : Theme.text
					}
					SpamBadge {
						id: badge
						x: title.width + Theme.spacingSmall
						anchors.verticalCenter: title.verticalCenter
						kind: row.spam
					}
				}
				Text {
					objectName: "secondLine"
					width: who.width
					text: content.compact ? Theme.joined([row.timeText, row.secondLine]) : row.secondLine
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					maximumLineCount: 2
					elide: Text.ElideRight
					font.pixelSize: Theme.fontSmall
					color: Theme.textSecondary
				}
				Text {
					width: who.width
					visible: row.clipNote !== ""
					text: row.clipNote
					textFormat: Text.PlainText
					maximumLineCount: 1
					elide: Text.ElideRight
					font.pixelSize: Theme.fontCaption
					font.italic: true
					color: Theme.textSecondary
				}

				HoverHandler {
					cursorShape: Qt.PointingHandCursor
				}
				TapHandler {
					onTapped: row.personRequested(row.number)
				}
			}

			Text {
				id: time
				objectName: "time"
				visible: !content.compact
				anchors.right: buttons.left
				anchors.rightMargin: Theme.spacingLoose
				anchors.verticalCenter: parent.verticalCenter
				text: row.timeText
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontSmall
				color: Theme.textSecondary
			}

			RowButtons {
				id: buttons
				anchors.right: parent.right
				anchors.verticalCenter: parent.verticalCenter
				spacing: Theme.spacingLoose

				LazyRowButton {
					id: playButton
					readonly property bool playing: row.clipId !== "" && Core.memoPlaying === row.clipId
					active: row.clipId !== ""
					buttonName: "play"
					iconName: playing ? "stop" : "play"
					tipped: true
					name: playing ? qsTr("Stop") : qsTr("Play the start of the call")
					whose: row.titleText
					onClicked: playing ? Core.stopMemo() : Core.playMemo(row.clipId, Core.memoVoices)
				}
				LazyRowButton {
					id: addButton
					active: !row.known && !row.featureCode && row.number !== "" && !content.compact
					buttonName: "add"
					iconName: "plus"
					tipped: true
					name: qsTr("Add to contacts")
					whose: row.titleText
					onClicked: row.addRequested(row.number, row.model.name)
				}
				LazyRowButton {
					active: Core.smsEnabled && row.textable && !content.compact
					buttonName: "text"
					iconName: "chat"
					tipped: true
					name: qsTr("Send a text message")
					whose: row.titleText
					onClicked: row.smsRequested(row.number)
				}
				// Shown while the pointer is on the row, its place kept
				// meanwhile so that nothing moves; made only then (or
				// while the row is chosen from the keyboard, for a screen
				// reader), since most rows never show it.
				LazyRowButton {
					id: deleteButton
					active: (hover.hovered || row.keyFocused) && !content.compact
					visible: !content.compact
					width: diameter
					height: diameter
					opacity: hover.hovered ? 1 : 0
					buttonName: "delete"
					iconName: "trash"
					tipped: true
					name: qsTr("Delete this call")
					whose: row.titleText
					onClicked: Core.deleteHistory(row.model.id)
				}
				RowButton {
					id: callBack
					objectName: "callBack"
					diameter: 34
					fill: Theme.accentSoft
					tint: Theme.accentSoftText
					iconName: "phone"
					name: qsTr("Call back")
					whose: row.titleText
					onClicked: Core.dial(row.number, row.dir === "in" ? row.model.account
										: Core.lineForNumber(row.number))
				}
			}
		}

		// Made on the first right click or Menu key: most rows never
		// need it.
		Component {
			id: menuComponent

			NamedMenu {
				id: menu

				required property HistoryRow callRow

				title: qsTr("Call with %1").arg(menu.callRow.titleText)
				onOpened: {
					for (let i = 0; menu.callRow.menuFromKeys && i < menu.count; ++i) {
						const entry = menu.itemAt(i)
						if (entry.enabled) {
							menu.currentIndex = i
							entry.forceActiveFocus(Qt.TabFocusReason)
							return
						}
					}
				}
				// Closed, it gives the keys back to the list it was opened
				// from.
				OpenerFocus {
					popup: menu
				}
				MenuEntry {
					objectName: "spamItem"
					text: menu.callRow.spam === "mine" ? qsTr("Not spam") : qsTr("Report as spam")
					enabled: menu.callRow.spam === "mine"
						 || (Core.spamReportable(menu.callRow.number) && !menu.callRow.known)
					onTriggered: menu.callRow.spam === "mine" ? Core.unmarkSpam(menu.callRow.number)
									       : menu.callRow.reportRequested(menu.callRow.number)
				}
				MenuEntry {
					objectName: "deleteItem"
					text: qsTr("Delete this call")
					onTriggered: Core.deleteHistory(menu.callRow.model.id)
				}
			}
		}
	}
}
