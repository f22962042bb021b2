// "Managed by your administrator" with a lock, under a row that the
// administrator has locked; each user sets its visibility.
import QtQuick
import SvIlo

Row {
	spacing: Theme.spacingTight

	Icon {
		anchors.verticalCenter: parent.verticalCenter
		name: "lock"
		size: Theme.iconInline
		color: Theme.textSecondary
	}
	Text {
		text: qsTr("Managed by your administrator")
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontCaption
		color: Theme.textSecondary
	}
}
