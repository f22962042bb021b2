// Mouse-wheel and touchpad scrolling for a list or scroll view: a notch
// moves the view by a fixed distance at once, a touchpad by its own pixels.
import QtQuick
import SvIlo

WheelHandler {
	id: root

	required property Flickable flickable
	property real notch: 120
	signal scrolled()

	parent: flickable
	target: null
	acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
	orientation: Qt.Vertical

	onWheel: (event) => {
		const dy = event.pixelDelta.y !== 0 ? event.pixelDelta.y
						    : event.angleDelta.y / 120 * notch
		if (dy === 0) {
			event.accepted = false
			return
		}
		const f = flickable
		const top = f.originY - f.topMargin
		const bottom = Math.max(top, f.originY + f.contentHeight + f.bottomMargin - f.height)
		f.cancelFlick()
		f.contentY = Math.min(bottom, Math.max(top, f.contentY - dy))
		event.accepted = true
		scrolled()
	}
}
