// A settings row over one choice: a combo box of {value, label} items whose
// current item follows the stored value of its key (the first item when
// none matches), at least boxWidth wide and wide enough for its longest
// item where the row has the room. A pick writes the item's value; after
// a refused write the stored item shows again, since the current item
// follows the key's stored setting.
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

	FontMetrics {
		id: metrics
		font: combo.font
	}
	ChoiceBox {
		id: combo
		readonly property Text shown: contentItem as Text
		// The width that shows the longest item whole.
		readonly property real widest: root.items.reduce((w, item) => Math.max(w, metrics.advanceWidth(item.label)), 0)
			+ leftPadding + rightPadding + (shown ? shown.leftPadding + shown.rightPadding : 0)
		// As wide as its longest item, so that no item is cut, up to the
		// width that the row leaves beside the narrowest labels.
		Layout.preferredWidth: Math.min(Math.max(root.boxWidth, Math.ceil(widest)),
						Math.max(root.boxWidth, root.width - root.labelMinimumWidth - root.spacing))
		enabled: !root.locked
		model: root.items
		textRole: "label"
		valueRole: "value"
		// Follows the value, which every report of the stored setting
		// writes again, so that a refused pick goes back to the stored item
		// even when the value didn't change; and the model, which a change
		// of language replaces.
		currentIndex: (combo.model, root.indexOf(root.value))
		label: root.label
		onActivated: (i) => root.pick(root.items[i].value)
	}
}
