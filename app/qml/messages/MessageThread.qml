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
	signal editRequested(string id, string body)

	function toEnd() {
		Qt.callLater(() => {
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
	onMovementEnded: follow = atYEnd
	onContentHeightChanged: if (follow) toEnd()
	onCountChanged: {
		const last = count > 0 ? Core.chatMessages.item(count - 1) : null
		if (follow || seen === 0 || (last && last.mine === true)) {
			follow = true
			toEnd()
		}
		seen = count
	}

	Connections {
		target: Core
		function onChatTargetFound(row, id) {
			thread.follow = false
			thread.flashId = id
			unflash.restart()
			Qt.callLater(() => thread.positionViewAtIndex(row, ListView.Center))
		}
	}
	Timer {
		id: unflash
		interval: 2500
		onTriggered: thread.flashId = ""
	}
	WheelScroll {
		flickable: thread
		onScrolled: thread.follow = thread.atYEnd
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
