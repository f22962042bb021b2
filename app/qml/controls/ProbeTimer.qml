// The timer of a screen's probe reports: while active and reports are
// written (Probe.on), it writes the screen's report under its tag every
// 400 ms. The positions of controls in a report come from Probe.
import QtQuick
import SvIlo

Timer {
	id: root

	property string tag: ""
	property bool active: true
	// Returns the report's fields.
	property var report: () => ({})

	interval: 400
	repeat: true
	running: active && Probe.on
	onTriggered: write()

	// Writes the report now. report holds a function, which qmllint 6.4
	// cannot tell from another value in a var property.
	function write() {
		Probe.report(tag, report()) // qmllint disable type
	}
}
