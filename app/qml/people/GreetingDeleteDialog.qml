// The question before the active greeting is deleted: callers would hear
// another one from then on, which it names (the greeting active before
// it, or the default greeting). Other greetings are deleted at once.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

ConfirmDialog {
	id: dialog

	// The greeting's slot and its name as the page writes it, and what
	// callers hear once it is gone.
	property string slot: ""
	property string slotName: ""
	property string nextName: ""

	function openFor(s, name, next) {
		slot = s
		slotName = name
		nextName = next
		open()
	}

	objectName: "deleteGreeting"
	preferredWidth: 420
	title: qsTranslate("VoicemailPage", "Delete “%1”?").arg(slotName)
	message: nextName !== ""
		 ? qsTranslate("VoicemailPage", "Callers hear it now. Once it is deleted, they hear “%1” again.").arg(nextName)
		 : qsTranslate("VoicemailPage", "Callers hear it now. Once it is deleted, they hear the default greeting.")
	onAccepted: Voicemail.deleteGreeting(slot)

	TextButton {
		objectName: "keepActiveGreeting"
		text: qsTranslate("VoicemailPage", "Cancel")
		DialogButtonBox.buttonRole: Dialog.RejectRole
	}
	TextButton {
		objectName: "deleteGreetingOk"
		text: qsTranslate("VoicemailPage", "Delete")
		DialogButtonBox.buttonRole: Dialog.AcceptRole
	}
}
