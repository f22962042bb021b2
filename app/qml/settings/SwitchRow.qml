// A settings row over one boolean setting: the switch is on only when the
// stored value is the boolean true; a toggle writes the new state.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

SettingRow {
	id: root

	property string key: ""
	property var fallback: false
	property string switchName: ""
	readonly property alias control: toggle

	locked: (Core.settings, Core.settingLocked(key))

	Switch {
		id: toggle
		objectName: root.switchName
		enabled: !root.locked
		checked: (Core.settings, Core.setting(root.key, root.fallback) === true)
		Accessible.name: root.label
		onToggled: Core.setSetting(root.key, checked)
		FocusRing {}
	}
}
