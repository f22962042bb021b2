// The question before a new greeting takes the place of one that the slot
// already holds (a greeting, or the recorded name).
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

ConfirmDialog {
	id: dialog

	// The slot the draft goes to, and its name as the page writes it.
	property string slot: ""
	property string slotName: ""

	function openFor(s, name) {
		slot = s
		slotName = name
		open()
	}

	objectName: "replaceGreeting"
	preferredWidth: 420
	title: qsTranslate("VoicemailPage", "Replace “%1”?").arg(slotName)
	message: qsTranslate("VoicemailPage", "What callers hear there now is erased, and the new greeting takes its place.")
	onAccepted: Voicemail.saveDraft(slot)

	TextButton {
		objectName: "keepGreeting"
		text: qsTranslate("VoicemailPage", "Cancel")
		DialogButtonBox.buttonRole: Dialog.RejectRole
	}
	TextButton {
		objectName: "replaceGreetingOk"
		text: qsTranslate("VoicemailPage", "Replace")
		DialogButtonBox.buttonRole: Dialog.AcceptRole
	}
}
