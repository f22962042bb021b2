// A text field of several lines (a note, a description, a message) on the
// input ground, its border marking the focus. Tab and Shift+Tab move the
// focus on and back as from every other field, rather than write a tab
// into the text: the controls after the field stay in reach of the keys.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

TextArea {
	id: root

	// The next item of the Tab chain, forward or back, takes the focus.
	function moveFocus(forward) {
		const next = nextItemInFocusChain(forward)
		if (next && next !== root)
			next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
	}

	textFormat: TextEdit.PlainText
	// What the field asks for names it, unless its user names it.
	Accessible.name: placeholderText
	color: Theme.inputText
	placeholderTextColor: Theme.inputPlaceholder
	selectionColor: Theme.selection
	selectedTextColor: Theme.selectionText
	Keys.onTabPressed: (event) => moveFocus(!(event.modifiers & Qt.ShiftModifier))
	Keys.onBacktabPressed: moveFocus(false)

	background: Rectangle {
		radius: Theme.radiusChip
		color: Theme.inputBg
		border.color: root.activeFocus ? Theme.inputBorderFocus : Theme.inputBorder
	}
}
