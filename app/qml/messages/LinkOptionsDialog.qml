// How long an original-quality link works and, for several pictures, one
// link for all or one each. Accepting asks Shares for the link or links.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: dialog

	property var pictures: []
	property string mode: "hour"
	property bool gallery: true

	readonly property var durations: [
		{ mode: "once", label: qsTr("For one opening") },
		{ mode: "hour", label: qsTr("1 hour after it's opened") },
		{ mode: "days", label: qsTr("30 days") }
	]

	function openFor(list) {
		pictures = list
		mode = Shares.lastMode
		gallery = true
		open()
	}

	objectName: "linkOptionsDialog"
	preferredWidth: 420
	probeTag: "link-options"
	title: qsTr("Original-quality link")
	onAccepted: Shares.create(pictures, mode, gallery)

	report: () => {
		const modes = {}
		for (let i = 0; i < modeButtons.count; ++i)
			modes[dialog.durations[i].mode] = Probe.centreOf(modeButtons.itemAt(i))
		return {
			count: dialog.pictures.length, mode: dialog.mode, gallery: dialog.gallery,
			modes: modes, one: Probe.centreOf(oneLink), each: Probe.centreOf(eachLink),
			create: Probe.centreOf(createButton)
		}
	}

	ButtonGroup { id: modeGroup }
	ButtonGroup { id: galleryGroup }

	ColumnLayout {
		anchors.fill: parent
		spacing: 2
		Text {
			text: qsTr("The link works")
			textFormat: Text.PlainText
			font.pixelSize: 12
			font.bold: true
			color: Theme.textSecondary
		}
		ModelRows {
			id: modeButtons
			model: dialog.durations
			spacing: 2
			RadioChoice {
				required property var modelData
				objectName: "mode-" + modelData.mode
				text: modelData.label
				ButtonGroup.group: modeGroup
				checked: dialog.mode === modelData.mode
				onClicked: dialog.mode = modelData.mode
				palette.windowText: Theme.text
			}
		}
		Text {
			visible: dialog.pictures.length > 1
			topPadding: 8
			text: qsTr("%n photo(s)", "", dialog.pictures.length)
			textFormat: Text.PlainText
			font.pixelSize: 12
			font.bold: true
			color: Theme.textSecondary
		}
		RadioChoice {
			id: oneLink
			objectName: "oneLink"
			visible: dialog.pictures.length > 1
			text: qsTr("One link for all (gallery)")
			ButtonGroup.group: galleryGroup
			checked: dialog.gallery
			onClicked: dialog.gallery = true
			palette.windowText: Theme.text
		}
		RadioChoice {
			id: eachLink
			objectName: "eachLink"
			visible: dialog.pictures.length > 1
			text: qsTr("One link per photo")
			ButtonGroup.group: galleryGroup
			checked: !dialog.gallery
			onClicked: dialog.gallery = false
			palette.windowText: Theme.text
		}
	}
	footer: DialogButtonBox {
		TextButton {
			text: qsTr("Cancel")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
		TextButton {
			id: createButton
			objectName: "makeLink"
			text: qsTr("Make the link")
			DialogButtonBox.buttonRole: Dialog.AcceptRole
		}
	}
}
