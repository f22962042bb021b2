// The Managed settings section: the line's technical settings as the
// service provisions them, read-only, each under a name that a person
// reads and with its value in words. A screen reader reads a row as it
// shows: its name and value, and its lock in words.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	// The words of a setting's value; a value without its own words shows
	// as the core holds it.
	function shownValue(key, v) {
		if (v === null || v === undefined)
			return ""
		if (typeof v === "boolean")
			return v ? qsTr("On") : qsTr("Off")
		if (key === "sip.register_expires")
			return qsTr("%1 s").arg(v)
		const words = {
			"none": qsTr("None"),
			"srtp": "SRTP",
			"srtp-mand": qsTr("SRTP (required)"),
			"dtls_srtp": "DTLS-SRTP",
			"udp": "UDP",
			"tcp": "TCP",
			"tls": qsTr("TLS (encrypted)")
		}
		const text = String(v)
		return words[text.toLowerCase()] || text
	}

	// Read once per update of the lines: Core.lines is built at each read.
	readonly property var lines: Core.lines

	// The transport that each line uses, in words: one word when every
	// line uses the same, else each line's name with its own; empty while
	// no line tells one.
	function lineTransports() {
		const lines = root.lines.filter(l => l.transport !== undefined && l.transport !== "")
		const words = lines.map(l => shownValue("sip.transport", l.transport))
		if (words.every(w => w === words[0]))
			return words.length > 0 ? words[0] : ""
		return lines.map((l, i) => qsTr("%1: %2", "line name: transport").arg(l.label).arg(words[i]))
			.join(", ")
	}
	// What a row shows: the transport as the lines use it, any other
	// setting as the core holds it.
	function rowValue(key, stored) {
		return key === "sip.transport" ? lineTransports() : shownValue(key, stored)
	}

	objectName: "managedSection"
	title: qsTr("Managed settings")
	visible: Core.mode === "managed"

	ModelRows {
		id: rows
		spacing: Theme.spacingRow
		model: [
			{ key: "media.encryption", label: qsTr("Call encryption") },
			{ key: "sip.transport", label: qsTr("Connection to the phone system") },
			{ key: "codecs.audio.opus", label: qsTr("Opus codec (HD voice)") },
			{ key: "codecs.audio.pcmu", label: qsTr("G.711 µ-law codec") },
			{ key: "codecs.audio.pcma", label: qsTr("G.711 A-law codec") },
			{ key: "sip.register_expires", label: qsTr("Registration renewed every") }
		]
		RowLayout {
			id: managedRow
			required property var modelData
			readonly property SettingValue stored: Core.settingValue(modelData.key)
			objectName: "managed_" + modelData.key
			readonly property string shown: root.rowValue(modelData.key, stored.value)
			readonly property bool locked: stored.value !== undefined && !stored.editable
			visible: stored.value !== undefined && !stored.hidden && shown !== ""
			spacing: Theme.spacingNormal
			// One text for a reader, as the eye reads the row.
			Accessible.role: Accessible.StaticText
			Accessible.name: Theme.spoken([modelData.label, shown])
			Accessible.description: locked ? qsTranslate("LockLabel", "Managed by your administrator") : ""

			Text {
				objectName: "managedName"
				Layout.fillWidth: true
				text: managedRow.modelData.label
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
				if (row && row.objectName === "managed_sip.transport")
					return { transport: row.visible ? root.lineTransports() : "",
						 at: Probe.centreOf(row.visible ? row : null) }
			}
			return {}
		}
	}
}
