// An item of a chooser's open list: the highlighted one (under the pointer
// or the arrow keys) filled with the selection colour, its texts in the
// selection's text colour. The style's own item drew the window palette's
// highlighted text (white) on its "light" colour (white in the light
// theme): the current item could not be read. The texts take textColor
// and secondaryColor. The box keeps the keys while its list is open:
// the highlighted item is the one a screen reader finds focused, so that
// it hears each item, by its text, as the arrow keys reach it; once the
// list is closed, no item of it is focused. The reader is told of each
// move of the highlight, and of the highlighted item as the list opens.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

ListEntry {
	id: choice

	required property int index
	// The chooser whose list this item is in.
	required property ComboBox box
	readonly property color textColor: highlighted ? Theme.selectionText : Theme.text
	readonly property color secondaryColor: highlighted ? Theme.selectionText : Theme.textSecondary
	// The item a screen reader finds focused.
	readonly property bool readerFocused: highlighted && box.popup.visible

	width: ListView.view ? ListView.view.width : implicitWidth
	highlighted: box.highlightedIndex === index
	hoverEnabled: box.hoverEnabled
	Accessible.name: text
	Accessible.focused: readerFocused
	onReaderFocusedChanged: if (readerFocused) ReaderFocus.tell(choice)
	Component.onCompleted: if (readerFocused) ReaderFocus.tell(choice)

	background: Rectangle {
		implicitHeight: Theme.controlHeight
		color: choice.highlighted ? Theme.selection : Theme.transparent
	}
}
