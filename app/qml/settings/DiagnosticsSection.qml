// The Diagnostics section: the way to the diagnostics page, and what the
// call recorder kept for support does.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	signal openDiagnostics()

	objectName: "diagnosticsSection"
	title: qsTr("Diagnostics")

	ReadText {
		Layout.fillWidth: true
		text: qsTr("Test the network, the call quality and the audio, and send a report to support.")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: Theme.textSecondary
	}
	TextButton {
		objectName: "openDiagnostics"
		text: qsTr("Open diagnostics")
		onClicked: root.openDiagnostics()
	}
	ReadText {
		objectName: "recorderNote"
		Layout.fillWidth: true
		Layout.topMargin: -2
		visible: (Core.settingValue("diag.call_recording").value ?? true) === true
		text: qsTr("Your calls of the last %1 hours are kept on this computer, encrypted, so Sulvan support can find the cause of an audio problem. Only Sulvan can listen to them, and nothing is sent without you.")
			.arg(Core.settingValue("diag.call_recording_hours").value ?? 24)
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: Theme.textSecondary
	}
}
