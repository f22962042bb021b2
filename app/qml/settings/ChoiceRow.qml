// A settings row over one choice: a combo box of {value, label} items whose
// current item follows the stored value of its key (the first item when
// none matches). A pick writes the item's value; after a refused write
// the stored item shows again, since the current item follows the key's
// stored setting.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

SettingRow {
	id: root

	property string key: ""
	property var fallback: ""
	property var items: []
	property int boxWidth: 240
	readonly property SettingValue stored: Core.settingValue(key)
	// The value the row shows; by default the stored one.
	property var value: stored.value ?? fallback
	readonly property alias box: combo
	// What a pick does with the item's value: by default it writes the
	// setting.
	property var pick: (v) => Core.setSetting(key, v)

	function indexOf(v) {
		for (let i = 0; i < items.length; ++i)
			if (items[i].value === v)
				return i
		return 0
	}

	locked: stored.locked

	ChoiceBox {
		id: combo
		Layout.preferredWidth: root.boxWidth
		enabled: !root.locked
		model: root.items
		textRole: "label"
		valueRole: "value"
		// Follows the value, which every report of the stored setting
		// writes again, so that a refused pick goes back to the stored item
		// even when the value didn't change; and the model, which a change
		// of language replaces.
		currentIndex: (combo.model, root.indexOf(root.value))
		Accessible.name: root.label
		onActivated: (i) => root.pick(root.items[i].value)
	}
}
