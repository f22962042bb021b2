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

	component Label: Text {
		textFormat: Text.PlainText
		color: Theme.textSecondary
	}

	Label { text: qsTr("User") }
	TextField { id: mUser; objectName: "mUser"; Layout.fillWidth: true; placeholderText: "610" }
	Label { text: qsTr("Domain") }
	TextField { id: mDomain; objectName: "mDomain"; Layout.fillWidth: true; placeholderText: qsTr("pbx.sulvan.com") }
	Label { text: qsTr("Authentication ID") }
	TextField { id: mAuth; objectName: "mAuth"; Layout.fillWidth: true; placeholderText: qsTr("optional") }
	Label { text: qsTr("Password") }
	TextField { id: mPass; objectName: "mPass"; Layout.fillWidth: true; echoMode: TextInput.Password }
	Label { text: qsTr("Proxy") }
	TextField { id: mProxy; objectName: "mProxy"; Layout.fillWidth: true; placeholderText: qsTr("optional, e.g. sip:pbx.sulvan.com") }
	Label { text: qsTr("Transport") }
	ChoiceBox { id: mTransport; objectName: "mTransport"; model: ["tcp", "udp", "tls"] }
	Label { text: qsTr("Display name") }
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
