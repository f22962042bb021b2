// The layout of a settings row: the label, an optional hint and the lock
// label on the left, taking the free width; the control on the right (the
// row's content), centred on the row's height. The labels wrap in the
// width that the control leaves them and the row is as tall as the taller
// side: anchors and a column, which follow a wrapped text's height at
// once, where a row layout kept the height of its first, narrower pass
// (a control far below its label, or over the next row).
import QtQuick
import QtQuick.Layouts
import SvIlo

Item {
	id: root

	property string label: ""
	property string hint: ""
	property bool locked: false
	// Some rows are only disabled by their lock, without the label.
	property bool lockShown: locked
	default property alias placed: place.data
	readonly property int spacing: Theme.spacingNormal
	// The narrowest the labels get before the row grows wider.
	readonly property int labelMinimumWidth: 120

	Layout.fillWidth: true
	implicitWidth: labelMinimumWidth + spacing + place.implicitWidth
	implicitHeight: Math.max(labels.implicitHeight, place.implicitHeight)

	Column {
		id: labels
		objectName: "rowLabels"
		anchors.left: parent.left
		anchors.right: place.left
		anchors.rightMargin: root.spacing
		anchors.verticalCenter: parent.verticalCenter
		spacing: Theme.spacingHair

		Text {
			objectName: "rowLabel"
			width: parent.width
			text: root.label
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			color: Theme.text
		}
		ReadText {
			objectName: "rowHint"
			width: parent.width
			visible: root.hint !== ""
			text: root.hint
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			font.pixelSize: Theme.fontSmall
			color: Theme.textSecondary
		}
		LockLabel {
			objectName: "lockLabel"
			visible: root.lockShown
		}
	}
	RowLayout {
		id: place
		objectName: "rowControl"
		anchors.right: parent.right
		anchors.verticalCenter: parent.verticalCenter
		spacing: root.spacing
	}
}
