// The timer of a screen's probe reports: while active and the probe switch
// is on, it writes the screen's report under its tag every 400 ms. Also
// gives the window position of a control for such a report.
import QtQuick
import SvIlo

Timer {
	id: root

	property string tag: ""
	property bool active: true
	// Called at each tick: returns the report's fields.
	property var report: () => ({})

	interval: 400
	repeat: true
	running: active && Core.probing()
	onTriggered: Core.probe(tag, report())

	// The centre of an item in window coordinates as [x, y] rounded (for a
	// round IconButton, the centre of its disc), or null when hidden.
	function centreOf(item) {
		if (!item || !item.visible)
			return null
		const y = item.diameter !== undefined ? item.diameter / 2 : item.height / 2
		const p = item.mapToItem(null, item.width / 2, y)
		return [Math.round(p.x), Math.round(p.y)]
	}
}
