// Page 7: chat and text messages. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	property bool shown: false

	function startWith(extension) { Core.openChatWith(extension) }
	function startSms(number) { Core.openSmsWith(number) }

	title: qsTr("Messages")
}
