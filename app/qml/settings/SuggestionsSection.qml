// The Suggestions section, on a computer activated with the service.
import QtQuick
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	readonly property alias suggestButton: suggestButton
	signal suggest()

	objectName: "suggestionsSection"
	title: qsTr("Suggestions")
	visible: Core.mode === "managed"

	Text {
		Layout.fillWidth: true
		text: qsTr("An idea for Sulvan Ilo, or something you'd like to work differently? Tell us.")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: Theme.textSecondary
	}
	PrimaryButton {
		id: suggestButton
		objectName: "suggestButton"
		text: qsTr("Suggest an improvement")
		onClicked: root.suggest()
	}
}
