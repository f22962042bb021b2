// Page 6: line, park and busy-lamp keys. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	signal lineChosen(string account)

	title: qsTr("Keys")
}
