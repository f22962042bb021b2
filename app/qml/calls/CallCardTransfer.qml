// The transfer tools of a call card: a blind transfer to a typed or chosen
// number, a transfer straight into a colleague's voicemail box, and the
// choices (colleagues of the directory, or the contacts that match), never
// the user's own line.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: xfer

	required property string callId
	readonly property alias field: xferTo
	readonly property alias voicemailButton: xferVm
	readonly property string extension: {
		const t = xferTo.text.trim()
		return /^[0-9]{1,32}$/.test(t) ? t : ""
	}
	// Chosen whether or not the row is open: the probe reports them.
	readonly property alias matches: choices.choices

	TransferChoices {
		id: choices
		query: xferTo.text.trim()
	}

	function transfer() {
		Core.transfer(callId, xferTo.text)
		done()
	}

	function transferToVoicemail() {
		Voicemail.transferToVoicemail(callId, extension)
		done()
	}

	function done() {
		xferTo.text = ""
		visible = false
	}

	spacing: Theme.spacingSmall

	RowLayout {
		Layout.fillWidth: true
		spacing: Theme.spacingSmall

		TextField {
			id: xferTo
			objectName: "xferTo"
			Layout.fillWidth: true
			placeholderText: qsTranslate("CallCard", "Transfer to… (number)")
			onAccepted: if (xferGo.enabled) xfer.transfer()
		}
		TextButton {
			id: xferGo
			objectName: "xferGo"
			focusPolicy: Qt.NoFocus
			enabled: xferTo.text.trim() !== ""
			text: qsTranslate("CallCard", "Transfer")
			onClicked: xfer.transfer()
		}
	}
	TextButton {
		id: xferVm
		objectName: "transferToVoicemail"
		Layout.fillWidth: true
		focusPolicy: Qt.NoFocus
		enabled: xfer.extension !== ""
		text: qsTranslate("CallCard", "To the voicemail of %1").arg(xfer.extension !== "" ? xfer.extension : "…")
		icon.source: Theme.icons + "voicemail.svg"
		onClicked: xfer.transferToVoicemail()
	}
	ModelRows {
		model: xfer.matches
		spacing: xfer.spacing

		ListEntry {
			id: choice

			required property var modelData

			focusPolicy: Qt.NoFocus
			text: [modelData.name, modelData.number].filter((part) => part !== "")
				.map((part) => Core.isolated(part)).join("  ·  ")
			onClicked: xferTo.text = modelData.number

			contentItem: Text {
				text: choice.text
				textFormat: Text.PlainText
				elide: Text.ElideRight
				verticalAlignment: Text.AlignVCenter
				color: Theme.text
			}
		}
	}
}
