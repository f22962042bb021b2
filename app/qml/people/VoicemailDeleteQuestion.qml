// The question a voicemail message's row asks before it deletes the
// message, in place of the row's buttons: No puts them back, Yes deletes.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: question

	// The message's row (VoicemailMessageRow), whose question this is.
	required property var row
	readonly property alias yesButton: yes

	spacing: Theme.spacingLoose

	Text {
		objectName: "confirmText"
		text: qsTranslate("VoicemailPage", "Delete this message?")
		textFormat: Text.PlainText
		color: Theme.text
	}
	TextButton {
		objectName: "noButton"
		text: qsTranslate("VoicemailPage", "No")
		onClicked: question.row.confirming = false
	}
	PressButton {
		id: yes
		objectName: "yesButton"
		text: qsTranslate("VoicemailPage", "Yes, delete")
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
		// The question goes last: it takes this button with it.
		onClicked: {
			Voicemail.remove(question.row.msgId)
			question.row.confirming = false
		}
	}
}
