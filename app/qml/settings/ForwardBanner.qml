// The bar shown while a line's calls are forwarded on the server: where
// each forwarded line's calls go, with Change and a one-click Turn off.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import SvIlo

Rectangle {
	id: root

	readonly property var on: Core.forwards.filter(f => f.mode === "external" || f.mode === "internal")
	readonly property bool named: Core.forwards.length > 1
	property bool shown: true
	signal changeRequested(string account)

	function pretty(n) {
		return n.length === 10 ? n.substring(0, 3) + "-" + n.substring(3, 6) + "-" + n.substring(6) : n
	}
	function describe(fw) {
		const to = String(fw.to || "")
		let text = named ? qsTr("Line %1:").arg(fw.label) + " " : ""
		if (fw.mode === "internal")
			text += qsTr("Your calls are forwarded to extension %1.").arg(to)
		else if (fw.confirm === true)
			text += qsTr("Your calls also ring at %1 (key press to answer).").arg(pretty(to))
		else
			text += qsTr("Your calls also ring at %1.").arg(pretty(to))
		if (fw.assumed === true)
			text += " " + qsTr("(not confirmed by the server)")
		return text
	}

	visible: shown && on.length > 0
	implicitHeight: visible ? rows.implicitHeight + 16 : 0
	height: implicitHeight
	color: Theme.accentSoft
	border.color: Theme.divider

	ColumnLayout {
		id: rows
		anchors.left: parent.left
		anchors.right: parent.right
		anchors.top: parent.top
		anchors.leftMargin: 16
		anchors.rightMargin: 12
		anchors.topMargin: 8
		spacing: 6

		Repeater {
			model: root.on
			RowLayout {
				id: row
				required property var modelData
				required property int index
				Layout.fillWidth: true
				spacing: 12

				Icon {
					source: Theme.icons + "forward.svg"
					size: 20
					color: Theme.accentSoftText
				}
				Text {
					id: words
					objectName: "forwardText"
					Layout.fillWidth: true
					text: root.describe(row.modelData)
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: 13
					color: Theme.accentSoftText
				}
				Button {
					id: change
					objectName: "forwardChange"
					flat: true
					text: qsTr("Change")
					onClicked: root.changeRequested(row.modelData.account)
				}
				PrimaryButton {
					id: off
					objectName: "forwardOff"
					text: qsTr("Turn off")
					onClicked: Core.setForward(row.modelData.account, "off", "", false)
				}
				ProbeTimer {
					tag: "forward-banner"
					active: row.index === 0 && root.visible
					report: () => ({ text: words.text, account: row.modelData.account, lines: root.on.length,
							 change: Probe.centreOf(change), off: Probe.centreOf(off) })
				}
			}
		}
	}
}
