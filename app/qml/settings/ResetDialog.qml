// "Reactivate this phone?": Yes makes the computer forget its
// configuration and show a new activation code.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Dialog {
	id: dialog

	objectName: "resetDialog"
	anchors.centerIn: parent
	modal: true
	padding: Theme.spacingPage
	title: qsTr("Reactivate this phone?")
	onAccepted: Core.resetProvisioning()

	background: Rectangle {
		radius: Theme.radius
		color: Theme.surface
		border.color: Theme.divider
	}
	header: Text {
		text: dialog.title
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontDialogTitle
		font.bold: true
		color: Theme.text
		leftPadding: Theme.spacingPage
		rightPadding: Theme.spacingPage
		topPadding: Theme.spacingPage
	}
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
			DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
		}
		PrimaryButton {
			objectName: "yes"
			text: qsTr("Yes")
			DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
		}
	}
}
