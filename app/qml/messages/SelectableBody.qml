// The text of a message, selectable with the mouse, made by the message
// when the pointer first comes over it and laid over the plain text that
// it replaces: the same text, width, font and colour draw the same pixels.
import QtQuick
import SvIlo

TextEdit {
	// The message's plain text, which this one stands in for.
	required property Text plain

	objectName: "body"
	width: plain.width
	text: plain.text
	textFormat: TextEdit.PlainText
	readOnly: true
	selectByMouse: true
	wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
	font: plain.font
	color: plain.color
	selectedTextColor: Theme.selectionText
	selectionColor: Theme.selection
}
