// Covers the window until the core is ready: a busy sign while it starts;
// when it couldn't start, what the program says of it (why, and that it
// tries again by itself), so that a start that keeps failing isn't an
// endless wait with nothing said.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Rectangle {
	id: cover

	objectName: "busyCover"
	visible: !Core.ready
	color: Theme.bg

	Column {
		anchors.centerIn: parent
		width: Math.min(cover.width - 2 * Theme.spacingPage, 480)
		spacing: Theme.spacingRow

		BusyIndicator {
			anchors.horizontalCenter: parent.horizontalCenter
			running: !Core.ready && cover.Window.window !== null && cover.Window.window.visible
		}
		ReadText {
			objectName: "startProblem"
			width: parent.width
			visible: Core.startProblem !== ""
			heading: true
			text: qsTr("The phone can't start: %1.").arg(Core.startProblem)
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			horizontalAlignment: Text.AlignHCenter
			font.pixelSize: Theme.fontSectionTitle
			color: Theme.text
		}
		ReadText {
			objectName: "startRetry"
			width: parent.width
			visible: Core.startProblem !== ""
			text: qsTr("It tries again by itself; you can leave this window open.")
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			horizontalAlignment: Text.AlignHCenter
			font.pixelSize: Theme.fontBody
			color: Theme.textSecondary
		}
	}
}
