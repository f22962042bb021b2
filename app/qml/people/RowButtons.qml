// The round buttons of a list row, side by side (the hidden ones take no
// room). One tap and one hover serve all of them, so that a row of a long
// list makes two handlers rather than two per button: a tap presses the
// enabled button under it, and the button the pointer rests on is told so
// (a tipped one then shows its name as a tooltip).
import QtQuick

Row {
	id: strip

	// The enabled button shown at this point of the strip, or null; a
	// button made on demand is found in its maker.
	function buttonAt(position) {
		let item = strip.childAt(position.x, position.y)
		const maker = item as LazyRowButton
		if (maker)
			item = maker.item
		const button = item as RowButton
		return button && button.visible && button.enabled ? button : null
	}

	HoverHandler {
		id: hover

		property RowButton button: null

		function follow() {
			const next = hover.hovered ? strip.buttonAt(hover.point.position) : null
			if (next === hover.button)
				return
			if (hover.button)
				hover.button.hovered = false
			hover.button = next
			if (next)
				next.hovered = true
		}

		onHoveredChanged: follow()
		onPointChanged: follow()
	}
	TapHandler {
		onTapped: (point) => strip.buttonAt(point.position)?.clicked()
	}
}
