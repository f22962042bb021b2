// A group of the navigation rail's entries, one per page registry row
// given, in order, one under the other: the page shown is marked, and a
// click chooses the row. A column of the rail's width, as the entries are
// made by a model (see ModelRows).
pragma ComponentBehavior: Bound
import QtQuick
import SvIlo

ModelRows {
	id: group

	// The name of the page shown.
	property string currentName: ""
	property real entryHeight: 64
	signal chosen(PageEntry row)

	spacing: Theme.spacingHair

	RailEntry {
		required property PageEntry modelData
		row: modelData
		currentName: group.currentName
		height: group.entryHeight
		onClicked: group.chosen(row)
	}
}
