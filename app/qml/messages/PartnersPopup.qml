// The people of other companies the user may write to, searched by name,
// extension or company, accents and capitals ignored.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Popup {
	id: popup

	/* A chat address was chosen. */
	signal chosen(string address)

	function fold(s) {
		return String(s === undefined || s === null ? "" : s).normalize("NFD")
			.replace(/[\u0300-\u036f]/g, "").toLowerCase()
	}
	function label(entry) {
		const name = String(entry.name || "")
		const ext = String(entry.extension || "")
		return name !== ext ? Core.isolated(name) + "  ·  " + ext : ext
	}
	function choose(entry) {
		close()
		chosen(entry.address)
	}
	function entriesProbe() {
		const out = []
		if (!opened)
			return out
		for (let i = 0; i < blocks.count; ++i) {
			const block = blocks.itemAt(i)
			if (!block)
				continue
			for (let j = 0; j < block.items.count; ++j) {
				const item = block.items.itemAt(j)
				if (item)
					out.push({ text: item.text, at: Probe.centreOf(item) })
			}
		}
		return out
	}

	readonly property var shown: {
		const q = fold(search.text.trim())
		const out = []
		for (const company of Core.chatPartners) {
			const whole = q === "" || fold(company.name).indexOf(q) >= 0
			const kept = (company.entries || []).filter(e => whole || fold(e.name).indexOf(q) >= 0 ||
								       String(e.extension || "").indexOf(q) >= 0)
			if (kept.length > 0)
				out.push({ name: company.name, entries: kept })
		}
		return out
	}

	objectName: "partnersPopup"
	x: 20
	y: 120
	width: 340
	height: 460
	padding: 12
	modal: true
	closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
	onOpened: {
		search.text = ""
		search.forceActiveFocus()
	}

	background: Rectangle {
		color: Theme.surface
		radius: 10
		border.color: Theme.divider
	}

	ColumnLayout {
		anchors.fill: parent
		spacing: 8

		TextField {
			id: search
			objectName: "partnersSearch"
			Layout.fillWidth: true
			placeholderText: qsTr("Search: extension or name")
			Accessible.name: qsTr("Search other companies")
			color: Theme.inputText
			placeholderTextColor: Theme.inputPlaceholder
			background: Rectangle { color: Theme.inputBg; radius: 6; border.color: Theme.inputBorder }
			Keys.onReturnPressed: popup.enterPressed()
			Keys.onEnterPressed: popup.enterPressed()
		}
		Text {
			visible: popup.shown.length === 0
			text: qsTr("No match")
			textFormat: Text.PlainText
			font.pixelSize: 12
			color: Theme.textSecondary
		}
		Flickable {
			id: partnersList
			objectName: "partnersList"
			Layout.fillWidth: true
			Layout.fillHeight: true
			clip: true
			contentHeight: blockCol.implicitHeight
			Column {
				id: blockCol
				width: partnersList.width
				Repeater {
					id: blocks
					model: popup.shown
					Column {
						id: block
						required property var modelData
						property alias items: entryRepeater
						width: blockCol.width
						spacing: 2
						Text {
							topPadding: 6
							text: block.modelData.name
							textFormat: Text.PlainText
							font.pixelSize: 12
							font.bold: true
							color: Theme.textSecondary
						}
						Repeater {
							id: entryRepeater
							model: block.modelData.entries
							ListEntry {
								id: entryItem
								required property var modelData
								width: block.width
								text: popup.label(modelData)
								onClicked: popup.choose(modelData)
								contentItem: Text {
									text: entryItem.text
									textFormat: Text.PlainText
									elide: Text.ElideRight
									color: Theme.text
								}
								background: Rectangle {
									radius: 6
									color: entryItem.hovered ? Theme.surfaceHover : Theme.transparent
								}
							}
						}
					}
				}
			}
		}
	}

	function enterPressed() {
		if (shown.length === 1 && shown[0].entries.length === 1)
			choose(shown[0].entries[0])
	}
}
