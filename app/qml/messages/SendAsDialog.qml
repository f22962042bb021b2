// How pictures added to a text go: as MMS pictures, as a private link to
// the originals, or both. It only asks; the composer acts on the answer.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: dialog

	property var pictures: []
	signal chosen(string how, var pictures)

	readonly property var choices: [
		{ how: "mms", label: qsTr("Photo (MMS)"), hint: qsTr("Shrunk for cell phones, it shows in the conversation.") },
		{ how: "link", label: qsTr("Original-quality link"), hint: qsTr("A private link to the original: you choose how long it works.") },
		{ how: "both", label: qsTr("Both"), hint: qsTr("The shrunk photo, and the link to the original.") }
	]

	function openFor(list) {
		pictures = list
		open()
	}
	function pick(how) {
		const list = pictures
		close()
		chosen(how, list)
	}

	objectName: "sendAsDialog"
	preferredWidth: 440
	probeTag: "send-as"
	title: pictures.length > 1 ? qsTr("Send the photos as…") : qsTr("Send the photo as…")

	report: () => {
		const at = {}
		for (let i = 0; i < rows.count; ++i)
			at[dialog.choices[i].how] = Probe.centreOf(rows.itemAt(i))
		return { count: dialog.pictures.length, at: at }
	}

	ColumnLayout {
		anchors.fill: parent
		spacing: 2
		ModelRows {
			id: rows
			model: dialog.choices
			spacing: 2
			ListEntry {
				id: choice
				required property var modelData
				objectName: "sendAs-" + modelData.how
				Accessible.name: modelData.label
				onClicked: dialog.pick(modelData.how)
				background: Rectangle {
					radius: 8
					color: choice.hovered ? Theme.surfaceHover : Theme.transparent
				}
				contentItem: ColumnLayout {
					spacing: 2
					Text {
						text: choice.modelData.label
						textFormat: Text.PlainText
						font.pixelSize: 14
						font.bold: true
						color: Theme.text
					}
					Text {
						Layout.fillWidth: true
						text: choice.modelData.hint
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						font.pixelSize: 12
						color: Theme.textSecondary
					}
				}
			}
		}
	}
	footer: DialogButtonBox {
		TextButton {
			text: qsTr("Cancel")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
	}
}
