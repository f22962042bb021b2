// A round button of a list row, drawn as IconButton draws one without a
// caption, but light enough to make for every row of a long list: a disc
// and its icon. Its strip (RowButtons) takes its taps and tells it when
// the pointer is on it; while it is, a tipped one shows its name as a
// tooltip. A screen reader hears the name followed by whose row it acts
// on ("Call back Bob Roy"), since every row has one. It takes no keyboard
// focus (the list moves its current row instead); a screen reader presses
// it as a button. Disabled, its icon is faded.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Rectangle {
	id: root

	property string iconName: ""
	// What it does, its name: the icon's name unless it says more.
	property string name: iconName
	// Whom the row is about (its name as the row shows it).
	property string whose: ""
	property color tint: Theme.text
	property color fill: Theme.accentSoft
	property int diameter: Theme.controlHeight
	property bool active: false
	// Whether the pointer on it shows its accessible name as a tooltip.
	property bool tipped: false
	// The pointer is on it; set by its strip.
	property bool hovered: false
	// Its tooltip is showing.
	property bool tipShown: false

	signal clicked()

	// The tooltip is made the first time it shows: most never do.
	function showTip() {
		const wasShown = tipShown
		tipShown = hovered && tipped && visible
		if (tipShown)
			ToolTip.show(name)
		else if (wasShown)
			ToolTip.hide()
	}

	// Centred on its strip, as the row centres the strip.
	y: ((parent?.height ?? diameter) - diameter) / 2
	implicitWidth: diameter
	implicitHeight: diameter
	radius: diameter / 2
	color: active ? Theme.activeFill : fill
	Accessible.role: Accessible.Button
	Accessible.name: Core.screenReader && whose !== ""
			 ? qsTr("%1 %2", "a row's button for a screen reader: what it does, whose row").arg(name).arg(whose)
			 : name
	function accessiblePressAction() { clicked() }
	onNameChanged: if (tipShown) showTip()
	onHoveredChanged: showTip()
	// A row taken away (deleted, kept aside for reuse) under the pointer
	// takes its tooltip with it.
	onVisibleChanged: showTip()
	Component.onDestruction: if (tipShown) ToolTip.hide()

	Icon {
		x: (root.diameter - size) / 2
		y: x
		opacity: root.enabled ? 1 : Theme.disabledOpacity
		name: root.iconName
		size: Math.round(root.diameter * 0.45)
		color: root.active ? Theme.textOnFill : root.tint
	}
}
