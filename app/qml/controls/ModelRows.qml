// The rows that a model makes, one under the other and each as wide as
// the column: what a layout holds where rows come and go at run time. A
// layout of Qt 6.4 lets go of a child that ended only at its next polish,
// and a size given to it before then (the window or a column beside it
// changing in the same frame) lays out the freed item; a column lets go at
// once. In a column layout it takes the layout's width, and it shows only
// with rows, so that no empty place adds the layout's spacing.
import QtQuick
import QtQuick.Layouts

Column {
	id: root

	property alias model: rows.model
	default property alias delegate: rows.delegate
	readonly property alias count: rows.count

	// The row made for the model's entry at index; null when none.
	function itemAt(index) {
		return rows.itemAt(index)
	}

	Layout.fillWidth: true
	visible: rows.count > 0

	Repeater {
		id: rows
		onItemAdded: (index, item) => item.width = Qt.binding(() => root.width)
	}
}
