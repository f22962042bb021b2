// The calls column right of the pages. Not built yet: one row per call
// with the name shown and its state.
import QtQuick
import SvIlo

Rectangle {
	property string dtmfCall: ""

	signal addCallRequested()
	signal smsRequested(string number)

	color: Theme.surfaceSunken

	Column {
		anchors.fill: parent
		anchors.margins: 16
		spacing: 8
		Repeater {
			model: Core.calls
			Text {
				required property string display
				required property string state
				text: display + " · " + state
				textFormat: Text.PlainText
				color: Theme.text
			}
		}
	}
}
