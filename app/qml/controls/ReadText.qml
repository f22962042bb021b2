// A text that a screen reader reads as the eye does: static text named by
// what it shows, or the heading of a page, a section or a dialog
// (heading: true). A text that a control's own name or description
// already says stays a plain Text.
import QtQuick
import SvIlo

Text {
	id: root

	property bool heading: false

	textFormat: Text.PlainText
	Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
	// A drawn separator is said as a pause, not as a dot.
	Accessible.name: Theme.spoken([text])
	// Nothing drawn, nothing read.
	Accessible.ignored: text === ""
}
