// A page whose screen is not built yet: its title on the page background.
import QtQuick
import SvIlo

Rectangle {
	property string title: ""

	color: Theme.bg

	Text {
		anchors.centerIn: parent
		text: parent.title
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontDisplay
		color: Theme.textSecondary
	}
}
