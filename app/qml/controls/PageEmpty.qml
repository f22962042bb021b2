// What a page says where it has nothing to show: a line in the middle of
// its area, and under it the way out of that state where there is one
// (a button shown when "actionText" is set). Its parts are "line" and
// "action", which pages name for the tests.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: empty

	property alias text: lineText.text
	property alias actionText: actionButton.text
	readonly property alias line: lineText
	readonly property alias action: actionButton

	signal actionClicked()

	anchors.centerIn: parent
	width: Math.min(parent ? parent.width : 0, 420)
	spacing: Theme.spacingRow

	ReadText {
		id: lineText
		Layout.fillWidth: true
		horizontalAlignment: Text.AlignHCenter
		textFormat: Text.PlainText
		wrapMode: Text.Wrap
		color: Theme.textSecondary
	}
	TextButton {
		id: actionButton
		Layout.alignment: Qt.AlignHCenter
		visible: text !== ""
		onClicked: empty.actionClicked()
	}
}
