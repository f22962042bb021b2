// The bar that offers an audio device just plugged in: use it for calls,
// or move the call in progress to it, now or always for that device. The
// bridge decides what is offered and acts on the answer.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	// Set by the host: false hides the bar without forgetting the offer.
	property bool shown: true
	// The device of the last offer, as the bridge gave it.
	property var dev: ({})
	readonly property bool inCall: Core.calls.count > 0

	visible: shown && dev.device !== undefined
	implicitHeight: visible ? row.implicitHeight + 16 : 0
	color: Theme.accentSoft
	border.color: Theme.divider

	Connections {
		target: Core
		function onAudioDeviceOffered(d) {
			root.dev = d
			always.checked = false
		}
	}

	// The answers stand beside the question while it keeps 240 pixels,
	// under it in a narrower window, and wrap when even that is short.
	GridLayout {
		id: row
		readonly property real answersWidth: always.implicitWidth + skipButton.implicitWidth + useButton.implicitWidth + 24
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
			text: (root.inCall ? qsTr("%1 plugged in: move the call to it?")
					   : qsTr("%1 plugged in: use it for calls?")).arg(root.dev.description || "")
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

			CheckBox {
				id: always
				objectName: "always"
				text: qsTr("Always for this one")
			}
			Button {
				id: skipButton
				objectName: "skipButton"
				flat: true
				text: qsTr("Not now")
				onClicked: Core.skipAudioDevice(root.dev, always.checked)
			}
			PrimaryButton {
				id: useButton
				objectName: "useButton"
				text: root.inCall ? qsTr("Move the call") : qsTr("Use it")
				onClicked: Core.useAudioDevice(root.dev, always.checked)
			}
		}
	}

	ProbeTimer {
		tag: "device-banner"
		active: root.visible
		report: () => ({ text: label.text, device: root.dev.device,
				  use: Probe.centreOf(useButton), skip: Probe.centreOf(skipButton),
				  always: Probe.centreOf(always) })
	}
}
