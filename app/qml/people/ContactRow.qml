// One row of the contacts page: the avatar, the name with the number and
// the kind of contact, and the row's buttons (star, edit and delete for
// the user's own contacts, a message to a directory colleague while chat
// is on, and the call, which a contact without a number can't make).
import QtQuick
import SvIlo

Rectangle {
	id: row

	required property int index
	// The row's roles that it shows or follows (a directory row has no
	// favorite: it reads false), and the model for its id and its contact
	// record.
	required property var model
	required property string name
	required property string number
	required property string source
	required property bool favorite
	// The avatar's letter and the line under the name, made by the list.
	required property string initial
	required property string numberLine
	readonly property string contactId: model.id
	readonly property alias editButton: editButton
	readonly property alias whoArea: who
	readonly property bool own: source === "local"
	// The row chosen in the list while the list has the keyboard focus.
	readonly property bool keyFocused: ListView.isCurrentItem && ListView.view.activeFocus

	signal personRequested(string number)
	signal messageRequested(string number)
	signal editRequested(var contact)
	// The page asks before the contact goes.
	signal deleteRequested(string contactId, string name)

	// A screen reader reads the row as it shows: the name, then the line
	// under it.
	Accessible.role: Accessible.ListItem
	Accessible.name: row.name
	Accessible.description: Core.screenReader
				? Theme.spoken([row.numberLine, qsTr("Enter opens its card.")]) : ""
	Accessible.focusable: true
	Accessible.focused: row.keyFocused

	// Kept aside for reuse while out of the list: hidden, so that nothing
	// (a search of the items, a screen reader) takes it for a row.
	ListView.onPooled: visible = false
	ListView.onReused: visible = true
	height: 58
	// The page's ground, drawn by the row itself. The software renderer
	// then takes each row as covering its place, and what it repaints
	// when the list moves stays one rectangle rather than the outline of
	// every text and icon of every row, which cost most of a scroll step.
	color: Theme.bg

	Rectangle {
		anchors.fill: parent
		anchors.bottomMargin: Theme.spacingHair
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

		// The avatar, the name over its line (as wide as the rest leaves)
		// and the buttons, side by side and centred on the row's height.
		Item {
			anchors.fill: parent
			anchors.leftMargin: Theme.spacingLoose
			anchors.rightMargin: Theme.spacingNormal

			Rectangle {
				id: avatar
				anchors.verticalCenter: parent.verticalCenter
				width: 36
				height: 36
				radius: 18
				color: row.source === "directory" ? Theme.accentSoft : Theme.keypadBg

				Text {
					anchors.centerIn: parent
					text: row.initial
					textFormat: Text.PlainText
					font.bold: true
					color: Theme.accentSoftText
				}
			}

			Column {
				id: who
				objectName: "who"
				anchors.left: avatar.right
				anchors.right: buttons.left
				anchors.leftMargin: Theme.spacingLoose
				anchors.rightMargin: Theme.spacingLoose
				anchors.verticalCenter: parent.verticalCenter

				Text {
					objectName: "name"
					width: who.width
					text: row.name
					textFormat: Text.PlainText
					maximumLineCount: 1
					wrapMode: Text.NoWrap
					elide: Text.ElideRight
					font.pixelSize: Theme.fontButton
					color: Theme.text
				}
				Text {
					objectName: "numberLine"
					width: who.width
					text: row.numberLine
					textFormat: Text.PlainText
					maximumLineCount: 1
					wrapMode: Text.NoWrap
					elide: Text.ElideRight
					font.pixelSize: Theme.fontSmall
					color: Theme.textSecondary
				}

				HoverHandler {
					cursorShape: Qt.PointingHandCursor
				}
				TapHandler {
					onTapped: row.personRequested(row.number)
				}
			}

			RowButtons {
				id: buttons
				anchors.right: parent.right
				anchors.verticalCenter: parent.verticalCenter
				spacing: Theme.spacingLoose

				RowButton {
					objectName: "star"
					visible: row.own
					diameter: 34
					fill: Theme.transparent
					iconName: row.favorite ? "star-on" : "star"
					tint: row.favorite ? Theme.warning : Theme.textSecondary
					name: row.favorite ? qsTr("Remove from favorites") : qsTr("Add to favorites")
					whose: row.name
					onClicked: Core.setFavorite(row.contactId, !row.favorite)
				}
				RowButton {
					id: editButton
					objectName: "editButton"
					visible: row.own
					diameter: 34
					fill: Theme.transparent
					iconName: "edit"
					tint: Theme.textSecondary
					name: qsTr("Edit contact")
					whose: row.name
					// The record is read at the click: made into a script object
					// at every reuse of the row, it kept the collector busy.
					onClicked: row.editRequested(row.model.contact)
				}
				RowButton {
					objectName: "delete"
					visible: row.own
					diameter: 34
					fill: Theme.transparent
					iconName: "trash"
					tint: Theme.textSecondary
					name: qsTr("Delete")
					whose: row.name
					onClicked: row.deleteRequested(row.contactId, row.name)
				}
				LazyRowButton {
					active: row.source === "directory" && Core.chatEnabled
					buttonName: "message"
					iconName: "chat"
					fill: Theme.accentSoft
					tint: Theme.accentSoftText
					name: qsTr("Send a message")
					whose: row.name
					onClicked: row.messageRequested(row.number)
				}
				// Kept in its place without a number, so that the
				// rows' buttons stay in line, but greyed.
				RowButton {
					objectName: "call"
					diameter: 36
					enabled: row.number !== ""
					fill: enabled ? Theme.successFill : Theme.surfaceSunken
					iconName: "phone"
					tint: enabled ? Theme.textOnFill : Theme.textSecondary
					name: qsTr("Call")
					whose: row.name
					onClicked: Core.dial(row.number, Core.lineForNumber(row.number))
				}
			}
		}
	}
}
