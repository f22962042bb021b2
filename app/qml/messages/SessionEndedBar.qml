// Across the top of the messages page while the service has ended the
// user's Sulvan account session: the text messages are gone because the
// user was signed out, and the way back in. "Not now" leaves the user
// signed out (the page then shows what is left, or goes with the texts).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	readonly property alias signIn: signIn

	objectName: "sessionEnded"
	visible: Core.iamSessionEnded
	implicitHeight: visible ? column.implicitHeight + 2 * Theme.spacingRow : 0
	color: Theme.warningFill

	ColumnLayout {
		id: column
		anchors.fill: parent
		anchors.margins: Theme.spacingRow
		anchors.leftMargin: Theme.spacingWide
		spacing: Theme.spacingSmall

		RowLayout {
			Layout.fillWidth: true
			spacing: Theme.spacingLoose

			Icon {
				name: "lock"
				size: Theme.iconDefault
				color: Theme.textOnWarningFill
			}
			Text {
				objectName: "sessionEndedText"
				Layout.fillWidth: true
				text: Core.iamPending ? qsTr("Finish signing in in your browser…")
					: qsTr("You were signed out of your Sulvan account: its session ended. Sign in again to send and receive your text messages.")
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				font.pixelSize: Theme.fontBody
				color: Theme.textOnWarningFill
			}
			TextButton {
				id: signIn
				objectName: "sessionSignIn"
				text: Core.iamPending ? qsTr("Open again") : qsTr("Sign in")
				onClicked: Core.iamLogin()
			}
			TextButton {
				objectName: "sessionNotNow"
				text: qsTr("Not now")
				flat: true
				onClicked: Core.iamLogout()
			}
		}
		LinkFallback {
			Layout.fillWidth: true
			url: Core.signinLink
			textColor: Theme.textOnWarningFill
		}
	}
}
