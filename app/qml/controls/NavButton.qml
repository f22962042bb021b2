// An entry of the navigation rail: icon, label, an optional count badge
// and a breathing icon while something waits behind it. The keyboard
// focus rings its highlight in the rail's text colour (the accent would
// not stand out on the rail); Return or Enter presses it as Space does,
// and so does the accessibility interface's press.
import QtQuick
import SvIlo
import QtQuick.Controls.Basic

PlainButton {
	id: root

	property string iconName: ""
	property bool current: false
	property int badge: 0
	property color badgeColor: Theme.dangerFill
	property color badgeTextColor: Theme.textOnFill
	property bool pulse: false
	property string tip: ""
	// The highlight's inset from the button's sides.
	readonly property int inset: 4

	hoverEnabled: true
	// The rail's whole width: the highlight and its focus ring stay on the
	// rail with room for the longest label.
	implicitWidth: 76
	implicitHeight: 64
	Accessible.name: text
	Keys.onReturnPressed: clicked()
	Keys.onEnterPressed: clicked()

	background: Rectangle {
		x: root.inset
		y: 6
		width: root.width - 2 * root.inset
		height: root.height - 12
		radius: Theme.radius
		color: root.current ? Theme.railActive
				    : root.hovered ? Theme.railHover : Theme.transparent

		// Against the highlight's edge, around the label's room.
		FocusRing {
			shown: root.visualFocus
			gap: 0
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
		// Within the highlight: a label too long for it (the French
		// "Boîte vocale") is drawn smaller rather than across the ring.
		Text {
			objectName: "label"
			anchors.horizontalCenter: parent.horizontalCenter
			width: root.implicitWidth - 2 * (root.inset + Theme.spacingHair)
			horizontalAlignment: Text.AlignHCenter
			text: root.text
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontCaption
			fontSizeMode: Text.HorizontalFit
			minimumPixelSize: Theme.fontTiny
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
