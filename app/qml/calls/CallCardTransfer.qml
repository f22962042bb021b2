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
	// Worked out whether or not the row is open: the probe reports it.
	readonly property var matches: {
		// The user's own numbers are those of the lines.
		Core.lines
		const q = found.query
		const out = []
		if (q === "") {
			for (let i = 0; i < Core.contacts.count && out.length < 6; ++i) {
				const row = Core.contacts.item(i)
				if (row.source === "directory" && row.number && !Core.ownNumber(row.number))
					out.push({ name: row.name || "", number: row.number })
			}
			return out
		}
		for (const row of found.matches) {
			if (row.number === q || Core.ownNumber(row.number || ""))
				continue
			out.push({ name: row.name || "", number: row.number || "" })
			if (out.length === 4)
				break
		}
		return out
	}

	ContactMatches {
		id: found
		query: xferTo.text.trim()
		max: 5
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
	Repeater {
		model: xfer.matches

		ItemDelegate {
			id: choice

			required property var modelData

			Layout.fillWidth: true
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
