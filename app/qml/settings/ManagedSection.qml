// The Managed settings section: the line's technical settings as the
// service provisions them, read-only: each row names the setting by its
// key and shows the value the core holds, as support and the
// administrator's console name them. A screen reader reads a row as it
// shows: its key and value, and its lock in words.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	// A value as the core holds it: a boolean as true or false, a number
	// in its shortest form, a text unchanged.
	function shownValue(v) {
		if (v === null || v === undefined)
			return ""
		return String(v)
	}

	objectName: "managedSection"
	title: qsTr("Managed settings")
	visible: Core.mode === "managed"

	ModelRows {
		id: rows
		// As wide as the section: rows shown after the section's first
		// layout would otherwise keep no width of their own.
		width: parent ? parent.width : 0
		spacing: Theme.spacingRow
		model: ["media.encryption", "sip.transport", "codecs.audio.opus", "codecs.audio.pcmu",
			"codecs.audio.pcma", "sip.register_expires"]
		RowLayout {
			id: managedRow
			required property string modelData
			readonly property SettingValue stored: Core.settingValue(modelData)
			objectName: "managed_" + modelData
			readonly property string shown: root.shownValue(stored.value)
			readonly property bool locked: stored.value !== undefined && !stored.editable
			visible: stored.value !== undefined && !stored.hidden
			spacing: Theme.spacingNormal
			// One text for a reader, as the eye reads the row.
			Accessible.role: Accessible.StaticText
			Accessible.name: Theme.spoken([modelData, shown])
			Accessible.description: locked ? qsTranslate("LockLabel", "Managed by your administrator") : ""

			Text {
				objectName: "managedName"
				Layout.fillWidth: true
				text: managedRow.modelData
				textFormat: Text.PlainText
				elide: Text.ElideRight
				font.pixelSize: Theme.fontSmall
				color: Theme.textSecondary
				Accessible.ignored: true
			}
			Text {
				objectName: "managedValue"
				text: managedRow.shown
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontSmall
				color: Theme.text
				Accessible.ignored: true
			}
			Icon {
				objectName: "managedLock"
				visible: managedRow.locked
				name: "lock"
				size: Theme.iconInline
				color: Theme.textSecondary
			}
		}
	}

	ProbeTimer {
		tag: "managed-settings"
		active: root.visible
		report: () => {
			for (let i = 0; i < rows.count; ++i) {
				const row = rows.itemAt(i) as RowLayout
				if (!row || row.objectName !== "managed_sip.transport")
					continue
				const value = root.shownValue(Core.settingValue("sip.transport").value)
				return { transport: row.visible ? value : "", at: Probe.centreOf(row.visible ? row : null) }
			}
			return {}
		}
	}
}
