// The messages of the open conversation, oldest at the top. The view keeps
// the newest message in view while the user is at the bottom, when the new
// message is the user's own or when another conversation opens; a user who
// reads back stays where they are. A message found by the search is brought
// to the middle and outlined for a moment.
import QtQuick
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
	 * found message was brought into view). */
	function toCentre() {
		Qt.callLater(() => {
			if (thread.centreRow < 0)
				return
			thread.forceLayout()
			thread.positionViewAtIndex(thread.centreRow, ListView.Center)
		})
	}
	function toEnd() {
		Qt.callLater(() => {
			if (!thread.follow)
				return
			thread.forceLayout()
			thread.positionViewAtEnd()
		})
	}

	objectName: "thread"
	model: Core.chatMessages
	spacing: 6
	clip: true
	boundsBehavior: Flickable.StopAtBounds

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
		flashId: thread.flashId
		onEditRequested: (id, body) => thread.editRequested(id, body)
	}

	Text {
		anchors.centerIn: parent
		visible: Core.chatOpen === ""
		text: qsTr("Choose a conversation")
		textFormat: Text.PlainText
		color: Theme.textSecondary
	}
}
