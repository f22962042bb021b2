// The edit and delete buttons beside one of the user's own chat messages,
// made by the message when first shown. A click leaves the keyboard where
// it was: the message it deleted would otherwise keep the thread's focus
// mark.
import QtQuick
import SvIlo

Row {
	id: actions

	// The message (MessageRow) whose actions these are.
	required property var row

	IconButton {
		objectName: "editButton"
		iconName: "edit"
		focusPolicy: Qt.TabFocus
		diameter: 28
		fill: Theme.transparent
		tint: Theme.textSecondary
		Accessible.name: qsTranslate("MessageRow", "Edit message")
		onClicked: actions.row.editRequested(actions.row.rowId, actions.row.body)
	}
	IconButton {
		objectName: "deleteButton"
		iconName: "trash"
		focusPolicy: Qt.TabFocus
		diameter: 28
		fill: Theme.transparent
		tint: Theme.textSecondary
		Accessible.name: qsTranslate("MessageRow", "Delete message")
		onClicked: Core.deleteChat(actions.row.rowId)
	}
}
