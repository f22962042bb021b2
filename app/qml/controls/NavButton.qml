// An entry of the navigation rail: icon, label, an optional count badge
// and a breathing icon while something waits behind it. The keyboard
// focus rings its highlight in the rail's text colour (the accent would
// not stand out on the rail); Return or Enter presses it as Space does,
// and so does the accessibility interface's press.
import QtQuick
import SvIlo
import QtQuick.Controls.Basic

AbstractButton {
	id: root

	property string iconName: ""
	property bool current: false
	property int badge: 0
	property color badgeColor: Theme.dangerFill
	property color badgeTextColor: Theme.textOnFill
	property bool pulse: false
	property string tip: ""

	hoverEnabled: true
	implicitWidth: 72
	implicitHeight: 64
	Accessible.name: text
	Accessible.onPressAction: if (enabled) clicked()
	Keys.onReturnPressed: clicked()
	Keys.onEnterPressed: clicked()

	background: Rectangle {
		x: 6
		y: 6
		width: root.width - 12
		height: root.height - 12
		radius: Theme.radius
		color: root.current ? Theme.railActive
				    : root.hovered ? Theme.railHover : Theme.transparent

		FocusRing {
			shown: root.visualFocus
			itemRadius: Theme.radius
			border.color: Theme.railTextActive
		}
	}

	// The button's child rather than its contentItem: its icon's id, which
	// the icon's animation reads, could not be deferred.
	Column {
		anchors.centerIn: parent
		spacing: 3

		Icon {
			id: icon
			objectName: "icon"
			anchors.horizontalCenter: parent.horizontalCenter
			name: root.iconName
			size: Theme.iconButton
			color: root.pulse ? Theme.railWarning
					  : root.current ? Theme.railTextActive : Theme.railText

			SequentialAnimation on opacity {
				running: root.pulse
				loops: Animation.Infinite
				NumberAnimation { to: 0.35; duration: 700; easing.type: Easing.InOutSine }
				NumberAnimation { to: 1; duration: 700; easing.type: Easing.InOutSine }
				onRunningChanged: if (!running) icon.opacity = 1
			}
		}
		Text {
			anchors.horizontalCenter: parent.horizontalCenter
			text: root.text
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontCaption
			color: root.current ? Theme.railTextActive : Theme.railText
		}
	}

	Rectangle {
		objectName: "badge"
		visible: root.badge > 0
		x: root.width - 24
		y: 8
		width: 18
		height: 18
		radius: 9
		color: root.badgeColor

		Text {
			anchors.centerIn: parent
			text: root.badge
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontMini
			font.bold: true
			color: root.badgeTextColor
		}
	}

	ToolTip.visible: hovered && tip !== ""
	ToolTip.delay: 300
	ToolTip.text: tip
}
