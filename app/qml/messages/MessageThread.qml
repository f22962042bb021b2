// The messages of the open conversation, oldest at the top. The view keeps
// the newest message in view while the user is at the bottom, when the new
// message is the user's own or when another conversation opens; a user who
// reads back stays where they are. The bridge hears when the view is at
// its top or its end, and brings older messages (or, for a conversation
// read far back, the newest again). A message found by the search is
// brought to the middle and outlined for a moment. From the keyboard, the
// arrows move from message to message and the context-menu key (or
// Shift+F10) opens the actions of the one the keyboard is on.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import SvIlo

ListView {
	id: thread

	property bool follow: true
	readonly property string shownId: Core.chatOpen
	property int seen: 0
	/* The last row (its time and id) when the count last changed. */
	property real lastAt: 0
	property string lastId: ""
	property string flashId: ""
	property string editing: ""
	/* The row of a found message kept in the middle while the page
	 * settles around the view (its header changes its height); -1 once
	 * the user moves the view. */
	property int centreRow: -1
	/* The row kept at its place as older rows come above it (-1: none),
	 * and its distance from the view's top. */
	property int keptRow: -1
	property real keptOffset: 0
	signal editRequested(string id, string body)

	/* On the next turn, unless the view stopped following meanwhile (a
	 * found message was brought into view). Qt.callLater is a function;
	 * qmllint 6.4's type file calls it a property. */
	function toCentre() {
		Qt.callLater(() => { // qmllint disable type
			if (thread.centreRow < 0)
				return
			thread.forceLayout()
			thread.positionViewAtIndex(thread.centreRow, ListView.Center)
		})
	}
	/* The menu of a row's actions, at a point of that row. */
	function openActions(row, x, y) {
		if (!row || !row.hasActions)
			return
		actions.row = row
		actions.popup(row, x, y)
	}
	/* Whether the first row shows whole at the top, or the last at the
	 * bottom (the view's own atYBeginning is left behind when rows come
	 * and go above). */
	function showsFirst() {
		const row = count > 0 ? itemAtIndex(0) : null
		return row !== null && row.y >= contentY - 1
	}
	function showsLast() {
		const row = count > 0 ? itemAtIndex(count - 1) : null
		return row !== null && row.y + row.height <= contentY + height + 1
	}
	/* Tells the bridge where the view is, once the current layout pass
	 * is over; moved: the user moved it. */
	function reportEdges(moved) {
		Qt.callLater(() => { // qmllint disable type
			if (thread.shownId !== "")
				Core.chatThreadAt(thread.showsFirst(), thread.showsLast(), moved)
		})
	}
	function toEnd() {
		Qt.callLater(() => { // qmllint disable type
			if (!thread.follow)
				return
			thread.forceLayout()
			thread.positionViewAtEnd()
		})
	}

	objectName: "thread"
	model: Core.chatMessages
	/* Rows that scroll out show the messages that scroll in: a long
	 * conversation scrolls without making a row a frame. */
	reuseItems: true
	spacing: 6
	clip: true
	boundsBehavior: Flickable.StopAtBounds
	activeFocusOnTab: count > 0
	keyNavigationEnabled: true
	highlightFollowsCurrentItem: false
	currentIndex: -1
	Accessible.role: Accessible.List
	Accessible.name: qsTr("Messages")

	/* The keyboard starts on the newest message. */
	onActiveFocusChanged: if (activeFocus && (currentIndex < 0 || currentIndex >= count)) currentIndex = count - 1
	/* A move of the keyboard is the user's own: on the newest message the
	 * view follows again, elsewhere it stays. */
	onCurrentIndexChanged: {
		if (!activeFocus || currentIndex < 0)
			return
		centreRow = -1
		follow = currentIndex === count - 1
		positionViewAtIndex(currentIndex, ListView.Contain)
		reportEdges(true)
	}
	Keys.onPressed: (event) => {
		const menuKey = event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
		if (menuKey && currentItem) {
			event.accepted = true
			openActions(currentItem, currentItem.width / 2, currentItem.height / 2)
		}
	}

	onShownIdChanged: follow = true
	onMovementEnded: {
		centreRow = -1
		follow = atYEnd
		reportEdges(true)
	}
	onHeightChanged: {
		toCentre()
		reportEdges(false)
	}
	onContentHeightChanged: {
		if (follow)
			toEnd()
		reportEdges(false)
	}

	/* Older messages that come above those on screen leave them where
	 * they are (the view would show the new ones in their place): the
	 * row at the top stays at its height. */
	Connections {
		target: Core.chatMessages
		property int anchorRow: -1
		property real anchorOffset: 0
		function onRowsAboutToBeInserted(parent, first, last) {
			anchorRow = -1
			if (first !== 0 || thread.follow || thread.count === 0)
				return
			for (let d = 0; d < 8 && anchorRow < 0; ++d)
				anchorRow = thread.indexAt(thread.width / 2, thread.contentY + 1 + d)
			const top = anchorRow >= 0 ? thread.itemAtIndex(anchorRow) : null
			if (top)
				anchorOffset = top.y - thread.contentY
			else
				anchorRow = -1
		}
		/* Once the view has taken the rows in, in the same turn: on a
		 * later one the window would draw a frame in between, with the
		 * view at the first of the new rows. */
		function onRowsInserted(parent, first, last) {
			if (anchorRow < 0)
				return
			thread.keptRow = anchorRow + last - first + 1
			thread.keptOffset = anchorOffset
			anchorRow = -1
			thread.keepRow()
		}
	}
	/* Places the row kept as older rows came above it. The model tells
	 * of its rows before the view hears of them: the row is placed once
	 * the view's own count follows. */
	function keepRow() {
		if (keptRow < 0 || count !== Core.chatMessages.count)
			return
		const row = keptRow
		keptRow = -1
		forceLayout()
		positionViewAtIndex(row, ListView.Beginning)
		const top = itemAtIndex(row)
		if (top)
			contentY = top.y - keptOffset
	}
	onCountChanged: keepRow()

	/* The model's count, which changes at once with the rows (the view's
	 * own follows at its next layout, after a found message). A message
	 * of the user's own pulls the view down when it is new: the last row
	 * and newer than the last one before (older rows come last when a
	 * long conversation read far back lets its newest go). */
	Connections {
		target: Core.chatMessages
		function onCountChanged() {
			const n = Core.chatMessages.count
			const last = n > 0 ? Core.chatMessages.item(n - 1) : null
			const lastAt = last ? last.created_at : 0
			const lastId = last ? String(last.id) : ""
			const newOwn = last !== null && last.mine === true && lastId !== thread.lastId && lastAt >= thread.lastAt
			if (thread.follow || thread.seen === 0 || newOwn) {
				thread.follow = true
				thread.toEnd()
			}
			thread.seen = n
			thread.lastAt = lastAt
			thread.lastId = lastId
		}
	}

	Connections {
		target: Core
		function onChatTargetFound(row, id) {
			thread.follow = false
			thread.flashId = id
			thread.centreRow = row
			unflash.restart()
			thread.toCentre()
		}
	}
	Timer {
		id: unflash
		interval: 2500
		onTriggered: {
			thread.flashId = ""
			thread.centreRow = -1
		}
	}
	WheelScroll {
		flickable: thread
		onScrolled: {
			thread.centreRow = -1
			thread.follow = thread.atYEnd
			thread.reportEdges(true)
		}
	}

	delegate: MessageRow {
		id: row
		flashId: thread.flashId
		onEditRequested: (id, body) => thread.editRequested(id, body)
		onMenuRequested: (x, y) => thread.openActions(row, x, y)
	}

	Menu {
		id: actions
		objectName: "messageMenu"
		/* The row whose actions the menu holds. */
		property var row: null
		readonly property bool editable: row !== null && row.editable
		readonly property string link: row !== null ? row.myLink : ""
		MenuEntry {
			objectName: "menuEdit"
			text: qsTranslate("MessageRow", "Edit message")
			visible: actions.editable
			height: visible ? implicitHeight : 0
			onTriggered: thread.editRequested(actions.row.rowId, actions.row.body)
		}
		MenuEntry {
			objectName: "menuDelete"
			text: qsTranslate("MessageRow", "Delete message")
			visible: actions.editable
			height: visible ? implicitHeight : 0
			onTriggered: Core.deleteChat(actions.row.rowId)
		}
		MenuEntry {
			objectName: "menuLinkOff"
			text: qsTranslate("MessageRow", "Turn this link off")
			visible: actions.link !== ""
			height: visible ? implicitHeight : 0
			onTriggered: Shares.turnOffUrl(actions.link)
		}
	}

	ReadText {
		anchors.centerIn: parent
		visible: Core.chatOpen === ""
		text: qsTr("Choose a conversation")
		textFormat: Text.PlainText
		color: Theme.textSecondary
	}
}
