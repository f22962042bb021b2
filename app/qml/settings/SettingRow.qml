// The layout of a settings row: the label, an optional hint and the lock
// label on the left, taking the free width; the control on the right (the
// row's content).
import QtQuick
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: root

	property string label: ""
	property string hint: ""
	property bool locked: false
	// Some rows are only disabled by their lock, without the label.
	property bool lockShown: locked
	default property alias placed: place.data

	Layout.fillWidth: true
	spacing: 8

	ColumnLayout {
		Layout.fillWidth: true
		spacing: 2

		Text {
			objectName: "rowLabel"
			Layout.fillWidth: true
			text: root.label
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			color: Theme.text
		}
		Text {
			objectName: "rowHint"
			Layout.fillWidth: true
			visible: root.hint !== ""
			text: root.hint
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			font.pixelSize: 12
			color: Theme.textSecondary
		}
		LockLabel {
			objectName: "lockLabel"
			visible: root.lockShown
		}
	}
	RowLayout {
		id: place
		Layout.alignment: Qt.AlignVCenter
		spacing: 8
	}
}
