// The Lines section: every line's state, the number shown, the default
// line, and how this computer is set up (managed by the service with its
// sync and reactivation, or a manual account).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	readonly property alias syncText: syncLine
	readonly property alias syncButton: syncButton
	signal reactivate()

	readonly property bool managed: Core.mode === "managed"

	objectName: "linesSection"
	// The provisioning sync's state: syncing, error and last.
	readonly property var sync: Core.syncState
	readonly property bool hasCallerIds: {
		for (const line of Core.lines)
			if ((line.caller_ids || []).length > 0)
				return true
		return false
	}
	readonly property var lineItems: {
		const items = [{ value: "", label: qsTr("Automatic (first connected line)") }]
		for (const line of Core.lines)
			items.push({ value: line.account, label: line.label })
		return items
	}
	// last: when the last sync was, as the screens write it.
	function syncWords(s, last) {
		if (s.syncing === true)
			return qsTr("Syncing…")
		if (s.error)
			return qsTr("The sync failed (%1).").arg(s.error)
		if (last !== "")
			return qsTr("Last sync: %1").arg(last)
		return ""
	}

	title: qsTr("Lines")

	ModelRows {
		model: Core.lines
		spacing: Theme.spacingRow
		LineStateRow {
			required property var modelData
			name: modelData.label
			lineState: modelData.state
			reason: modelData.reason
		}
	}
	ChoiceRow {
		objectName: "callerIdRow"
		visible: root.hasCallerIds
		label: qsTr("Number shown")
		key: "calls.caller_id_mode"
		fallback: "remember"
		box.objectName: "callerIdMode"
		items: [
			{ value: "remember", label: qsTr("The last one used with each person") },
			{ value: "main", label: qsTr("Always the main number") },
			{ value: "ask", label: qsTr("Ask on every call") }
		]
	}
	ChoiceRow {
		id: defaultLineRow
		objectName: "defaultLineRow"
		visible: Core.lines.length > 1
		label: qsTr("Default line for calls")
		items: root.lineItems
		value: Core.defaultLine
		locked: Core.defaultLineLocked
		box.objectName: "defaultLinePick"
		pick: (v) => Core.defaultLine = v
	}
	ReadText {
		objectName: "managedText"
		visible: root.managed
		text: qsTr("Managed by Sulvan  ·  %1").arg(Core.deviceId)
		Accessible.name: Theme.spoken([text])
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
	ReadText {
		id: syncLine
		objectName: "syncText"
		Layout.fillWidth: true
		visible: root.managed && text !== ""
		text: root.syncWords(root.sync, lastSync.written)
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		font.pixelSize: Theme.fontSmall
		color: root.sync.error ? Theme.danger : Theme.textSecondary

		WhenText {
			id: lastSync
			at: Number(root.sync.last) || 0
		}
	}
	// The buttons go one under the other where the column is too narrow
	// for them side by side (beside the after-call panel, in French).
	Flow {
		Layout.fillWidth: true
		spacing: Theme.spacingRow
		visible: Core.mode !== ""

		TextButton {
			id: syncButton
			objectName: "syncButton"
			visible: root.managed
			enabled: root.sync.syncing !== true
			text: qsTr("Sync now")
			onClicked: Core.syncProvisioning()
		}
		TextButton {
			objectName: "reactivateButton"
			visible: root.managed
			text: qsTr("Reactivate this phone…")
			onClicked: root.reactivate()
		}
		TextButton {
			objectName: "changeSetupButton"
			visible: Core.mode === "manual"
			text: qsTr("Change setup")
			onClicked: Core.leaveSetup()
		}
	}
}
