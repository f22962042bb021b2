// The small badge of a number marked as spam: by the user ("mine") or by
// the phone service ("confirmed"); hidden without a mark.
import QtQuick
import SvIlo

Rectangle {
	id: root

	property string kind: ""

	visible: kind !== ""
	implicitWidth: label.implicitWidth + 2 * Theme.spacingSmall
	implicitHeight: 20
	radius: Theme.radiusSmall
	color: Theme.warningFill

	Text {
		id: label
		anchors.centerIn: parent
		// Nothing to lay out while hidden, as on most rows.
		text: root.kind === "mine" ? qsTr("Reported spam") : root.kind !== "" ? qsTr("Likely spam") : ""
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontCaption
		font.bold: true
		color: Theme.textOnWarningFill
	}
}
