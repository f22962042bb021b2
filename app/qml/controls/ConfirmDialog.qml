// A question before an action that cannot be undone: the question as the
// dialog's title, what the action does under it ("message"), and the
// buttons the dialog is given, on the card's ground. Accepting it (the
// button in the accept role) is going ahead.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

PageDialog {
	id: dialog

	property string message: ""
	default property alias buttons: box.contentData

	// The text reads the width the dialog is given, which ends the loop
	// between a wrapped text's height and the dialog's.
	contentItem: Item {
		implicitHeight: childrenRect.height

		Text {
			width: Math.max(0, dialog.givenWidth - dialog.leftPadding - dialog.rightPadding)
			text: dialog.message
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			color: Theme.text
		}
	}
	footer: DialogButtonBox {
		id: box
		background: null
	}
}
