// Page 2: call history. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	signal smsRequested(string number)
	signal personRequested(string number)

	title: qsTr("History")
}
