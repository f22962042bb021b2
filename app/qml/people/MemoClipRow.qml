// The strip of a call-start memo clip. Not built yet: the clip's length,
// hidden without a clip; playing and the voice choice come with it.
import QtQuick
import SvIlo

Text {
	property var clip: ({})
	property bool deletable: true

	visible: clip.id !== undefined && clip.id !== ""
	text: qsTr("%1 s").arg(clip.seconds !== undefined ? clip.seconds : 0)
	textFormat: Text.PlainText
	font.pixelSize: 12
	color: Theme.textSecondary
}
