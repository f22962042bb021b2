// The Managed settings section: the line's technical settings as the
// service provisions them, read-only.
import QtQuick
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	function shownValue(v) {
		if (typeof v === "boolean")
			return v ? "true" : "false"
		return v === null || v === undefined ? "" : String(v)
	}

	objectName: "managedSection"
	title: qsTr("Managed settings")
	visible: Core.mode === "managed"

	Repeater {
		model: ["media.encryption", "sip.transport", "codecs.audio.opus", "codecs.audio.pcmu",
			"codecs.audio.pcma", "sip.register_expires"]
		RowLayout {
			id: managedRow
			required property string modelData
			readonly property var entry: Core.settings[modelData]
			objectName: "managed_" + modelData
			Layout.fillWidth: true
			visible: entry !== undefined && entry.hide !== true
			spacing: 8

			Text {
				Layout.fillWidth: true
				text: managedRow.modelData
				textFormat: Text.PlainText
				elide: Text.ElideRight
				font.pixelSize: 12
				color: Theme.textSecondary
			}
			Text {
				objectName: "managedValue"
				text: managedRow.entry !== undefined ? root.shownValue(managedRow.entry.v) : ""
				textFormat: Text.PlainText
				font.pixelSize: 12
				color: Theme.text
			}
			Icon {
				objectName: "managedLock"
				visible: managedRow.entry !== undefined && managedRow.entry.edit !== true
				name: "lock"
				size: 12
				color: Theme.textSecondary
			}
		}
	}
}
