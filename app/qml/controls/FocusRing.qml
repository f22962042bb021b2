// The mark of the keyboard focus: a ring in the theme's focus colour
// around the item it is declared in, shown while that item has the focus
// from the keyboard. A control shows it on its visual focus (focus given
// by Tab or a shortcut, not by a click); a plain item, such as a list row
// that takes the focus itself, sets shown (for instance to its
// activeFocus). Where a list or a clipping parent would cut the ring off,
// a negative gap draws it inside the item. On the rail and on overlays,
// where the accent does not stand out, border.color takes their text
// colour. Tests find it by its object name, "focusRing".
import QtQuick
import QtQuick.Templates as T
import SvIlo

Rectangle {
	// Space between the item's edge and the ring; negative draws it inside.
	property real gap: 2
	// The corner radius of the item, which the ring follows.
	property real itemRadius: 8
	property bool shown: (parent as T.Control)?.visualFocus === true

	objectName: "focusRing"
	anchors.fill: parent
	anchors.margins: -(gap + border.width)
	radius: Math.max(0, itemRadius + gap + border.width)
	color: Theme.transparent
	border.width: Theme.focusWidth
	border.color: Theme.focusRing
	visible: shown
	z: 1000
}
