// Page 0: the dialer. Not built yet: its place, and what the main window
// sets and calls on it.
import QtQuick
import SvIlo

PlaceholderPage {
	property bool keysToDtmf: false
	property string chosenLine: ""
	readonly property Item voicemailButton: null

	signal dtmfKey(string key)
	signal voicemailClicked()
	signal featuresRequested()
	signal openForward(string account)

	function handleKey(event) { return false }
	function focusNumber() {}

	title: qsTr("Keypad")
}
