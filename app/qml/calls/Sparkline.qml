// A small line graph of the last minute of one figure: 60 fixed slots from
// left to right, so that the line grows from the left and then moves left
// by one slot a second. Nothing but the line is drawn.
import QtQuick
import SvIlo

Canvas {
	id: graph

	property var values: []
	property real minimum: 0
	// The smallest value that the top stands for; 0 lets the data alone
	// set the top.
	property real maximum: 0
	property color lineColor: Theme.accent

	// The line's points in the canvas: none with fewer than two values.
	function points() {
		const n = values.length
		if (n < 2)
			return []
		const lo = minimum
		let hi = Math.max(maximum, ...values)
		if (hi <= lo)
			hi = lo + 1
		const out = []
		for (let i = 0; i < n; ++i)
			out.push({ x: i * (width - 2) / 59 + 1,
				   y: height - 2 - (values[i] - lo) / (hi - lo) * (height - 4) })
		return out
	}

	implicitHeight: 34
	onValuesChanged: requestPaint()
	onLineColorChanged: requestPaint()
	onWidthChanged: requestPaint()
	onHeightChanged: requestPaint()

	onPaint: {
		const ctx = getContext("2d")
		ctx.reset()
		const line = points()
		if (line.length === 0)
			return
		ctx.strokeStyle = lineColor
		ctx.lineWidth = 2
		ctx.beginPath()
		ctx.moveTo(line[0].x, line[0].y)
		for (let i = 1; i < line.length; ++i)
			ctx.lineTo(line[i].x, line[i].y)
		ctx.stroke()
	}
}
