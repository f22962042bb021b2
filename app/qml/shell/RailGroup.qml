// A group of the navigation rail's entries, one per page registry row
// given, in order: the page shown is marked, and a click chooses the row.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import SvIlo

Repeater {
	id: group

	// The name of the page shown.
	property string currentName: ""
	property real entryHeight: 64
	signal chosen(PageEntry row)

	RailEntry {
		required property PageEntry modelData
		row: modelData
		currentName: group.currentName
		Layout.preferredHeight: group.entryHeight
		onClicked: group.chosen(row)
	}
}
