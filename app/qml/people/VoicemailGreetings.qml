// The voicemail page's greetings tab: which greeting callers hear (or the
// default one), each greeting to listen to or delete, the recorded name,
// and the box that makes a new greeting from the microphone or a WAV file.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import SvIlo

Item {
	id: tab

	required property Item page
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
			spacing: 14

			ButtonGroup { id: activeGroup }

			Text {
				Layout.fillWidth: true
				text: qsTranslate("VoicemailPage", "Callers hear the active greeting. The default greeting says your number (or your recorded name).")
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				font.pixelSize: 13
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
			Repeater {
				model: Voicemail.greetings
				GreetingRow {
					Layout.fillWidth: true
					page: tab.page
					group: activeGroup
				}
			}
			RowLayout {
				objectName: "nameRow"
				Layout.fillWidth: true
				visible: Voicemail.hasName
				spacing: 10

				Text {
					Layout.fillWidth: true
					text: qsTranslate("VoicemailPage", "Your recorded name")
					textFormat: Text.PlainText
					elide: Text.ElideRight
					color: Theme.text
				}
				IconButton {
					objectName: "nameListen"
					diameter: 34
					iconName: Voicemail.playingId === "name" ? "stop" : "play"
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

	FileDialog {
		id: fileDialog
		objectName: "greetingFileDialog"
		title: qsTranslate("VoicemailPage", "Choose a greeting")
		fileMode: FileDialog.OpenFile
		nameFilters: [qsTranslate("VoicemailPage", "WAV audio (*.wav)")]
		onAccepted: Voicemail.importFile(selectedFile)
	}
}
