// The messages of the open conversation, oldest at the top. The view keeps
// the newest message in view while the user is at the bottom, when the new
// message is the user's own or when another conversation opens; a user who
// reads back stays where they are. A message found by the search is brought
// to the middle and outlined for a moment. From the keyboard, the arrows
// move from message to message and the context-menu key (or Shift+F10)
// opens the actions of the one the keyboard is on.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import SvIlo

ListView {
	id: thread

	property bool follow: true
	readonly property string shownId: Core.chatOpen
	property int seen: 0
	property string flashId: ""
	property string editing: ""
	/* The row of a found message kept in the middle while the page
	 * settles around the view (its header changes its height); -1 once
	 * the user moves the view. */
	property int centreRow: -1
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
	}
	onHeightChanged: toCentre()
	onContentHeightChanged: if (follow) toEnd()

	/* The model's count, which changes at once with the rows (the view's
	 * own follows at its next layout, after a found message). */
	Connections {
		target: Core.chatMessages
		function onCountChanged() {
			const n = Core.chatMessages.count
			const last = n > 0 ? Core.chatMessages.item(n - 1) : null
			if (thread.follow || thread.seen === 0 || (last && last.mine === true)) {
				thread.follow = true
				thread.toEnd()
			}
			thread.seen = n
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
