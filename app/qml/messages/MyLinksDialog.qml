// The user's original-quality links of the last 30 days: how long each
// works, whether it was opened and until when. A live link can be put into
// the message, copied or turned off.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: dialog

	signal insert(string url)

	function modeLabel(m) {
		if (m === "once")
			return qsTr("For one opening")
		if (m === "days")
			return qsTr("30 days")
		return qsTr("1 hour after it's opened")
	}
	// opened: when the link was first opened, as the screens write it
	// (empty or none: never).
	function stateText(l, opened) {
		if (l.state === "off")
			return qsTr("Turned off")
		if (l.live !== true)
			return qsTr("Ended")
		const until = Core.formatWhen(Number(l.ends_at) || 0, Core.language)
		return opened ? qsTr("Opened %1 · until %2").arg(opened).arg(until)
			      : qsTr("Not opened yet · until %1").arg(until)
	}
	function firstName(l) {
		return l.names && l.names.length > 0 ? String(l.names[0]) : ""
	}
	function rowTitle(l) {
		const n = Number(l.count) || 0
		return n > 1 ? qsTr("%n photo(s)", "", n) : firstName(l)
	}
	function hand(url) {
		insert(url)
		close()
	}

	objectName: "myLinksDialog"
	preferredWidth: 480
	height: parent ? Math.min(560, parent.height - 60) : 560
	probeTag: "my-links"
	title: qsTr("My shared links")
	onOpened: Shares.refresh()
	report: () => {
		const rows = []
		for (let i = 0; i < list.count; ++i) {
			const row = list.itemAtIndex(i)
			if (!row)
				continue
			const l = row.modelData
			rows.push({ id: l.id, url: l.url, state: l.state, mode: l.mode, count: l.count,
				    thumb: String(l.thumb || "") !== "", at: Probe.centreOf(row),
				    menu: Probe.at(row.menuButton, row.menuButton.height / 2) })
		}
		return { listing: Shares.listing, rows: rows }
	}

	ColumnLayout {
		anchors.fill: parent
		spacing: 6
		BusyIndicator {
			Layout.alignment: Qt.AlignHCenter
			visible: Shares.listing && Shares.links.length === 0
			running: visible
		}
		Text {
			visible: !Shares.listing && Shares.links.length === 0
			text: qsTr("No links in the last 30 days.")
			textFormat: Text.PlainText
			font.pixelSize: 13
			color: Theme.textSecondary
		}
		ListView {
			id: list
			objectName: "linksList"
			Layout.fillWidth: true
			Layout.fillHeight: true
			clip: true
			spacing: 4
			model: Shares.links
			delegate: Rectangle {
				id: row
				required property var modelData
				readonly property bool live: modelData.live === true
				property alias menuButton: more
				width: ListView.view.width
				height: 64
				radius: 8
				color: live && hover.hovered ? Theme.surfaceHover : Theme.transparent
				Accessible.role: Accessible.Button
				Accessible.name: dialog.rowTitle(modelData)

				HoverHandler { id: hover; enabled: row.live }
				TapHandler { enabled: row.live; onTapped: dialog.hand(row.modelData.url) }

				RowLayout {
					anchors.fill: parent
					spacing: 10
					Rectangle {
						Layout.preferredWidth: 52
						Layout.preferredHeight: 52
						radius: 8
						clip: true
						color: Theme.surfaceSunken
						Image {
							anchors.fill: parent
							visible: String(row.modelData.thumb || "") !== ""
							source: String(row.modelData.thumb || "")
							fillMode: Image.PreserveAspectCrop
							asynchronous: true
						}
						Icon {
							anchors.centerIn: parent
							visible: String(row.modelData.thumb || "") === ""
							name: "file"
							size: 22
							color: Theme.textSecondary
						}
					}
					ColumnLayout {
						Layout.fillWidth: true
						spacing: 2
						Text {
							Layout.fillWidth: true
							text: dialog.rowTitle(row.modelData)
							textFormat: Text.PlainText
							elide: Text.ElideMiddle
							font.pixelSize: 14
							color: Theme.text
						}
						Text {
							Layout.fillWidth: true
							text: dialog.modeLabel(row.modelData.mode) + "  ·  "
							      + dialog.stateText(row.modelData, opened.written)
							textFormat: Text.PlainText
							wrapMode: Text.WordWrap
							maximumLineCount: 2
							elide: Text.ElideRight
							font.pixelSize: 12
							color: row.live ? Theme.textSecondary : Theme.danger

							WhenText {
								id: opened
								at: Number(row.modelData.opened_at) || 0
							}
						}
					}
					IconButton {
						id: more
						visible: row.live
						iconName: "more"
						diameter: 32
						fill: Theme.transparent
						tint: Theme.textSecondary
						Accessible.name: qsTr("Options for the link %1").arg(Core.isolated(dialog.firstName(row.modelData)))
						onClicked: menu.popup()
						Menu {
							id: menu
							MenuEntry { text: qsTr("Put the link here"); onTriggered: dialog.hand(row.modelData.url) }
							MenuEntry { text: qsTr("Copy the link"); onTriggered: Shares.copy(row.modelData.url) }
							MenuEntry { text: qsTr("Turn this link off"); onTriggered: Shares.turnOff(row.modelData.id) }
						}
					}
				}
			}
		}
	}
	footer: DialogButtonBox {
		TextButton {
			text: qsTr("Close")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
	}
}
