// A short message over everything at the bottom of the window; it fades
// out after max(3.5 s, 60 ms per character). The window keeps a strip of
// its height free of controls for it to show in (roomHeight: the box of a
// one-line message, or of the message shown when it takes more lines).
import QtQuick
import SvIlo

Rectangle {
	id: root

	property real maxTextWidth: 400
	readonly property alias text: label.text
	readonly property alias interval: timer.interval
	readonly property real restHeight: Math.ceil(lineMetrics.height) + 20
	// A message is shown, or still fading out.
	readonly property bool held: timer.running || opacity > 0
	readonly property real roomHeight: held ? Math.max(restHeight, height) : restHeight

	width: label.width + 32
	height: label.height + 20
	radius: Theme.radiusPill
	color: Theme.overlayBg
	opacity: 0
	enabled: false

	Behavior on opacity { NumberAnimation { duration: 180 } }

	function show(message) {
		const text = String(message)
		label.text = text
		opacity = 1
		timer.interval = Math.max(3500, 60 * text.length)
		timer.restart()
		Probe.report("toast", { text: text })
	}

	Text {
		id: label
		anchors.centerIn: parent
		width: Math.min(implicitWidth, root.maxTextWidth)
		textFormat: Text.PlainText
		wrapMode: Text.Wrap
		horizontalAlignment: Text.AlignHCenter
		color: Theme.overlayText
	}

	FontMetrics {
		id: lineMetrics
		font: label.font
	}

	Timer {
		id: timer
		onTriggered: root.opacity = 0
	}
}
