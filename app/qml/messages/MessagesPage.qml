// Page 7: chat and text messages. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	property bool shown: false
	readonly property Item newTo: null
	readonly property Item input: null

	function startWith(extension) { Core.openChatWith(extension) }
	function startSms(number) { Core.openSmsWith(number) }
	function partnersProbe() { return [] }
	function firstConversation() { return null }
	function smsProbe() { return ({}) }

	title: qsTr("Messages")
}
