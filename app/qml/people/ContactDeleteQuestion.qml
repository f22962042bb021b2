// The question before a contact of the user's own book is deleted, which
// can't be undone: the contact's name in the question, "Delete" to go
// ahead, "Cancel" (or Escape, or a press outside) to keep it.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

ConfirmDialog {
	id: dialog

	property string contactId: ""
	property string name: ""
	readonly property alias okButton: ok

	function openFor(id, contactName) {
		contactId = id
		name = contactName
		open()
	}

	objectName: "confirmDeleteContact"
	preferredWidth: 420
	title: name !== "" ? qsTr("Delete “%1”?").arg(name) : qsTr("Delete this contact?")
	message: qsTr("The contact and its numbers are removed from your contacts.")
	onAccepted: Core.deleteContact(contactId)

	TextButton {
		objectName: "cancelDeleteContact"
		text: qsTr("Cancel")
		DialogButtonBox.buttonRole: Dialog.RejectRole
	}
	DangerButton {
		id: ok
		objectName: "confirmDeleteContactOk"
		text: qsTr("Delete")
		DialogButtonBox.buttonRole: Dialog.AcceptRole
	}
}
