// Page 3: the lines and their state, and every setting the user may change
// on this computer, in titled sections. Each row shows the core's stored
// value (with the administrator's lock and hidden flag) and changes it by
// asking the core; the stored value comes back with the core's next
// settings.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: page

	readonly property Item accountButton: accountSection.button
	property bool notesWanted: false
	readonly property var updater: typeof Updater !== "undefined" ? Updater : null

	signal openDiagnostics()
	signal openForward(string account)

	// Writes the "settings" probe now.
	function report() {
		Probe.report("settings", fields())
	}
	function fields() {
		const audio = audioSection
		const dnd = callsBox.dnd
		const sync = linesSection.syncText
		return {
			audioSetup: Probe.centreOf(audio.audioSetupButton),
			mic: audio.micRow.shown, speaker: audio.speakerRow.shown, ring: audio.ringRow.shown,
			micChoices: audio.micRow.choices, speakerChoices: audio.speakerRow.choices,
			suggest: Probe.centreOf(suggestionsSection.visible ? suggestionsSection.suggestButton : null),
			dnd: Probe.centreOf(dnd.modeBox), dndMode: dnd.modeBox.currentValue, dndDays: dnd.days,
			syncText: sync.visible ? sync.text : "",
			sync: Probe.centreOf(linesSection.syncButton.visible ? linesSection.syncButton : null),
			language: Probe.centreOf(languageSection.combo), theme: Probe.centreOf(appearanceSection.combo),
			languageOpen: languageSection.combo.popup.opened, themeOpen: appearanceSection.combo.popup.opened
		}
	}

	objectName: "settingsPage"
	color: Theme.bg

	// The control that Tab reaches comes into view.
	FocusInView {
		flickable: scroll.contentItem as Flickable
	}

	Connections {
		target: page.updater
		function onNotesChanged() {
			if (!page.notesWanted)
				return
			page.notesWanted = false
			notesDialog.openFor(page.updater.notesBetween(0, page.updater.currentCode),
					    qsTranslate("AboutSection", "What's new"))
		}
	}
	ProbeTimer {
		tag: "settings"
		active: page.visible
		report: () => page.fields()
	}

	ScrollView {
		id: scroll
		anchors.fill: parent
		Accessible.name: qsTr("Settings")
		contentWidth: availableWidth
		ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

		WheelScroll {
			flickable: scroll.contentItem as Flickable
		}
		Connections {
			target: scroll.contentItem
			function onContentYChanged() {
				const f = scroll.contentItem as Flickable
				Probe.report("settings.scroll", { y: f.contentY, height: scroll.height, contentHeight: f.contentHeight })
			}
		}

		ColumnLayout {
			x: 20
			width: scroll.availableWidth - 40
			spacing: Theme.spacingSection

			ReadText {
				heading: true
				Layout.topMargin: Theme.spacingPage
				text: qsTr("Settings")
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontPageTitle
				font.bold: true
				color: Theme.text
			}
			LinesSection {
				id: linesSection
				Layout.fillWidth: true
				onReactivate: resetDialog.open()
			}
			ForwardSection {
				Layout.fillWidth: true
				onOpenForward: (account) => page.openForward(account)
			}
			AccountSection {
				id: accountSection
				Layout.fillWidth: true
			}
			LanguageSection {
				id: languageSection
				Layout.fillWidth: true
			}
			AppearanceSection {
				id: appearanceSection
				Layout.fillWidth: true
			}
			AudioSection {
				id: audioSection
				Layout.fillWidth: true
			}
			HeadsetSection {
				Layout.fillWidth: true
			}
			CallsSection {
				id: callsBox
				Layout.fillWidth: true
			}
			ManagedSection {
				Layout.fillWidth: true
			}
			DiagnosticsSection {
				Layout.fillWidth: true
				onOpenDiagnostics: page.openDiagnostics()
			}
			SuggestionsSection {
				id: suggestionsSection
				Layout.fillWidth: true
				onSuggest: suggestionsDialog.openNow()
			}
			AboutSection {
				Layout.fillWidth: true
				onNotesAsked: page.notesWanted = true
			}
			Item {
				Layout.preferredHeight: 6
			}
		}
	}

	SuggestionsDialog {
		id: suggestionsDialog
	}
	NotesDialog {
		id: notesDialog
	}
	ResetDialog {
		id: resetDialog
	}
}
