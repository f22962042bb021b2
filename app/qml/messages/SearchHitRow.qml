// One text found by the search: its conversation's name and time (none
// when the service gave none), and the snippet with the first match in
// bold. A click opens it at the message, and so does Enter on the row the
// keyboard is on.
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: hit

	required property int index
	required property var model
	readonly property string rowId: String(model.id)
	required property string conversation
	required property string name
	required property string snippet
	required property real created_at
	/* The time of the text; empty when the service gave none. */
	required property string when
	required property bool out

	/* The text as styled text: escaped, with the first match of q in bold,
	 * accents and capitals ignored; nothing bold when folding changed the
	 * text's length (positions would no longer match). */
	function marked(text, q) {
		const esc = s => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
		const fold = s => s.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase()
		const t = String(text || "")
		const f = fold(t)
		const n = fold(String(q || ""))
		const i = n === "" ? -1 : f.indexOf(n)
		if (i < 0 || f.length !== t.length)
			return esc(t)
		return esc(t.slice(0, i)) + "<b>" + esc(t.substr(i, n.length)) + "</b>" + esc(t.slice(i + n.length))
	}

	objectName: "hit-" + index
	width: ListView.view ? ListView.view.width : 0
	height: hitCol.implicitHeight + 14
	radius: 8
	color: hover.hovered ? Theme.surface : Theme.transparent
	Accessible.role: Accessible.Button
	Accessible.name: name

	HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
	FocusRing {
		objectName: "focusMark"
		gap: -Theme.focusWidth
		itemRadius: hit.radius
		shown: hit.ListView.isCurrentItem && hit.ListView.view !== null && hit.ListView.view.activeFocus
	}
	function open() { Core.openSearchHit(hit.conversation, hit.rowId) }

	TapHandler { onTapped: hit.open() }

	ColumnLayout {
		id: hitCol
		anchors.left: parent.left
		anchors.right: parent.right
		anchors.verticalCenter: parent.verticalCenter
		anchors.leftMargin: 10
		anchors.rightMargin: 10
		spacing: 2

		RowLayout {
			Layout.fillWidth: true
			Text {
				Layout.fillWidth: true
				text: hit.name
				textFormat: Text.PlainText
				elide: Text.ElideRight
				font.pixelSize: 13
				font.bold: true
				color: Theme.text
			}
			Text {
				objectName: "when"
				visible: hit.created_at > 0
				text: hit.when
				textFormat: Text.PlainText
				font.pixelSize: 11
				color: Theme.textSecondary
			}
		}
		Text {
			objectName: "snippet"
			Layout.fillWidth: true
			text: (hit.out ? qsTr("You: ") : "") + hit.marked(Core.isolated(hit.snippet), Core.messageSearch)
			textFormat: Text.StyledText
			wrapMode: Text.WrapAtWordBoundaryOrAnywhere
			maximumLineCount: 2
			elide: Text.ElideRight
			font.pixelSize: 12
			color: Theme.textSecondary
		}
	}
}
