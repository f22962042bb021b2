// A switch for one boolean setting that the administrator may make read-
// only or hide: shown unless hidden, enabled while editable, on when the
// entry's value is true (a non-zero number or a non-empty text counts as
// on), off without an entry.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

SettingRow {
	id: root

	property string key: ""
	readonly property var entry: Core.settings[key]
	readonly property bool editable: entry === undefined || entry.edit === true
	readonly property alias control: toggle

	visible: !(entry !== undefined && entry.hide === true)
	locked: !editable

	Switch {
		id: toggle
		enabled: root.editable
		checked: (Core.settings, root.entry !== undefined && !!root.entry.v)
		Accessible.name: root.label
		onToggled: Core.setSetting(root.key, checked)
		FocusRing {}
	}
}
