// A row of the window's page registry (Main.qml): the page's name, its
// entry in the navigation rail (text, icon, place, badge) and the component
// that shows it, made on the page's first visit.
import QtQuick
import SvIlo

QtObject {
	// The name the shell and other pages open it by.
	required property string name
	required property Component component
	// The rail entry: none when text is empty.
	property string text: ""
	property string icon: ""
	// Where the entry sits: among the first ones, or at the bottom.
	property bool bottom: false
	property bool shown: true
	property int badge: 0
	property color badgeColor: Theme.dangerFill
	property color badgeTextColor: Theme.textOnFill
	property bool pulse: false
	property string tip: ""
	// Other pages under this rail entry (the entry is current on them).
	property var covers: []
	// What the rail entry does; by default it opens the page.
	property var choose: null
	// Made at start rather than on the first visit: for a page that
	// answers the core while it is not shown.
	property bool eager: false
}
