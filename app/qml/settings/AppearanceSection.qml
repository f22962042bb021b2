// The Appearance section: the colour theme, which every screen takes at
// once.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Section {
	readonly property alias combo: themeCombo

	title: qsTr("Appearance")

	SettingRow {
		label: qsTr("Theme")

		ChoiceBox {
			id: themeCombo
			objectName: "themeCombo"
			Layout.preferredWidth: 220
			enabled: !Core.settingValue("ui.theme").locked
			textRole: "label"
			valueRole: "value"
			model: [
				{ value: "system", label: qsTr("System") },
				{ value: "light", label: qsTr("Light") },
				{ value: "dark", label: qsTr("Dark") }
			]
			currentIndex: (model, AppTheme.mode === "light" ? 1 : AppTheme.mode === "dark" ? 2 : 0)
			label: qsTr("Theme")
			onActivated: (i) => AppTheme.mode = model[i].value
		}
	}
}
