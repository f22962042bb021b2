// The bar that offers an audio device just plugged in: use it for calls,
// or move the call in progress to it, now or always for that device. The
// bridge decides what is offered and acts on the answer.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

AnswerBar {
	id: root

	// Set by the host: false hides the bar without forgetting the offer.
	property bool shown: true
	// The device of the last offer, as the bridge gave it.
	property var dev: ({})
	readonly property bool inCall: Core.calls.count > 0

	visible: shown && dev.device !== undefined
	text: (inCall ? qsTr("%1 plugged in: move the call to it?")
		      : qsTr("%1 plugged in: use it for calls?")).arg(dev.description || "")

	Connections {
		target: Core
		function onAudioDeviceOffered(d) {
			root.dev = d
			always.checked = false
		}
	}

	TickBox {
		id: always
		objectName: "always"
		text: qsTr("Always for this one")
		FocusRing {}
	}
	TextButton {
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

	ProbeTimer {
		tag: "device-banner"
		active: root.visible
		report: () => ({ text: root.text, device: root.dev.device,
				  use: Probe.centreOf(useButton), skip: Probe.centreOf(skipButton),
				  always: Probe.centreOf(always) })
	}
}
