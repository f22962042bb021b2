// The activation screen over the whole window while the computer is not
// set up. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	title: qsTr("Set up Sulvan Ilo")
}
