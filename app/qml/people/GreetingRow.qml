// One recorded greeting of the mailbox: choose it as the active one,
// listen to it, delete it (at once, or after asking when it is the one
// callers hear).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: row

	required property var modelData
	// The voicemail page (VoicemailPage), whose state and helpers it reads.
	required property var page
	required property ButtonGroup group
	// Asked before the active greeting is deleted (GreetingDeleteDialog).
	required property var deleteQuestion
	readonly property var slot: modelData && typeof modelData === "object" ? modelData.slot : undefined
	readonly property string slotText: slot === undefined || slot === null ? "" : String(slot)
	readonly property bool isActive: Voicemail.activeSlot === slot
	readonly property string recordedAt: modelData && typeof modelData.recorded_at === "string"
					     ? modelData.recorded_at : ""

	visible: slotText !== ""
	implicitHeight: 54
	radius: Theme.radius
	color: Theme.surface
	border.color: Theme.divider

	RowLayout {
		anchors.fill: parent
		anchors.leftMargin: Theme.spacingSmall
		anchors.rightMargin: Theme.spacingRow
		spacing: Theme.spacingRow

		GreetingChoice {
			objectName: "greetingChoice"
			ButtonGroup.group: row.group
			checked: row.isActive
			Accessible.name: row.page.slotName(row.slotText)
			onClicked: Voicemail.setActive(Number(row.slot))
		}
		ColumnLayout {
			spacing: 0
			ReadText {
				objectName: "greetingTitle"
				text: row.page.slotName(row.slotText)
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontButton
				font.bold: row.isActive
				color: Theme.text
			}
			ReadText {
				objectName: "greetingDetails"
				text: {
					const moment = row.recordedAt !== "" ? row.page.when(row.recordedAt) : ""
					const length = row.page.mmss(row.modelData ? row.modelData.duration_ms : 0)
					return moment !== "" ? length + "  ·  " + moment : length
				}
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontSmall
				color: Theme.textSecondary
			}
		}
		Item { Layout.fillWidth: true }
		IconButton {
			objectName: "greetingListen"
			diameter: Theme.rowButton
			iconName: Voicemail.playingId === row.slotText ? "stop" : "play"
			// Said with the greeting it plays, as each row has one.
			Accessible.name: Voicemail.playingId === row.slotText
					 ? qsTranslate("VoicemailPage", "Stop greeting %1").arg(row.slotText)
					 : qsTranslate("VoicemailPage", "Listen to greeting %1").arg(row.slotText)
			ToolTip.visible: hovered
			ToolTip.text: Accessible.name
			onClicked: Voicemail.playGreeting(row.slotText)

			FocusRing {
				itemRadius: width / 2
			}
		}
		IconButton {
			objectName: "greetingDelete"
			diameter: Theme.rowButton
			iconName: "trash"
			Accessible.name: qsTranslate("VoicemailPage", "Delete greeting %1").arg(row.slotText)
			ToolTip.visible: hovered
			ToolTip.text: Accessible.name
			onClicked: {
				if (!row.isActive) {
					Voicemail.deleteGreeting(row.slotText)
					return
				}
				const next = Voicemail.activeAfterDeleting(Number(row.slot))
				row.deleteQuestion.openFor(row.slotText, row.page.slotName(row.slotText),
							   next ? row.page.slotName(String(next)) : "")
			}

			FocusRing {
				itemRadius: width / 2
			}
		}
	}
}
