// The bar that offers, once per headset name, to let the program read a
// connected headset's call and mute buttons when the system keeps them
// closed. The answer is stored under "headset/asked/<name>".
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	// Set by the host: false hides the bar.
	property bool shown: true
	// "Not now" was pressed: hidden for the rest of the run.
	property bool dismissed: false
	// The headsets object, when this program has one.
	readonly property var headsets: typeof Headsets !== "undefined" ? Headsets : null
	readonly property string name: headsets ? headsets.name : ""
	readonly property string key: "headset/asked/" + name

	// The stored answer is read afresh at each change of the headsets.
	visible: shown && !dismissed && headsets !== null && headsets.state === "needs_access" && !Core.pref(key, false)
	implicitHeight: visible ? row.implicitHeight + 16 : 0
	color: Theme.accentSoft
	border.color: Theme.divider

	// The answers stand beside the question while it keeps 240 pixels,
	// under it in a narrower window, and wrap when even that is short.
	GridLayout {
		id: row
		readonly property real answersWidth: laterButton.implicitWidth + enableButton.implicitWidth + 12
		readonly property bool wide: width - answersWidth - 44 >= 240

		anchors.fill: parent
		anchors.leftMargin: 16
		anchors.rightMargin: 12
		anchors.topMargin: 8
		anchors.bottomMargin: 8
		columns: wide ? 3 : 2
		columnSpacing: 12
		rowSpacing: 8

		Icon {
			name: "headset"
			size: 20
			color: Theme.accentSoftText
		}
		Text {
			id: label
			objectName: "label"
			Layout.fillWidth: true
			text: qsTr("%1 has call and mute buttons: let Sulvan Ilo use them? The system asks for your password once.").arg(root.name)
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			font.pixelSize: 13
			color: Theme.accentSoftText
		}
		Flow {
			Layout.columnSpan: row.wide ? 1 : 2
			Layout.fillWidth: !row.wide
			Layout.preferredWidth: row.wide ? row.answersWidth : -1
			spacing: 12

			Button {
				id: laterButton
				objectName: "laterButton"
				flat: true
				text: qsTr("Not now")
				onClicked: {
					Core.setPref(root.key, true)
					root.dismissed = true
				}
			}
			PrimaryButton {
				id: enableButton
				objectName: "enableButton"
				text: qsTr("Enable the buttons")
				onClicked: {
					Core.setPref(root.key, true)
					root.headsets.enableButtons()
				}
			}
		}
	}

	ProbeTimer {
		tag: "headset-buttons"
		active: root.visible
		report: () => ({ text: label.text, enable: Probe.centreOf(enableButton),
				  later: Probe.centreOf(laterButton) })
	}
}
