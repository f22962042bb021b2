// The box that makes a new greeting: the slot it will be saved to, then
// recording or choosing a WAV file, the recording's time and level, the
// review of the draft (listen, discard, save), and the draft's error.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: box

	// The voicemail page (VoicemailPage), whose state and helpers it reads.
	required property var page
	readonly property alias recordButton: recordButton
	readonly property alias stopButton: stopButton
	readonly property alias saveDraftButton: saveDraftButton
	readonly property string draft: Voicemail.draftState
	// The greetings as a script list, which taken() searches.
	readonly property var greetings: Voicemail.greetings
	signal chooseFile()

	// Whether the slot holds something that a save would replace.
	function taken(slot) {
		return slot === "name" ? Voicemail.hasName
				       : box.greetings.some(g => String(g.slot) === slot)
	}
	// Saves the draft, after asking when it replaces a greeting.
	function save() {
		const slot = box.page.targetSlot
		if (taken(slot))
			replace.openFor(slot, box.page.slotName(slot))
		else
			Voicemail.saveDraft(slot)
	}

	implicitHeight: column.implicitHeight + 2 * Theme.spacingSection
	radius: Theme.radius
	color: Theme.surfaceSunken
	border.color: Theme.divider

	ColumnLayout {
		id: column
		anchors.fill: parent
		anchors.margins: Theme.spacingSection
		spacing: Theme.spacingRow

		ReadText {
			heading: true
			text: qsTranslate("VoicemailPage", "New greeting")
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontDialogTitle
			font.bold: true
			color: Theme.text
		}
		RowLayout {
			spacing: Theme.spacingRow
			Text {
				text: qsTranslate("VoicemailPage", "Save as")
				textFormat: Text.PlainText
				color: Theme.textSecondary
			}
			ChoiceBox {
				id: slotBox
				objectName: "slotBox"
				Layout.preferredWidth: 180
				textRole: "text"
				valueRole: "value"
				model: [
					{ value: "1", text: box.page.slotName("1") },
					{ value: "2", text: box.page.slotName("2") },
					{ value: "3", text: box.page.slotName("3") },
					{ value: "name", text: box.page.slotName("name") }
				]
				label: qsTranslate("VoicemailPage", "Save as")
				currentIndex: model.findIndex(c => c.value === box.page.targetSlot)
				onActivated: (index) => box.page.chosenSlot = model[index].value

				// A choice from the list ends the binding above: the box
				// follows the slot on its own from then on.
				Connections {
					target: box.page
					function onTargetSlotChanged() {
						slotBox.currentIndex = slotBox.model.findIndex(c => c.value === box.page.targetSlot)
					}
				}
			}
		}
		RowLayout {
			objectName: "startRow"
			visible: box.draft !== "recording" && box.draft !== "ready"
			spacing: Theme.spacingRow
			PrimaryButton {
				id: recordButton
				objectName: "recordButton"
				text: qsTranslate("VoicemailPage", "Record")
				icon.source: Theme.icons + "mic.svg"
				onClicked: Voicemail.startRecording()
			}
			TextButton {
				objectName: "chooseFileButton"
				text: qsTranslate("VoicemailPage", "Choose a file…")
				icon.source: Theme.icons + "upload.svg"
				onClicked: box.chooseFile()
			}
		}
		RowLayout {
			objectName: "recordingRow"
			Layout.fillWidth: true
			visible: box.draft === "recording"
			spacing: Theme.spacingRow
			Rectangle {
				// Sized as the Lines section's dots: see LineStateRow.
				implicitWidth: Theme.iconInline
				implicitHeight: Theme.iconInline
				radius: width / 2
				color: Theme.danger
			}
			ReadText {
				objectName: "recordingText"
				text: qsTranslate("VoicemailPage", "Recording… %1 / %2")
				      .arg(box.page.mmss(Voicemail.draftMs)).arg(box.page.mmss(Voicemail.maxSeconds * 1000))
				textFormat: Text.PlainText
				color: Theme.text
			}
			ProgressBar {
				objectName: "levelBar"
				Layout.fillWidth: true
				from: 0
				to: 1
				value: Math.min(1, 3 * Voicemail.draftLevel)
			}
			PrimaryButton {
				id: stopButton
				objectName: "stopButton"
				text: qsTranslate("VoicemailPage", "Stop")
				icon.source: Theme.icons + "stop.svg"
				onClicked: Voicemail.stopRecording()
			}
		}
		RowLayout {
			objectName: "reviewRow"
			Layout.fillWidth: true
			visible: box.draft === "ready"
			spacing: Theme.spacingRow
			ReadText {
				objectName: "readyText"
				Layout.fillWidth: true
				text: qsTranslate("VoicemailPage", "Ready: %1. Listen to it before saving.").arg(box.page.mmss(Voicemail.draftMs))
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				color: Theme.text
			}
			TextButton {
				objectName: "draftListen"
				text: Voicemail.playingId === "draft" ? qsTranslate("VoicemailPage", "Stop")
								      : qsTranslate("VoicemailPage", "Listen")
				icon.source: Theme.icons + (Voicemail.playingId === "draft" ? "stop.svg" : "play.svg")
				onClicked: Voicemail.playDraft()
			}
			TextButton {
				objectName: "discardButton"
				text: qsTranslate("VoicemailPage", "Discard")
				onClicked: Voicemail.discardDraft()
			}
			PrimaryButton {
				id: saveDraftButton
				objectName: "saveDraftButton"
				text: qsTranslate("VoicemailPage", "Save")
				onClicked: box.save()
			}
		}
		ReadText {
			objectName: "draftError"
			Layout.fillWidth: true
			visible: box.draft === "error"
			text: box.page.errorText(Voicemail.draftError)
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			color: Theme.danger
		}
		ReadText {
			Layout.fillWidth: true
			text: qsTranslate("VoicemailPage", "Up to 2 minutes. Silence at the start and end is removed and the volume is evened out.")
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			font.pixelSize: Theme.fontSmall
			color: Theme.textSecondary
		}
	}

	GreetingReplaceDialog {
		id: replace
	}
	// A saved greeting ends the user's choice of a slot: the next one
	// starts again on a free slot rather than on the one just filled.
	Connections {
		target: Voicemail
		function onDraftSaved() {
			box.page.chosenSlot = ""
		}
	}
}
