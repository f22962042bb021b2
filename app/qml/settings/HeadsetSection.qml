// The Headset section: the call buttons of the telephony headsets found,
// switched on or off, and each headset's state.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	// The headsets object, when the host has one: a context property,
	// which qmllint cannot see.
	readonly property var headsets: typeof Headsets !== "undefined" ? Headsets : null // qmllint disable unqualified
	readonly property var devices: headsets ? headsets.devices : []

	function stateText(state) {
		if (state === "ready")
			return qsTr("Buttons ready")
		if (state === "no_access")
			return qsTr("The system doesn't let the app read the buttons yet")
		return qsTr("Unavailable")
	}

	objectName: "headsetSection"
	title: qsTr("Headset")
	visible: devices.length > 0

	RowLayout {
		Layout.fillWidth: true
		spacing: Theme.spacingNormal

		Text {
			Layout.fillWidth: true
			text: qsTr("Answer, hang up and mute with the headset buttons")
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			color: Theme.text
		}
		ToggleSwitch {
			objectName: "headsetButtonsSwitch"
			checked: root.headsets ? root.headsets.enabled : false
			Accessible.name: qsTr("Answer, hang up and mute with the headset buttons")
			onToggled: root.headsets.enabled = checked
		}
	}
	ModelRows {
		model: root.devices
		spacing: Theme.spacingRow
		RowLayout {
			id: headsetRow
			required property var modelData
			spacing: Theme.spacingRow

			Rectangle {
				// Sized as the Lines section's dots: see LineStateRow.
				implicitWidth: 10
				implicitHeight: 10
				radius: 5
				color: headsetRow.modelData.state === "ready" ? Theme.success
					: headsetRow.modelData.state === "no_access" ? Theme.warning : Theme.danger
			}
			ReadText {
				objectName: "headsetText"
				Layout.fillWidth: true
				text: headsetRow.modelData.name + "  ·  " + root.stateText(headsetRow.modelData.state)
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				color: Theme.text
			}
		}
	}
	TextButton {
		objectName: "enableHeadsetButtons"
		readonly property string st: root.headsets ? root.headsets.state : ""
		visible: st === "needs_access" || st === "installing"
		enabled: st === "needs_access"
		text: qsTr("Enable the headset buttons")
		onClicked: root.headsets.enableButtons()
	}
}
