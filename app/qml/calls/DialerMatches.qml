// The contacts that match what is typed into the dialer, at most three, as
// a box over the page; a click on one calls the number that matched. Its
// rows take no focus, so the typing goes on in the field.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Rectangle {
	id: box

	/* Rows of Core.contacts, each with the number that matched. */
	property var suggestions: []

	signal picked(string number)

	height: suggestions.length * 40 + 8
	radius: Theme.radiusControl
	color: Theme.surface
	border.color: Theme.divider

	ListView {
		anchors.fill: parent
		anchors.margins: Theme.spacingTight
		interactive: false
		model: box.suggestions

		delegate: ListEntry {
			id: match
			required property var modelData
			required property int index
			readonly property string written: Core.prettyNumber(String(modelData.number))

			objectName: "match" + index
			width: ListView.view.width
			height: Theme.controlHeight
			focusPolicy: Qt.NoFocus
			// Read as the lists' rows are: who, then the number as drawn.
			Accessible.name: String(match.modelData.name || match.written)
			Accessible.description: match.modelData.name ? match.written : ""
			onClicked: box.picked(modelData.number)

			contentItem: Text {
				text: Core.isolated(match.modelData.name) + "  ·  " + Core.isolated(match.written)
				textFormat: Text.PlainText
				verticalAlignment: Text.AlignVCenter
				elide: Text.ElideRight
				color: Theme.text
			}
		}
	}
}
