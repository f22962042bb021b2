// The Calls section's rows for the ringtone, the call-ended tone, the call
// memos, the spam clip, the keypad tones and the conferences.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: root

	readonly property bool memoAllowed: Core.settingValue("calls.memo_allowed").value === true

	Layout.fillWidth: true
	spacing: Theme.spacingRow

	SettingRow {
		id: ringRow
		label: qsTr("Ringtone")
		locked: Core.settingValue("audio.ring").locked
		lockShown: false

		ToggleSwitch {
			objectName: "ringtoneSwitch"
			enabled: !ringRow.locked
			checked: Core.ringtoneEnabled
			Accessible.name: qsTr("Ringtone")
			onToggled: Core.ringtoneEnabled = checked
		}
	}
	SwitchRow {
		label: qsTr("Call-ended tone")
		hint: qsTr("A soft tone when the other person hangs up or the line drops")
		key: "audio.end_tone"
		fallback: true
		switchName: "endToneSwitch"
	}
	SwitchRow {
		available: root.memoAllowed
		label: qsTr("Record the first 15 seconds of calls with numbers not in your contacts")
		hint: qsTr("To remember who it was: kept on this computer only, until you delete it. Both voices are recorded; your company must tell callers.")
		key: "calls.memo_record"
		switchName: "memoRecordSwitch"
	}
	SwitchRow {
		label: qsTr("Ask « Who was this? » after a call with a number not in your contacts")
		key: "calls.memo_ask"
		fallback: true
		switchName: "memoAskSwitch"
	}
	SwitchRow {
		available: root.memoAllowed
		label: qsTr("Send the clip with a spam report, without asking")
		key: "calls.spam_send_clip"
		switchName: "spamClipSwitch"
	}
	ChoiceRow {
		label: qsTr("Keypad tones")
		key: "ui.keypad_tones"
		fallback: "soft"
		boxWidth: 280
		box.objectName: "keypadTonesPick"
		items: [
			{ value: "off", label: qsTr("Off") },
			{ value: "soft", label: qsTr("Soft") },
			{ value: "medium", label: qsTr("Medium") },
			{ value: "loud", label: qsTr("Loud") }
		]
		// Writes the level, then plays the key 5 at it ("off" plays
		// nothing).
		pick: (v) => {
			Core.setSetting("ui.keypad_tones", v)
			Core.keyTone("5", v)
		}
	}
	ChoiceRow {
		label: qsTr("Conferences")
		key: "calls.conference"
		fallback: "local"
		boxWidth: 280
		box.objectName: "conferencePick"
		items: [
			{ value: "local", label: qsTr("Mixed on this computer") },
			{ value: "server", label: qsTr("On the server") }
		]
	}
}
