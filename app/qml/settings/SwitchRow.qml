// A settings row over one boolean setting, which the administrator may
// hide or make read-only: shown unless hidden (and while its section offers
// it: `available`), enabled unless locked, on only when the value in force
// is the boolean true (the fallback while the setting has no value); a
// toggle writes the new state.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

SettingRow {
	id: root

	property string key: ""
	property var fallback: false
	property string switchName: ""
	// The section's own condition for offering the row.
	property bool available: true
	readonly property SettingValue stored: Core.settingValue(key)
	readonly property alias control: toggle

	visible: available && !stored.hidden
	locked: stored.locked

	ToggleSwitch {
		id: toggle
		objectName: root.switchName
		enabled: !root.locked
		checked: (root.stored.value ?? root.fallback) === true
		Accessible.name: root.label
		onToggled: Core.setSetting(root.key, checked)
	}
}
