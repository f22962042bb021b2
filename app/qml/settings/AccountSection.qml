// The Sulvan account section: the user's own account with the service,
// whose sign-in brings the text messages of the user's numbers.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	readonly property alias button: accountButton

	function boxes() {
		const parts = []
		for (const box of Core.smsBoxes) {
			const number = Core.prettyNumber(box.did)
			parts.push(box.label ? number + " (" + box.label + ")" : number)
		}
		return parts.join(", ")
	}

	objectName: "accountSection"
	title: qsTr("Sulvan account")
	visible: Core.iamKnown

	RowLayout {
		Layout.fillWidth: true
		spacing: Theme.spacingNormal

		ReadText {
			objectName: "accountText"
			Layout.fillWidth: true
			text: Core.iamSignedIn ? qsTr("Signed in as %1").arg(Core.iamEmail)
				: Core.iamPending ? qsTr("Finish signing in in your browser…")
				: Core.iamSessionEnded ? qsTr("You were signed out: your Sulvan account session ended. Sign in again to send and receive text messages (SMS) from your numbers.")
				: qsTr("Sign in with your Sulvan account to send and receive text messages (SMS) from your numbers.")
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			color: Theme.text
		}
		TextButton {
			id: accountButton
			objectName: "accountButton"
			text: Core.iamSignedIn ? qsTr("Sign out") : Core.iamPending ? qsTr("Open again") : qsTr("Sign in")
			onClicked: Core.iamSignedIn ? Core.iamLogout() : Core.iamLogin()
		}
	}
	LinkFallback {
		Layout.fillWidth: true
		url: Core.iamSignedIn ? "" : Core.signinLink
		textColor: Theme.warning
	}
	ReadText {
		objectName: "smsNumbers"
		Layout.fillWidth: true
		visible: Core.iamSignedIn
		text: Core.smsBoxes.length === 0 ? qsTr("No number for text messages on this account.")
			: qsTr("Text messages from: %1").arg(root.boxes())
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
}
