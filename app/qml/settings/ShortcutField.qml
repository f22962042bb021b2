// One keyboard-shortcut setting: the stored keys, recorded anew by a click
// and a key press that holds Ctrl, Alt or Meta (Escape cancels), or turned
// off. The text written is the toolkit's key sequence, such as
// "Ctrl+Alt+A", which the main window's shortcuts read back.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: root

	property string key: ""
	property string fallback: ""
	property string label: ""
	readonly property SettingValue stored: Core.settingValue(key)
	readonly property string value: String(stored.value ?? fallback)
	readonly property bool locked: stored.locked
	property bool recording: false
	readonly property alias button: keysButton

	// The key's name in a sequence; empty for a key that has none.
	function name(event) {
		if (event.key >= Qt.Key_F1 && event.key <= Qt.Key_F24)
			return "F" + (event.key - Qt.Key_F1 + 1)
		if ((event.key >= Qt.Key_A && event.key <= Qt.Key_Z) || (event.key >= Qt.Key_0 && event.key <= Qt.Key_9))
			return String.fromCharCode(event.key)
		return ""
	}
	// The modifiers held, in the toolkit's order, then the key's name;
	// empty when it can't be a shortcut.
	function sequence(event) {
		const key = name(event)
		const m = event.modifiers
		if (key === "" || !(m & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
			return ""
		const parts = []
		if (m & Qt.ControlModifier)
			parts.push("Ctrl")
		if (m & Qt.AltModifier)
			parts.push("Alt")
		if (m & Qt.ShiftModifier)
			parts.push("Shift")
		if (m & Qt.MetaModifier)
			parts.push("Meta")
		parts.push(key)
		return parts.join("+")
	}

	Layout.fillWidth: true
	spacing: Theme.spacingNormal

	ColumnLayout {
		spacing: Theme.spacingHair

		Text {
			text: root.label
			textFormat: Text.PlainText
			color: Theme.text
		}
		LockLabel {
			objectName: "lockLabel"
			visible: root.locked
		}
	}
	Item {
		Layout.fillWidth: true
	}
	TextButton {
		id: keysButton
		objectName: "keysButton"
		Layout.preferredWidth: 180
		enabled: !root.locked
		text: root.recording ? qsTr("Press the keys…") : root.value !== "" ? root.value : qsTr("None")
		// Named by what it sets, read with what it draws: the keys,
		// "None", or the call to press them.
		Accessible.name: root.label
		Accessible.description: keysButton.text
		onClicked: {
			root.recording = true
			forceActiveFocus()
		}
		onActiveFocusChanged: if (!activeFocus) root.recording = false
		Keys.onPressed: (event) => {
			if (!root.recording)
				return
			event.accepted = true
			if (event.key === Qt.Key_Escape) {
				root.recording = false
				return
			}
			const keys = root.sequence(event)
			if (keys === "")
				return
			root.recording = false
			Core.setSetting(root.key, keys)
		}
		// Tab and Backtab would move the focus before a key press is seen.
		Keys.onShortcutOverride: (event) => event.accepted = root.recording
	}
	TextButton {
		objectName: "turnOff"
		flat: true
		visible: !root.locked && root.value !== ""
		text: qsTr("Turn off")
		// Which key's, in its name: the answer's and the decline's have
		// one each.
		Accessible.name: Theme.spoken([text, root.label])
		onClicked: Core.setSetting(root.key, "")
	}
}
