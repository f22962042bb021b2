// Where the browser could not open an address (no browser on this
// computer, or none that it knows): says so, and shows the address,
// selectable, with a button that copies it, for the person to open it in
// a browser by hand. Hidden while url is empty. A folder that no file
// manager opened shows the same way, in words of its own (prompt,
// fieldName).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: root

	// The address that no browser took; empty: nothing to show.
	property string url: ""
	property string prompt: qsTr("Your web browser didn't open. Copy this address and open it in a browser:")
	// The field's name for a screen reader.
	property string fieldName: qsTr("Address to open")
	property color textColor: Theme.text
	property bool copied: false

	objectName: "linkFallback"
	visible: url !== ""
	spacing: Theme.spacingSmall
	onUrlChanged: copied = false

	ReadText {
		objectName: "linkFallbackText"
		Layout.fillWidth: true
		text: root.prompt
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: root.textColor
	}
	RowLayout {
		Layout.fillWidth: true
		spacing: Theme.spacingNormal

		TextField {
			objectName: "linkField"
			Layout.fillWidth: true
			text: root.url
			readOnly: true
			selectByMouse: true
			Accessible.name: root.fieldName
			onActiveFocusChanged: if (activeFocus) selectAll()
		}
		TextButton {
			id: copyButton
			objectName: "copyLink"
			text: root.copied ? qsTr("Copied") : qsTr("Copy")
			onClicked: {
				Core.copyText(root.url)
				root.copied = true
			}
		}
	}
}
