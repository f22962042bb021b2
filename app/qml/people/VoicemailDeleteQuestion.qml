// The question a voicemail message's row asks before it deletes the
// message, in place of the row's buttons: No (or Escape) puts them back,
// Yes deletes. Asked from the keys, the keys go to No, and back to the
// list once it is answered. A screen reader hears the question with each
// answer.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: question

	// The message's row (VoicemailMessageRow), whose question this is.
	required property var row
	readonly property alias yesButton: yes
	readonly property alias noButton: no

	spacing: Theme.spacingLoose

	// Read where it shows, and with each answer: the keys land on No.
	ReadText {
		id: asked
		objectName: "confirmText"
		text: qsTranslate("VoicemailPage", "Delete this message?")
		color: Theme.text
	}
	TextButton {
		id: no
		objectName: "noButton"
		text: qsTranslate("VoicemailPage", "No")
		Accessible.description: asked.text
		onClicked: question.row.answered()
		Keys.onEscapePressed: question.row.answered()
	}
	PressButton {
		id: yes
		objectName: "yesButton"
		text: qsTranslate("VoicemailPage", "Yes, delete")
		Accessible.description: asked.text
		contentItem: Text {
			text: yes.text
			textFormat: Text.PlainText
			color: Theme.textOnFill
			horizontalAlignment: Text.AlignHCenter
			verticalAlignment: Text.AlignVCenter
		}
		background: Rectangle {
			implicitWidth: 90
			implicitHeight: 36
			radius: Theme.radiusControl
			color: Theme.dangerFill

			FocusRing {
				shown: yes.visualFocus
			}
		}
		Keys.onEscapePressed: question.row.answered()
		// The question goes last: it takes this button with it.
		onClicked: {
			Voicemail.remove(question.row.msgId)
			question.row.answered()
		}
	}
}
