// The frame of a page of the window: its ground, the page's title at the
// top left with the page's controls ("actions") at its right, and what the
// page shows under them, all within the page's margins. A control set
// beside the title ("aside", shown while "asideShown") goes under it where
// the whole header does not fit in one line, so that the title and the
// controls keep their whole text; the header is as high with its controls
// hidden as with them shown. What the page says while it has nothing to
// show (PageEmpty items in "emptyStates") stands in the middle of the
// content, or of the item named as "emptyArea".
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: scaffold

	property string title: ""
	property alias actions: actionRow.data
	property alias aside: asideRow.data
	property bool asideShown: false
	default property alias content: body.data
	property alias emptyStates: emptyLayer.data
	property Item emptyArea: bodyArea

	color: Theme.bg

	ColumnLayout {
		anchors.fill: parent
		anchors.margins: Theme.spacingPage
		spacing: Theme.spacingLoose

		GridLayout {
			id: header

			readonly property bool oneRow: scaffold.width - 2 * Theme.spacingPage
				>= titleText.implicitWidth + actionRow.implicitWidth + columnSpacing
				+ (scaffold.asideShown ? asideRow.implicitWidth + columnSpacing : 0)

			Layout.fillWidth: true
			Layout.minimumHeight: Theme.controlHeight
			columns: oneRow ? 3 : 2
			columnSpacing: Theme.spacingLoose
			rowSpacing: Theme.spacingNormal

			Text {
				id: titleText
				objectName: "pageTitle"
				Layout.row: 0
				Layout.column: 0
				Layout.fillWidth: true
				text: scaffold.title
				textFormat: Text.PlainText
				elide: Text.ElideRight
				font.pixelSize: Theme.fontPageTitle
				font.bold: true
				color: Theme.text
				Accessible.role: Accessible.Heading
				Accessible.name: text
			}
			RowLayout {
				id: asideRow
				Layout.row: header.oneRow ? 0 : 1
				Layout.column: header.oneRow ? 1 : 0
				visible: scaffold.asideShown
				spacing: Theme.spacingNormal
			}
			RowLayout {
				id: actionRow
				Layout.row: 0
				Layout.column: header.oneRow ? 2 : 1
				Layout.minimumWidth: implicitWidth
				spacing: Theme.spacingNormal
			}
		}

		Item {
			id: bodyArea
			Layout.fillWidth: true
			Layout.fillHeight: true

			ColumnLayout {
				id: body
				anchors.fill: parent
				spacing: Theme.spacingLoose
			}
		}
	}

	Item {
		id: emptyLayer
		parent: scaffold.emptyArea
		anchors.fill: parent
	}
}
