// A round action button with an icon and an optional caption under it.
import QtQuick
import SvIlo
import QtQuick.Controls.Basic

AbstractButton {
	id: root

	property string iconName: ""
	property color tint: Theme.text
	property color fill: Theme.accentSoft
	property int diameter: 48
	property string caption: ""
	property bool active: false

	hoverEnabled: true
	implicitWidth: Math.max(diameter, captionText.implicitWidth)
	implicitHeight: diameter + (caption !== "" ? captionText.implicitHeight + 4 : 0)
	Accessible.name: caption !== "" ? caption : iconName

	background: null
	contentItem: Item {
		Rectangle {
			id: disc
			objectName: "disc"
			width: root.diameter
			height: root.diameter
			radius: root.diameter / 2
			anchors.horizontalCenter: parent.horizontalCenter
			anchors.top: parent.top
			color: root.active ? Theme.activeFill : root.fill
			opacity: root.enabled ? 1 : 0.4

			Icon {
				objectName: "icon"
				anchors.centerIn: parent
				name: root.iconName
				size: Math.round(root.diameter * 0.45)
				color: root.active ? Theme.textOnFill : root.tint
			}
		}
		Text {
			id: captionText
			objectName: "caption"
			visible: root.caption !== ""
			text: root.caption
			textFormat: Text.PlainText
			anchors.horizontalCenter: parent.horizontalCenter
			anchors.top: disc.bottom
			anchors.topMargin: 4
			font.pixelSize: 11
			color: Theme.textSecondary
		}
	}
}
