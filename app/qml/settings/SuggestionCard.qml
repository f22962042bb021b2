// One of the user's earlier suggestions: its title and status, its kind,
// reference and date, and Sulvan's answer when there is one.
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: card

	property var entry: ({})

	function statusText(s) {
		switch (s) {
		case "new": return qsTr("Received")
		case "reviewing": return qsTr("Being reviewed")
		case "planned": return qsTr("Planned")
		case "done": return qsTr("Done")
		case "declined": return qsTr("Not planned")
		}
		return String(s || "")
	}
	function statusColor(s) {
		switch (s) {
		case "planned": return Theme.accent
		case "done": return Theme.success
		case "declined": return Theme.textSecondary
		}
		return Theme.warning
	}
	function details(e) {
		const kind = e.kind === "change" ? qsTr("Change") : qsTr("New feature")
		const locale = Qt.locale(Core.language === "en" ? "en_CA" : "fr_CA")
		const date = new Date(Number(e.created_at) * 1000).toLocaleDateString(locale, Locale.ShortFormat)
		return kind + "  ·  " + (e.ref || "") + "  ·  " + date
	}

	objectName: "suggestionCard"
	implicitHeight: lines.implicitHeight + 16
	radius: Theme.radiusControl
	color: Theme.surfaceSunken

	ColumnLayout {
		id: lines
		anchors.fill: parent
		anchors.margins: Theme.spacingNormal
		spacing: 3

		RowLayout {
			Layout.fillWidth: true
			spacing: Theme.spacingNormal
			Text {
				objectName: "cardTitle"
				Layout.fillWidth: true
				text: card.entry.title || ""
				textFormat: Text.PlainText
				elide: Text.ElideRight
				color: Theme.text
			}
			Text {
				objectName: "cardStatus"
				text: card.statusText(card.entry.status)
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontSmall
				font.bold: true
				color: card.statusColor(card.entry.status)
			}
		}
		Text {
			objectName: "cardDetails"
			Layout.fillWidth: true
			text: card.details(card.entry)
			textFormat: Text.PlainText
			elide: Text.ElideRight
			font.pixelSize: Theme.fontCaption
			color: Theme.textSecondary
		}
		Text {
			objectName: "cardReply"
			Layout.fillWidth: true
			visible: !!card.entry.reply
			text: qsTr("Sulvan: %1").arg(card.entry.reply || "")
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			font.pixelSize: Theme.fontSmall
			font.italic: true
			color: Theme.text
		}
	}
}
