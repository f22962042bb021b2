// The navigation rail's entry of a row of the page registry.
import QtQuick
import QtQuick.Layouts
import SvIlo

NavButton {
	required property PageEntry row
	// The name of the page shown.
	required property string currentName

	Layout.alignment: Qt.AlignHCenter
	objectName: row.name + "Nav"
	visible: row.shown
	text: row.text
	iconName: row.icon
	current: currentName === row.name || row.covers.indexOf(currentName) >= 0
	badge: row.badge
	badgeColor: row.badgeColor
	badgeTextColor: row.badgeTextColor
	pulse: row.pulse
	tip: row.tip
}
