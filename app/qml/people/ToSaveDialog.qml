// The numbers the user talked with that no contact holds yet, each with
// its note and the recorded start of its call, to be saved as a contact or
// no longer offered.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: dialog

	readonly property var numbers: toSave.numbers

	// The user chose to save the number as a contact.
	signal createRequested(string number)

	function probeRows() {
		const rows = []
		for (let i = 0; i < rowList.count; ++i) {
			const row = rowList.itemAt(i)
			if (row)
				rows.push({ number: row.number, note: row.noteText,
					    create: Probe.centreOf(row.createButton),
					    dismiss: Probe.centreOf(row.dismissButton) })
		}
		return { rows: rows }
	}

	NumbersToSave { id: toSave }

	objectName: "toSaveDialog"
	preferredWidth: 560
	height: parent ? Math.min(560, parent.height - 2 * Theme.spacingPage) : 560
	title: qsTr("Numbers to save")

	onClosed: Core.stopMemo()

	ProbeTimer {
		tag: "to-save"
		active: dialog.visible
		report: () => dialog.probeRows()
	}

	ColumnLayout {
		anchors.fill: parent
		spacing: Theme.spacingNormal

		Text {
			Layout.fillWidth: true
			text: qsTr("The numbers you talked with that aren't in your contacts yet.")
			textFormat: Text.PlainText
			wrapMode: Text.Wrap
			font.pixelSize: Theme.fontSmall
			color: Theme.textSecondary
		}
		Text {
			objectName: "allSaved"
			visible: dialog.numbers.length === 0
			text: qsTr("Every number is saved.")
			textFormat: Text.PlainText
			color: Theme.textSecondary
		}
		ScrollView {
			id: scroll
			Layout.fillWidth: true
			Layout.fillHeight: true
			contentWidth: availableWidth
			clip: true

			ModelRows {
				id: rowList
				width: scroll.availableWidth
				spacing: Theme.spacingTight
				model: dialog.numbers

				ColumnLayout {
					id: row

					required property string modelData
					readonly property string number: modelData
					readonly property alias noteText: note.text
					readonly property alias createButton: createButton
					readonly property alias dismissButton: dismissButton

					spacing: Theme.spacingTight

					NumberFacts {
						id: facts
						number: row.number
					}
					Text {
						Layout.topMargin: Theme.spacingNormal
						text: Core.prettyNumber(row.number)
						textFormat: Text.PlainText
						font.pixelSize: Theme.fontSectionTitle
						font.bold: true
						color: Theme.text
					}
					TextField {
						id: note
						Layout.fillWidth: true
						placeholderText: qsTr("Who was this?")
						text: facts.note
						onEditingFinished: Core.setMemoNote(row.number, text)
					}
					MemoClipRow {
						Layout.fillWidth: true
						clip: facts.clip
					}
					RowLayout {
						spacing: Theme.spacingNormal

						TextButton {
							id: createButton
							objectName: "create"
							text: qsTr("Create contact")
							icon.source: Theme.icons + "plus.svg"
							onClicked: {
								Core.setMemoNote(row.number, note.text)
								dialog.createRequested(row.number)
							}
						}
						TextButton {
							id: dismissButton
							objectName: "dismiss"
							flat: true
							text: qsTr("Don't remind me")
							icon.source: Theme.icons + "bell-off.svg"
							onClicked: Core.memoDismiss(row.number)
						}
					}
					Rectangle {
						Layout.fillWidth: true
						Layout.topMargin: Theme.spacingSmall
						implicitHeight: 1
						color: Theme.divider
					}
				}
			}
		}
	}

	footer: DialogButtonBox {
		background: null

		TextButton {
			objectName: "close"
			text: qsTr("Close")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
	}
}
