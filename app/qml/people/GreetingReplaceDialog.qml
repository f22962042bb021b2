// The question before a new greeting takes the place of one that the slot
// already holds (a greeting, or the recorded name).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import SvIlo

Dialog {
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
	parent: T.Overlay.overlay
	anchors.centerIn: parent
	// The width the dialog is given, which its text reads.
	readonly property real givenWidth: parent ? Math.min(parent.width - 40, 420) : 420
	width: givenWidth
	modal: true
	focus: true
	closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
	title: qsTranslate("VoicemailPage", "Replace “%1”?").arg(slotName)
	onAccepted: Voicemail.saveDraft(slot)

	Text {
		width: Math.max(0, dialog.givenWidth - dialog.leftPadding - dialog.rightPadding)
		text: qsTranslate("VoicemailPage", "What callers hear there now is erased, and the new greeting takes its place.")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: Theme.text
	}

	footer: DialogButtonBox {
		Button {
			objectName: "keepGreeting"
			text: qsTranslate("VoicemailPage", "Cancel")
			DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
		}
		Button {
			objectName: "replaceGreetingOk"
			text: qsTranslate("VoicemailPage", "Replace")
			DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
		}
	}
}
