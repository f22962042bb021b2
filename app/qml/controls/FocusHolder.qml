// The window's keyboard focus as one item of it sees it: the item that has
// it (focused), whether that lies in the item (holding), and news of the
// item hiding while it holds the focus (left): a hidden item keeps the
// focus and would go on taking the keys, so its host moves the focus on.
// left tells whether the focus had come by the keys (its ring showing),
// once the window's other bindings have followed the hiding.
import QtQuick
import QtQuick.Templates as T

QtObject {
	id: root

	required property Item item
	readonly property Item focused: item.Window.activeFocusItem
	readonly property bool holding: holds(focused)
	readonly property bool shown: item.visible

	signal left(bool byKeys)

	function holds(other) {
		for (let up = other; up; up = up.parent)
			if (up === item)
				return true
		return false
	}

	onShownChanged: {
		if (!shown && holding)
			Qt.callLater(root.left, (focused as T.Control)?.visualFocus === true) // qmllint disable type
	}
}
