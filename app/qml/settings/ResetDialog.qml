// "Reactivate this phone?": Yes makes the computer forget its
// configuration and show a new activation code.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

PageDialog {
	id: dialog

	objectName: "resetDialog"
	preferredWidth: 400
	padding: Theme.spacingPage
	title: qsTr("Reactivate this phone?")
	onAccepted: Core.resetProvisioning()

	contentItem: Text {
		width: 360
		text: qsTr("This phone forgets its configuration and shows a new activation code.")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: Theme.text
	}
	footer: DialogButtonBox {
		background: null

		TextButton {
			objectName: "cancel"
			text: qsTr("Cancel")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
		PrimaryButton {
			objectName: "yes"
			text: qsTr("Yes")
			DialogButtonBox.buttonRole: Dialog.AcceptRole
		}
	}
}
