// Page 8: the service's notices. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	property bool shown: false

	function openNotice(id) {}

	title: qsTr("Sulvan")
}
