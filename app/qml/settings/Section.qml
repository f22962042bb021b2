// A titled panel of the settings page; what an instance holds goes into
// its column, 10 px apart.
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	property string title: ""
	default property alias content: column.data

	implicitHeight: heading.implicitHeight + column.implicitHeight + 40
	radius: Theme.radius
	color: Theme.surface
	border.color: Theme.divider

	ReadText {
		heading: true
		id: heading
		objectName: "sectionTitle"
		x: 18
		y: 14
		text: root.title
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontSectionTitle
		font.bold: true
		color: Theme.text
	}
	ColumnLayout {
		id: column
		anchors.left: parent.left
		anchors.right: parent.right
		anchors.leftMargin: 18
		anchors.rightMargin: 18
		anchors.top: heading.bottom
		anchors.topMargin: Theme.spacingRow
		spacing: Theme.spacingRow
	}
}
