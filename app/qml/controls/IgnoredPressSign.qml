// The sign of a press that the window's ClickGuard kept from it: a ring
// where the press was, which fades, so that the user sees the click was
// ignored rather than lost (and moves the pointer, or waits). The ring
// is the focus ring's colour between two thin lines of the page's
// ground: it stands out on the pages, the cards and the filled buttons
// of both sets. Declared in the window's content, it draws over the
// window's popups too.
import QtQuick
import SvIlo

Item {
	id: root

	required property ClickGuard guard

	parent: root.guard.window ? root.guard.window.contentItem.parent : null
	anchors.fill: parent
	// Over the popups' overlay.
	z: 2000000

	Rectangle {
		id: ring
		objectName: "ignoredPressRing"
		width: 30
		height: width
		radius: width / 2
		color: Theme.transparent
		border.width: 1
		border.color: Theme.bg
		opacity: 0
		visible: opacity > 0

		Rectangle {
			anchors.fill: parent
			anchors.margins: 1
			radius: width / 2
			color: Theme.transparent
			border.width: 3
			border.color: Theme.focusRing

			Rectangle {
				anchors.fill: parent
				anchors.margins: 3
				radius: width / 2
				color: Theme.transparent
				border.width: 1
				border.color: Theme.bg
			}
		}
	}

	SequentialAnimation {
		id: fade
		objectName: "ignoredPressFade"
		PropertyAction { target: ring; property: "opacity"; value: 1 }
		PauseAnimation { duration: 500 }
		NumberAnimation { target: ring; property: "opacity"; to: 0; duration: 300 }
	}

	Connections {
		target: root.guard
		function onPressIgnored(at) {
			ring.x = Math.round(at.x - ring.width / 2)
			ring.y = Math.round(at.y - ring.height / 2)
			fade.restart()
		}
	}
}
