// The Audio section: the microphone, speaker and ring devices, what a
// plugged-in headset does, the microphone's noise reduction and level,
// and the audio set-up assistant.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	readonly property alias micRow: micRow
	readonly property alias speakerRow: speakerRow
	readonly property alias ringRow: ringRow
	readonly property alias audioSetupButton: audioSetupButton
	// The sound system's devices: sources and players.
	readonly property var audioDevices: Core.audioDevices

	title: qsTr("Audio")

	DeviceRow {
		id: micRow
		objectName: "micRow"
		kind: "source"
		label: qsTr("Microphone")
		devices: root.audioDevices.sources || []
	}
	DeviceRow {
		id: speakerRow
		objectName: "speakerRow"
		kind: "player"
		label: qsTr("Speaker")
		devices: root.audioDevices.players || []
	}
	DeviceRow {
		id: ringRow
		objectName: "ringRow"
		kind: "alert"
		label: qsTr("Ring on")
		devices: root.audioDevices.players || []
	}
	ChoiceRow {
		label: qsTr("When a headset is plugged in")
		key: "audio.new_device"
		fallback: "ask"
		box.objectName: "newDevicePick"
		items: [
			{ value: "ask", label: qsTr("Ask") },
			{ value: "use", label: qsTr("Use it right away") },
			{ value: "ignore", label: qsTr("Do nothing") }
		]
	}
	TextButton {
		objectName: "forgetDevices"
		flat: true
		text: qsTr("Forget my answers for headsets")
		onClicked: Core.forgetAudioDevices()
	}
	ChoiceRow {
		label: qsTr("Background noise reduction")
		hint: qsTr("Strong on a speakerphone in a noisy room")
		key: "audio.noise_reduction"
		fallback: "auto"
		box.objectName: "noisePick"
		items: [
			{ value: "auto", label: qsTr("Automatic (stronger without a headset)") },
			{ value: "off", label: qsTr("Off", "noise reduction") },
			{ value: "normal", label: qsTr("Normal") },
			{ value: "strong", label: qsTr("Strong") },
			{ value: "max", label: qsTr("Maximum") }
		]
	}
	SwitchRow {
		label: qsTr("Automatic microphone level")
		hint: qsTr("Your voice at the same level, near or far from the microphone")
		key: "audio.auto_gain"
		fallback: true
		switchName: "autoGainSwitch"
	}
	RowLayout {
		spacing: Theme.spacingRow

		PrimaryButton {
			id: audioSetupButton
			objectName: "audioSetupButton"
			text: qsTr("Audio setup assistant")
			onClicked: AudioSetup.start()
		}
		TextButton {
			objectName: "refreshDevices"
			text: qsTr("Refresh list")
			onClicked: Core.refreshAudioDevices()
		}
	}
}
