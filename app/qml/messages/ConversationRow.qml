// One conversation of the list: avatar, name and time, the last message
// with the identity tag and the unread badge. A click opens it, and so does
// Enter on the row the keyboard is on.
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: row

	required property int index
	required property var model
	readonly property string rowId: String(model.id)
	required property string kind
	required property string name
	required property real last_at
	/* The time of the last message and the message on one line. */
	required property string when
	required property string preview
	required property bool last_mine
	required property int unread
	required property string as_ext
	required property bool last_files

	signal opened(string id)

	readonly property bool tagShown: kind === "sms" || (Core.chatMine.length > 1 && Core.chatFilter === "")
	// A text conversation is tagged by what its last message is: a text,
	// or a picture message (one with files).
	readonly property string textKind: last_files ? qsTr("MMS", "a picture message") : qsTr("SMS")
	readonly property string tagText: kind === "sms"
		? (Core.smsBoxes.length <= 1 ? textKind : textKind + " · " + Core.isolated(as_ext))
		: as_ext

	objectName: "conversation-" + index
	width: ListView.view ? ListView.view.width : 0
	height: 58
	radius: 8
	color: rowId === Core.chatOpen ? Theme.surfaceSunken : hover.hovered ? Theme.surface : Theme.transparent
	// A screen reader reads the row as it shows: the name, then the time,
	// the last message, its tag and how many are unread.
	Accessible.role: Accessible.ListItem
	Accessible.name: name
	Accessible.description: Core.screenReader
				? Theme.spoken([row.last_at > 0 ? row.when : "", lastText.text, row.tagShown ? row.tagText : "",
						row.unread > 0 ? qsTr("%n unread message(s)", "", row.unread) : ""])
				: ""
	Accessible.focusable: true
	Accessible.focused: focusMark.shown
	Accessible.onPressAction: opened(rowId)

	HoverHandler { id: hover }
	FocusRing {
		id: focusMark
		objectName: "focusMark"
		gap: -Theme.focusWidth
		itemRadius: row.radius
		shown: row.ListView.isCurrentItem && row.ListView.view !== null && row.ListView.view.activeFocus
	}
	TapHandler {
		gesturePolicy: TapHandler.ReleaseWithinBounds
		onTapped: row.opened(row.rowId)
	}

	RowLayout {
		anchors.fill: parent
		anchors.leftMargin: 10
		anchors.rightMargin: 10
		spacing: 10

		Avatar {
			Layout.preferredWidth: 36
			Layout.preferredHeight: 36
			name: row.name
		}
		ColumnLayout {
			Layout.fillWidth: true
			spacing: 1

			RowLayout {
				Layout.fillWidth: true
				Text {
					objectName: "name"
					Layout.fillWidth: true
					text: row.name
					textFormat: Text.PlainText
					elide: Text.ElideRight
					font.pixelSize: 14
					font.bold: row.unread > 0
					color: Theme.text
				}
				Text {
					objectName: "when"
					visible: row.last_at > 0
					text: row.when
					textFormat: Text.PlainText
					font.pixelSize: 11
					color: Theme.textSecondary
				}
			}
			RowLayout {
				Layout.fillWidth: true
				Text {
					id: lastText
					objectName: "last"
					Layout.fillWidth: true
					text: (row.last_mine ? qsTr("You: ") : "") + row.preview
					textFormat: Text.PlainText
					elide: Text.ElideRight
					font.pixelSize: 12
					color: Theme.textSecondary
				}
				Rectangle {
					visible: row.tagShown
					Layout.preferredWidth: tag.implicitWidth + 10
					Layout.preferredHeight: 16
					radius: 4
					color: Theme.surfaceSunken
					Text {
						id: tag
						objectName: "tag"
						anchors.centerIn: parent
						text: row.tagText
						textFormat: Text.PlainText
						font.pixelSize: 10
						color: Theme.textSecondary
					}
				}
				Rectangle {
					objectName: "badge"
					visible: row.unread > 0
					Layout.preferredWidth: Math.max(18, count.implicitWidth + 8)
					Layout.preferredHeight: 18
					radius: 9
					color: Theme.dangerFill
					Text {
						id: count
						anchors.centerIn: parent
						text: row.unread
						font.pixelSize: 10
						font.bold: true
						color: Theme.textOnFill
					}
				}
			}
		}
	}
}
