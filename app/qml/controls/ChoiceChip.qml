// A chip or a tab of a row of which one is chosen (a filter, a view):
// the accessibility tree reads it as a radio button, checked while chosen,
// whether a reader came before or after it was made (Qt's button puts its
// own role and state over any that the screen gives it). A click asks
// the host to choose it (clicked); its check follows chosen alone.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

RadioChoice {
	id: root

	property bool chosen: false

	checked: chosen
	autoExclusive: false
	padding: 0
	spacing: 0
	indicator: null
	Accessible.name: text
	onClicked: checked = Qt.binding(() => root.chosen)
}
