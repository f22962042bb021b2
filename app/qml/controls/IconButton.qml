// A round action button with an icon and an optional caption under it.
// Given a caption width, the caption keeps to it (two lines at most);
// disabled, the whole button is faded. The keyboard focus rings the disc;
// Return or Enter presses it as Space does, and so does the accessibility
// interface's press.
import QtQuick
import SvIlo
import QtQuick.Controls.Basic

PlainButton {
	id: root

	property string iconName: ""
	property color tint: Theme.text
	property color fill: Theme.accentSoft
	property int diameter: 48
	property string caption: ""
	property bool active: false
	// The width the caption may take; 0: its own.
	property real captionWidth: 0

	hoverEnabled: true
	implicitWidth: Math.max(diameter, captionWidth > 0 ? captionWidth : captionText.implicitWidth)
	implicitHeight: diameter + (caption !== "" ? captionText.implicitHeight + 4 : 0)
	Accessible.name: caption !== "" ? caption : iconName
	Keys.onReturnPressed: clicked()
	Keys.onEnterPressed: clicked()

	background: null
	// The button's one child rather than its contentItem: the caption's
	// size, read above, needs ids that a contentItem could not defer.
	Item {
		anchors.fill: parent
		opacity: root.enabled ? 1 : Theme.disabledOpacity

		Rectangle {
			id: disc
			objectName: "disc"
			width: root.diameter
			height: root.diameter
			radius: root.diameter / 2
			anchors.horizontalCenter: parent.horizontalCenter
			anchors.top: parent.top
			color: root.active ? Theme.activeFill : root.fill

			Icon {
				objectName: "icon"
				anchors.centerIn: parent
				name: root.iconName
				size: Math.round(root.diameter * 0.45)
				color: root.active ? Theme.textOnFill : root.tint
			}
			FocusRing {
				shown: root.visualFocus
				itemRadius: disc.radius
			}
		}
		Text {
			id: captionText
			objectName: "caption"
			visible: root.caption !== ""
			text: root.caption
			textFormat: Text.PlainText
			width: root.captionWidth > 0 ? root.captionWidth : undefined
			horizontalAlignment: Text.AlignHCenter
			wrapMode: Text.Wrap
			maximumLineCount: 2
			elide: Text.ElideRight
			anchors.horizontalCenter: parent.horizontalCenter
			anchors.top: disc.bottom
			anchors.topMargin: Theme.spacingTight
			font.pixelSize: Theme.fontCaption
			color: Theme.textSecondary
		}
	}
}
