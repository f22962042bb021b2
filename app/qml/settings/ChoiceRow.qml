// A settings row over one choice: a combo box of {value, label} items whose
// current item follows the stored value of its key (the first item when
// none matches). A pick writes the item's value; after a refused write
// the stored item shows again, since every binding here follows
// Core.settings.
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
	// The value the row shows; by default the stored one.
	property var value: (Core.settings, Core.setting(key, fallback))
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

	locked: (Core.settings, Core.settingLocked(key))

	ChoiceBox {
		id: combo
		Layout.preferredWidth: root.boxWidth
		enabled: !root.locked
		model: root.items
		textRole: "label"
		valueRole: "value"
		// Read through Core.settings so that a refused pick goes back to the
		// stored item at the next report, even when the value didn't change;
		// through the model, which a change of language replaces.
		currentIndex: (Core.settings, combo.model, root.indexOf(root.value))
		Accessible.name: root.label
		onActivated: (i) => root.pick(root.items[i].value)
	}
}
