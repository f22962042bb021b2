// Page 4: diagnostics. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	signal back()

	title: qsTr("Diagnostics")
}
