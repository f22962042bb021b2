// A SIP account typed by hand, for developers: the third view of the
// setup screen. The typed values live only in the fields.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

GridLayout {
	id: root

	signal closed()

	function save() {
		let proxy = mProxy.text
		if (proxy !== "" && proxy.indexOf("transport=") < 0)
			proxy += ";transport=" + mTransport.currentText
		Core.saveManualAccount({
			username: mUser.text,
			domain: mDomain.text,
			auth_user: mAuth.text,
			password: mPass.text,
			proxy: proxy,
			transport: mTransport.currentText,
			display_name: mName.text
		})
		root.closed()
	}

	objectName: "manualForm"
	columns: 2
	columnSpacing: 12
	rowSpacing: 8

	// A field's label, read before it and naming it for a screen reader.
	component Label: Text {
		id: label

		property Item field: null

		textFormat: Text.PlainText
		color: Theme.textSecondary
		Accessible.role: Accessible.StaticText
		Accessible.name: text

		Binding {
			target: label.field
			property: "Accessible.name"
			value: label.text
		}
	}

	Label { text: qsTr("User"); field: mUser }
	TextField { id: mUser; objectName: "mUser"; Layout.fillWidth: true; placeholderText: "610" }
	Label { text: qsTr("Domain"); field: mDomain }
	TextField { id: mDomain; objectName: "mDomain"; Layout.fillWidth: true; placeholderText: qsTr("pbx.sulvan.com") }
	Label { text: qsTr("Authentication ID"); field: mAuth }
	TextField { id: mAuth; objectName: "mAuth"; Layout.fillWidth: true; placeholderText: qsTr("optional") }
	Label { text: qsTr("Password"); field: mPass }
	TextField {
		id: mPass
		objectName: "mPass"
		Layout.fillWidth: true
		echoMode: TextInput.Password
		// Qt's tree names no object that carries the password mark, and
		// Qt puts the mark on whenever a reader comes: it is taken off
		// again, so that the label names the field. The field still reads
		// as a password field, and what it holds only as its masked echo:
		// its object in the tree is made for its echo mode, not the mark
		// (maskedpasswordfield.h).
		Accessible.onPasswordEditChanged: if (mPass.Accessible.passwordEdit) mPass.Accessible.passwordEdit = false
	}
	Label { text: qsTr("Proxy"); field: mProxy }
	TextField { id: mProxy; objectName: "mProxy"; Layout.fillWidth: true; placeholderText: qsTr("optional, e.g. sip:pbx.sulvan.com") }
	Label { id: transportLabel; text: qsTr("Transport") }
	ChoiceBox { id: mTransport; objectName: "mTransport"; label: transportLabel.text; model: ["tcp", "udp", "tls"] }
	Label { text: qsTr("Display name"); field: mName }
	TextField { id: mName; objectName: "mName"; Layout.fillWidth: true }

	RowLayout {
		Layout.columnSpan: 2
		Layout.alignment: Qt.AlignRight
		spacing: Theme.spacingNormal

		TextButton {
			objectName: "manualBack"
			flat: true
			text: qsTr("Back")
			onClicked: root.closed()
		}
		PrimaryButton {
			objectName: "manualSave"
			enabled: mUser.text.length > 0 && mDomain.text.length > 0
			text: qsTr("Save")
			onClicked: root.save()
		}
	}
}
