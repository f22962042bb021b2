// The do-not-disturb rules: off, on or on a weekly schedule, its days and
// hours, who may still ring and whether a number that calls again rings.
// Every control shows the stored rule and writes only when the user picks.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: box

	readonly property string mode: String(modeRow.stored.value ?? "off")
	readonly property string days: storedDays()
	readonly property var week: ["mon", "tue", "wed", "thu", "fri", "sat", "sun"]
	// Every quarter of an hour: its stored value, and its label written
	// as the language writes a time of day.
	readonly property var times: {
		const list = []
		for (let m = 0; m < 1440; m += 15)
			list.push({ value: hhmm(m), label: (Core.language, Core.formatClock(m)) })
		return list
	}
	readonly property bool overnight: minutes(storedTime("dnd.start", "22:00")) > minutes(storedTime("dnd.end", "07:00"))
	readonly property ComboBox modeBox: modeRow.box

	function locked(k) {
		return Core.settingValue(k).locked
	}
	// The stored days and times; a binding that reads them runs again at
	// every report of their key, a refused change included.
	function storedDays() {
		return String(Core.settingValue("dnd.days").value ?? "mon,tue,wed,thu,fri")
	}
	function storedTime(k, fallback) {
		return String(Core.settingValue(k).value ?? fallback)
	}
	function hhmm(m) {
		return ("0" + Math.floor(m / 60)).slice(-2) + ":" + ("0" + m % 60).slice(-2)
	}
	// NaN when the text doesn't hold two leading whole numbers.
	function minutes(t) {
		const parts = t.split(":")
		if (parts.length < 2)
			return NaN
		return parseInt(parts[0], 10) * 60 + parseInt(parts[1], 10)
	}
	function timeIndex(t) {
		const stored = hhmm(minutes(t))
		const i = times.findIndex(time => time.value === stored)
		return i < 0 ? 0 : i
	}
	// The week in its order: the toggled day as the chip now says, every
	// other day as last stored.
	function toggled(day, on) {
		const kept = days.split(",")
		return week.filter(d => d === day ? on : kept.indexOf(d) >= 0).join(",")
	}

	objectName: "dndBox"
	Layout.fillWidth: true
	spacing: Theme.spacingRow

	ChoiceRow {
		id: modeRow
		label: qsTr("Do not disturb")
		key: "dnd.mode"
		fallback: "off"
		boxWidth: 220
		box.objectName: "dndMode"
		items: [
			{ value: "off", label: qsTr("Off") },
			{ value: "on", label: qsTr("On") },
			{ value: "schedule", label: qsTr("On a schedule") }
		]
	}
	ReadText {
		objectName: "dndExplain"
		Layout.fillWidth: true
		text: qsTr("Calls held back get a busy signal (they go to voicemail) and show in the history as missed, without a sound.")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
	Flow {
		Layout.fillWidth: true
		visible: box.mode === "schedule"
		spacing: Theme.spacingSmall

		Repeater {
			model: [
				{ key: "mon", label: qsTr("Mon") }, { key: "tue", label: qsTr("Tue") },
				{ key: "wed", label: qsTr("Wed") }, { key: "thu", label: qsTr("Thu") },
				{ key: "fri", label: qsTr("Fri") }, { key: "sat", label: qsTr("Sat") },
				{ key: "sun", label: qsTr("Sun") }
			]
			DayChip {
				required property var modelData
				objectName: "dndDay_" + modelData.key
				text: modelData.label
				enabled: !box.locked("dnd.days")
				checked: box.storedDays().indexOf(modelData.key) >= 0
				onToggled: Core.setSetting("dnd.days", box.toggled(modelData.key, checked))
			}
		}
	}
	RowLayout {
		visible: box.mode === "schedule"
		spacing: Theme.spacingNormal

		Text {
			text: qsTr("From")
			textFormat: Text.PlainText
			color: Theme.text
		}
		ChoiceBox {
			objectName: "dndStart"
			Layout.preferredWidth: 110
			model: box.times
			textRole: "label"
			enabled: !box.locked("dnd.start")
			currentIndex: box.timeIndex(box.storedTime("dnd.start", "22:00"))
			label: qsTr("From")
			onActivated: (i) => Core.setSetting("dnd.start", box.times[i].value)
		}
		Text {
			text: qsTr("to")
			textFormat: Text.PlainText
			color: Theme.text
		}
		ChoiceBox {
			objectName: "dndEnd"
			Layout.preferredWidth: 110
			model: box.times
			textRole: "label"
			enabled: !box.locked("dnd.end")
			currentIndex: box.timeIndex(box.storedTime("dnd.end", "07:00"))
			label: qsTr("to")
			onActivated: (i) => Core.setSetting("dnd.end", box.times[i].value)
		}
	}
	Text {
		objectName: "dndOvernight"
		Layout.fillWidth: true
		visible: box.mode === "schedule" && box.overnight
		text: qsTr("Until the next morning for the chosen days.")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
	ChoiceRow {
		visible: box.mode !== "off"
		label: qsTr("Can still ring")
		key: "dnd.allow"
		lockShown: false
		fallback: "none"
		boxWidth: 220
		box.objectName: "dndAllow"
		items: [
			{ value: "none", label: qsTr("Nobody") },
			{ value: "favorites", label: qsTr("Favorites") },
			{ value: "contacts", label: qsTr("All contacts") }
		]
	}
	ChoiceRow {
		id: repeatRow
		visible: box.mode !== "off"
		label: qsTr("A number that calls again rings")
		key: "dnd.repeat_s"
		lockShown: false
		value: Number(repeatRow.stored.value ?? 0)
		boxWidth: 220
		box.objectName: "dndRepeat"
		items: [
			{ value: 0, label: qsTr("Never") },
			{ value: 60, label: qsTr("within %1 min").arg(1) },
			{ value: 180, label: qsTr("within %1 min").arg(3) },
			{ value: 300, label: qsTr("within %1 min").arg(5) },
			{ value: 900, label: qsTr("within %1 min").arg(15) }
		]
	}
}
