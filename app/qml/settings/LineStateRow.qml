// One line of the Lines section: a dot in the colour of its registration
// and its name with its state.
import QtQuick
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: root

	property string name: ""
	property string lineState: ""
	property string reason: ""
	readonly property string status: lineState === "registered" ? qsTr("Connected")
		: lineState === "failed" ? qsTr("Failed (%1)").arg(Core.registrationReason(reason, Core.language))
		: qsTr("Connecting…")

	Layout.fillWidth: true
	spacing: Theme.spacingRow

	// The dot stands by the first line of the text, however many it takes.
	Rectangle {
		objectName: "lineDot"
		Layout.alignment: Qt.AlignTop
		Layout.topMargin: Math.max(0, Math.round((firstLine.height - height) / 2))
		// Sized by its implicit size: a layout takes an item's width as
		// its preferred one only until it has set that width itself.
		implicitWidth: 10
		implicitHeight: 10
		radius: 5
		color: root.lineState === "registered" ? Theme.success
			: root.lineState === "failed" ? Theme.danger : Theme.warning
	}
	FontMetrics {
		id: firstLine
		font: lineText.font
	}
	ReadText {
		id: lineText
		objectName: "lineText"
		Layout.fillWidth: true
		text: Theme.joined([root.name, root.status])
		Accessible.name: Theme.spoken([root.name, root.status])
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: Theme.text
	}
}
