// The room of the pages beside the side columns (the calls, the after-call
// panel). While the pointer rests on it, what it holds keeps its width as
// a column beside it opens or closes, so that the control under the
// pointer stays there (a column that opens covers the rest); it takes the
// room's width once the pointer moves beyond the platform's drag distance
// or leaves it. Its hover is its own (as a mouse area's, which stays while
// the pointer rests and an item under it goes); it takes no button.
import QtQuick

MouseArea {
	id: room

	default property alias content: holder.data
	// The pointer rested on the room when its width changed: what it
	// holds keeps the width it had then.
	readonly property bool holding: held >= 0
	property real held: -1
	property real lastWidth: width
	property point restingAt

	function release() {
		held = -1
	}

	hoverEnabled: true
	acceptedButtons: Qt.NoButton
	onWidthChanged: {
		if (containsMouse && !holding && lastWidth > 0) {
			held = lastWidth
			restingAt = Qt.point(mouseX, mouseY)
		}
		lastWidth = width
	}
	onPositionChanged: (mouse) => {
		if (holding && Math.hypot(mouse.x - restingAt.x, mouse.y - restingAt.y) > Qt.styleHints.startDragDistance)
			release()
	}
	onContainsMouseChanged: {
		if (!containsMouse)
			release()
	}

	Item {
		id: holder
		objectName: "steadyHolder"
		width: room.holding ? room.held : room.width
		height: room.height
	}
}
