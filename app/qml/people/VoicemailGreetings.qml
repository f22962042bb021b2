// The voicemail page's greetings tab: which greeting callers hear (or the
// default one), each greeting to listen to or delete, the recorded name,
// and the box that makes a new greeting from the microphone or a WAV file.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import SvIlo

Item {
	id: tab

	// The voicemail page (VoicemailPage), whose state and helpers it reads.
	required property var page
	readonly property alias recordButton: draftBox.recordButton
	readonly property alias stopButton: draftBox.stopButton
	readonly property alias saveDraftButton: draftBox.saveDraftButton
	readonly property alias defaultChoice: defaultChoice

	Flickable {
		id: greetFlick
		objectName: "greetFlick"
		anchors.fill: parent
		clip: true
		contentWidth: width
		contentHeight: column.implicitHeight
		boundsBehavior: Flickable.StopAtBounds
		ScrollBar.vertical: ScrollBar {}

		ColumnLayout {
			id: column
			width: greetFlick.width
			spacing: Theme.spacingSection

			ButtonGroup { id: activeGroup }

			ReadText {
				Layout.fillWidth: true
				text: qsTranslate("VoicemailPage", "Callers hear the active greeting. The default greeting says your number (or your recorded name).")
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				font.pixelSize: Theme.fontBody
				color: Theme.textSecondary
			}
			GreetingChoice {
				id: defaultChoice
				objectName: "defaultChoice"
				ButtonGroup.group: activeGroup
				text: qsTranslate("VoicemailPage", "Default greeting")
				checked: Voicemail.activeSlot === null || Voicemail.activeSlot === undefined
				onClicked: Voicemail.setActive(0)
			}
			ModelRows {
				model: Voicemail.greetings
				spacing: column.spacing
				GreetingRow {
					page: tab.page
					group: activeGroup
					deleteQuestion: deleteActive
				}
			}
			RowLayout {
				objectName: "nameRow"
				Layout.fillWidth: true
				visible: Voicemail.hasName
				spacing: Theme.spacingRow

				ReadText {
					Layout.fillWidth: true
					text: qsTranslate("VoicemailPage", "Your recorded name")
					textFormat: Text.PlainText
					elide: Text.ElideRight
					color: Theme.text
				}
				IconButton {
					objectName: "nameListen"
					diameter: Theme.rowButton
					iconName: Voicemail.playingId === "name" ? "stop" : "play"
					Accessible.name: Voicemail.playingId === "name"
							 ? qsTranslate("VoicemailPage", "Stop your recorded name")
							 : qsTranslate("VoicemailPage", "Listen to your recorded name")
					onClicked: Voicemail.playGreeting("name")

					FocusRing {
						itemRadius: width / 2
					}
				}
			}
			GreetingDraftBox {
				id: draftBox
				Layout.fillWidth: true
				page: tab.page
				onChooseFile: fileDialog.open()
			}
		}
	}
	WheelScroll {
		flickable: greetFlick
	}

	FileChooser {
		id: fileDialog
		objectName: "greetingFileDialog"
		title: qsTranslate("VoicemailPage", "Choose a greeting")
		fileMode: FileDialog.OpenFile
		nameFilters: [qsTranslate("VoicemailPage", "WAV audio (*.wav)")]
		onAccepted: Voicemail.importFile(selectedFile)
	}
	GreetingDeleteDialog {
		id: deleteActive
	}
}
