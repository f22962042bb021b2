// The Calls section's last rows: how a ringing call shows, the answer and
// decline keys and how far the desktop took them, quitting when the window
// closes and starting with the computer.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: root

	// The desktop's alerts, when the host has them: a context property,
	// which qmllint cannot see.
	readonly property var alerts: typeof Alerts !== "undefined" ? Alerts : null // qmllint disable unqualified
	readonly property bool canPlace: alerts ? alerts.canPlaceWindows : true
	readonly property string keysState: alerts ? alerts.shortcutState : "off"
	readonly property alias answerKeys: answerKeys
	readonly property alias declineKeys: declineKeys

	// The desktop's word on the keys; where it gave none (no global keys
	// on this desktop, or none asked for yet) the window's own shortcuts
	// still answer with the keys shown, so "no keys" only once both are
	// turned off.
	function keysText(state, anySet) {
		if (state === "global")
			return qsTr("They work from any application, even while you type in a document.")
		if (state === "pending")
			return qsTr("Waiting for the system to confirm the keys…")
		if (state === "app" || anySet)
			return qsTr("They work while Sulvan Ilo is in front: the system didn't allow keys for every application.")
		return qsTr("No keys: answer with the mouse.")
	}

	Layout.fillWidth: true
	spacing: Theme.spacingRow

	ChoiceRow {
		id: incomingRow
		label: qsTr("Show incoming calls")
		key: "ui.incoming_call"
		fallback: "window_center"
		boxWidth: 280
		box.objectName: "incomingPick"
		items: {
			const list = [
				{ value: "window_center", label: qsTr("Window in the middle") },
				{ value: "window_corner", label: qsTr("Window in the top right corner") }
			]
			if (Qt.platform.os !== "windows")
				list.push({ value: "notification", label: qsTr("Desktop notification") })
			return list
		}
	}
	Text {
		objectName: "placementNote"
		Layout.fillWidth: true
		visible: !root.canPlace && incomingRow.box.currentValue === "window_corner"
		text: qsTr("This desktop places windows itself (Wayland): the window opens in the middle. Choose the desktop notification to keep it out of the way.")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
	ShortcutField {
		id: answerKeys
		objectName: "answerKeys"
		key: "ui.answer_shortcut"
		fallback: "Ctrl+Alt+A"
		label: qsTr("Answer key")
	}
	ShortcutField {
		id: declineKeys
		objectName: "declineKeys"
		key: "ui.decline_shortcut"
		fallback: "Ctrl+Alt+R"
		label: qsTr("Decline key")
	}
	ReadText {
		objectName: "keysState"
		Layout.fillWidth: true
		text: root.keysText(root.keysState, answerKeys.value !== "" || declineKeys.value !== "")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
	SwitchRow {
		key: "ui.exit_on_close"
		label: qsTr("Quit when closing the window")
	}
	SwitchRow {
		key: "ui.auto_start"
		label: qsTr("Start with the computer")
	}
}
