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
	padding: 20
	title: qsTr("Reactivate this phone?")
	onAccepted: Core.resetProvisioning()

	background: Rectangle {
		radius: 10
		color: Theme.surface
		border.color: Theme.divider
	}
	header: Text {
		text: dialog.title
		textFormat: Text.PlainText
		font.pixelSize: 16
		font.bold: true
		color: Theme.text
		leftPadding: 20
		rightPadding: 20
		topPadding: 20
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
