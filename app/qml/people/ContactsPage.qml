// Page 1: contacts. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	signal messageRequested(string number)
	signal personRequested(string number)

	title: qsTr("Contacts")
}
