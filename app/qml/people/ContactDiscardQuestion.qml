// The question Escape asks before the contact editor drops what was typed
// in it: "Keep editing" (or Escape again, or a press outside) goes back to
// the form as it was, "Discard" closes the form unsaved.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

ConfirmDialog {
	objectName: "confirmDiscardContact"
	preferredWidth: 420
	title: qsTr("Discard your changes?")
	message: qsTr("What you typed in this contact is not saved.")

	TextButton {
		objectName: "keepEditingContact"
		text: qsTr("Keep editing")
		DialogButtonBox.buttonRole: Dialog.RejectRole
	}
	TextButton {
		objectName: "discardContact"
		text: qsTr("Discard")
		DialogButtonBox.buttonRole: Dialog.AcceptRole
	}
}
