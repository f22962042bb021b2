// Sends Sulvan a suggestion (a new feature or a change) and lists the
// user's earlier suggestions with their status and answer. The result of a
// send lands here also when the dialog was closed and opened again.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: dialog

	property string kind: "feature"
	property string error: ""
	property bool sending: false
	property string sentRef: ""

	function openNow() {
		kind = "feature"
		titleField.text = ""
		bodyField.text = ""
		error = ""
		sentRef = ""
		sending = false
		Core.loadSuggestions()
		open()
	}
	function errorText(code) {
		if (code === "rate_limited")
			return qsTr("You sent many suggestions today: try again tomorrow.")
		if (code === "not_active")
			return qsTr("Suggestions need a phone activated with Sulvan.")
		return qsTr("The suggestion couldn't be sent (%1).").arg(code)
	}
	function report() {
		const statuses = []
		for (const s of Core.suggestions)
			statuses.push(s.status)
		return {
			kind: kind, error: error, sent: sentRef, count: Core.suggestions.length,
			statuses: statuses, feature: Probe.centreOf(optFeature), change: Probe.centreOf(optChange),
			title: Probe.centreOf(titleField), body: Probe.centreOf(bodyField), send: Probe.centreOf(sendButton)
		}
	}

	objectName: "suggestionsDialog"
	preferredWidth: 600
	height: parent ? Math.min(620, parent.height - 60) : 620
	padding: Theme.spacingPage
	title: qsTr("Suggest an improvement")

	Connections {
		target: Core
		function onSuggestionSent(ok, ref, code) {
			dialog.sending = false
			if (ok) {
				titleField.text = ""
				bodyField.text = ""
				dialog.sentRef = ref
			} else {
				dialog.error = dialog.errorText(code)
			}
		}
	}
	ProbeTimer {
		tag: "suggestions"
		active: dialog.visible
		report: () => dialog.report()
	}

	ScrollView {
		id: scroll
		anchors.fill: parent
		clip: true
		contentWidth: availableWidth

		ColumnLayout {
			width: scroll.availableWidth
			spacing: Theme.spacingRow

			Text {
				Layout.fillWidth: true
				text: qsTr("Tell Sulvan what you'd like Sulvan Ilo to do, or to do differently. We read every suggestion and you'll see our decision here.")
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				font.pixelSize: Theme.fontBody
				color: Theme.textSecondary
			}
			RowLayout {
				spacing: Theme.spacingWide
				RadioChoice {
					id: optFeature
					objectName: "optFeature"
					text: qsTr("A new feature")
					checked: dialog.kind === "feature"
					onClicked: dialog.kind = "feature"
					FocusRing {}
				}
				RadioChoice {
					id: optChange
					objectName: "optChange"
					text: qsTr("A change")
					checked: dialog.kind === "change"
					onClicked: dialog.kind = "change"
					FocusRing {}
				}
			}
			TextField {
				id: titleField
				objectName: "titleField"
				Layout.fillWidth: true
				maximumLength: 120
				placeholderText: qsTr("In a few words")
				Accessible.name: placeholderText
				onTextChanged: {
					dialog.error = ""
					dialog.sentRef = ""
				}
			}
			MultiLineField {
				id: bodyField
				objectName: "bodyField"
				Layout.fillWidth: true
				Layout.preferredHeight: 110
				wrapMode: TextEdit.Wrap
				textFormat: TextEdit.PlainText
				placeholderText: qsTr("Details: what you do, what would help (optional)")
				color: Theme.text
				background: Rectangle {
					radius: Theme.radiusChip
					color: Theme.surfaceSunken
					border.color: bodyField.activeFocus ? Theme.accent : Theme.divider
				}
			}
			RowLayout {
				Layout.fillWidth: true
				spacing: Theme.spacingRow

				Text {
					objectName: "result"
					Layout.fillWidth: true
					text: dialog.error !== "" ? dialog.error
						: dialog.sentRef !== "" ? qsTr("Thank you! Suggestion %1 was sent.").arg(dialog.sentRef) : ""
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: Theme.fontBody
					color: dialog.error !== "" ? Theme.danger : Theme.success
				}
				PrimaryButton {
					id: sendButton
					objectName: "sendButton"
					text: dialog.sending ? qsTr("Sending…") : qsTr("Send")
					enabled: !dialog.sending && titleField.text.trim() !== ""
					onClicked: {
						dialog.sending = true
						dialog.error = ""
						Core.sendSuggestion(dialog.kind, titleField.text, bodyField.text)
					}
				}
			}
			Text {
				objectName: "mine"
				Layout.fillWidth: true
				Layout.topMargin: Theme.spacingRow
				visible: Core.suggestions.length > 0
				text: qsTr("My suggestions")
				textFormat: Text.PlainText
				font.bold: true
				color: Theme.text
			}
			ModelRows {
				model: Core.suggestions
				spacing: Theme.spacingRow
				SuggestionCard {
					required property var modelData
					entry: modelData
				}
			}
		}
	}

	footer: DialogButtonBox {
		background: null
		padding: Theme.spacingPage
		topPadding: 0

		TextButton {
			objectName: "close"
			text: qsTr("Close")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
	}
}
