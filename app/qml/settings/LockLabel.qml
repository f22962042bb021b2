// "Managed by your administrator" with a lock, under a row that the
// administrator has locked; each user sets its visibility.
import QtQuick
import SvIlo

Row {
	spacing: 4

	Icon {
		anchors.verticalCenter: parent.verticalCenter
		name: "lock"
		size: 12
		color: Theme.textSecondary
	}
	Text {
		text: qsTr("Managed by your administrator")
		textFormat: Text.PlainText
		font.pixelSize: 11
		color: Theme.textSecondary
	}
}
