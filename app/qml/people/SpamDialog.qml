// Reports a number as spam: its calls are labelled on this computer (they
// still ring) and the phone service gets the report, with a note and, when
// the start of a call with the number was recorded, that clip if the user
// agrees (or always agreed).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: dialog

	property string number: ""
	property var memoClip: ({})
	readonly property bool hasClip: memoClip && memoClip.id !== undefined && String(memoClip.id) !== ""
	readonly property alias yes: reportButton

	function openFor(n) {
		number = n
		memoClip = Core.memoClipFor(n)
		note.text = ""
		const always = Core.setting("calls.spam_send_clip", false) === true
		sendClip.checked = always
		alwaysSend.checked = always
		open()
	}
	function report() {
		if (hasClip && alwaysSend.checked !== (Core.setting("calls.spam_send_clip", false) === true))
			Core.setSetting("calls.spam_send_clip", alwaysSend.checked)
		Core.markSpam(number, note.text, hasClip && sendClip.checked ? String(memoClip.id) : "")
	}

	objectName: "spamDialog"
	preferredWidth: 460
	title: qsTr("Report as spam")

	onAccepted: report()
	onClosed: Core.stopMemo()

	ProbeTimer {
		tag: "spam-dialog"
		active: dialog.visible
		report: () => ({
			number: dialog.number,
			clip: dialog.hasClip,
			sendClip: sendClip.visible ? sendClip.checked : null,
			always: alwaysSend.visible ? alwaysSend.checked : null,
			sendClipAt: Probe.centreOf(sendClip),
			alwaysAt: Probe.centreOf(alwaysSend),
			yes: Probe.centreOf(reportButton),
			cancel: Probe.centreOf(cancelButton)
		})
	}

	ColumnLayout {
		anchors.fill: parent
		spacing: Theme.spacingNormal

		Text {
			text: Core.prettyNumber(dialog.number)
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontDialogTitle
			font.bold: true
			color: Theme.text
		}
		Text {
			Layout.fillWidth: true
			text: qsTr("Its calls will show « Reported spam » on this computer (they still ring). Sulvan gets the report; once the number is confirmed, all its customers see it as likely spam.")
			textFormat: Text.PlainText
			wrapMode: Text.Wrap
			font.pixelSize: Theme.fontSmall
			color: Theme.textSecondary
		}
		TextField {
			id: note
			objectName: "spamNote"
			Layout.fillWidth: true
			placeholderText: qsTr("What they wanted (optional)")
			Accessible.name: placeholderText
		}
		MemoClipRow {
			Layout.fillWidth: true
			clip: dialog.memoClip
			deletable: false
		}
		TickBox {
			id: sendClip
			objectName: "sendClip"
			visible: dialog.hasClip
			text: qsTr("Send the first 15 seconds to Sulvan to confirm")
			onToggled: if (!checked) alwaysSend.checked = false
		}
		TickBox {
			id: alwaysSend
			objectName: "alwaysSend"
			visible: dialog.hasClip && sendClip.checked
			// Under the box above it, one box further in.
			leftPadding: sendClip.leftPadding + sendClip.indicator.width
			text: qsTr("Always send them, without asking")
		}
	}

	footer: DialogButtonBox {
		background: null

		TextButton {
			id: cancelButton
			objectName: "spamCancel"
			text: qsTr("Cancel")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
		TextButton {
			id: reportButton
			objectName: "spamReport"
			text: qsTr("Report")
			DialogButtonBox.buttonRole: Dialog.AcceptRole
		}
	}
}
