// The Language section: French, English or the computer's language; the
// whole interface is translated again at once.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	readonly property alias combo: langCombo

	title: qsTr("Language")

	SettingRow {
		label: "Langue / Language"
		locked: Core.languageLocked

		ChoiceBox {
			id: langCombo
			objectName: "langCombo"
			Layout.preferredWidth: 220
			enabled: !Core.languageLocked
			textRole: "label"
			valueRole: "value"
			model: [
				{ value: "fr", label: "Français" },
				{ value: "en", label: "English" },
				{ value: "system", label: qsTr("System language") }
			]
			currentIndex: (model, Core.languageLocked ? (Core.language === "en" ? 1 : 0)
				: Core.languageMode === "en" ? 1 : Core.languageMode === "fr" ? 0 : 2)
			label: "Langue / Language"
			onActivated: (i) => Core.languageMode = model[i].value
		}
	}
}
