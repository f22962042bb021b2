// The navigation rail's entry of a row of the page registry.
import QtQuick
import SvIlo

NavButton {
	id: entry

	required property PageEntry row
	// The name of the page shown.
	required property string currentName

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
	// The badge's count in words after the page's name, and the page
	// shown as the selected entry.
	Accessible.name: badge > 0 ? Theme.spoken([text, entry.badgeWords()]) : text
	Accessible.selectable: true
	Accessible.selected: current

	function badgeWords() {
		switch (entry.row.name) {
		case "history":
			return qsTr("%n missed", "", entry.badge)
		case "voicemail":
			return qsTr("%n new", "", entry.badge)
		case "keys":
			return qsTr("%n parked", "", entry.badge)
		default:
			return qsTr("%n unread", "", entry.badge)
		}
	}
}
