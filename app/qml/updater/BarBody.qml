// The body of the update bars: the product mark, the message filling the
// free width, then the bar's controls (the children given to it). Where
// the bar is too narrow for all three in a row (beside the calls column)
// the controls go under the message rather than over it.
import QtQuick
import QtQuick.Layouts
import SvIlo

GridLayout {
	id: body

	property alias text: message.text
	// The message is at least this tall, so that the bar keeps its
	// height while its controls come and go.
	property real lineHeight: 0
	default property alias controls: controlRow.data
	readonly property bool narrow:
		width < mark.implicitWidth + minimumTextWidth + controlRow.implicitWidth + 2 * columnSpacing
	readonly property real minimumTextWidth: 160

	columns: narrow ? 2 : 3
	columnSpacing: 12
	rowSpacing: 4

	Icon {
		id: mark
		Layout.row: 0
		Layout.column: 0
		source: "qrc:/qt/qml/SvIlo/assets/app-mark.svg"
		size: Theme.iconButton
		color: Theme.accentSoftText
	}
	Text {
		id: message
		objectName: "message"
		Layout.row: 0
		Layout.column: 1
		Layout.fillWidth: true
		Layout.minimumHeight: body.lineHeight
		verticalAlignment: Text.AlignVCenter
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: Theme.accentSoftText
		font.pixelSize: Theme.fontBody
	}
	RowLayout {
		id: controlRow
		Layout.row: body.narrow ? 1 : 0
		Layout.column: body.narrow ? 1 : 2
		Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
		spacing: Theme.spacingLoose
	}
}
