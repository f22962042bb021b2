// Page 3: settings. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	readonly property Item accountButton: null

	signal openDiagnostics()
	signal openForward(string account)

	title: qsTr("Settings")
}
