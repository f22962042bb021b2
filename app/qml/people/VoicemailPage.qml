// Page 5: voicemail messages. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	title: qsTr("Voicemail")
}
