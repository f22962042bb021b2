// Which of the line's outside numbers a call shows, asked before the call
// goes out when the core says to ask. For an emergency number it lists the
// numbers with an emergency address and counts down, then calls with the
// main number. The dialog places the asked call itself, at most once.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import SvIlo

Dialog {
	id: dialog

	property var ask: ({})
	property int left: 0
	property bool done: false
	readonly property bool emergency: ask.emergency === true
	readonly property string pick: ask.pick !== undefined ? String(ask.pick) : ""

	function openFor(a) {
		ask = a
		done = false
		const wait = Number(a.wait_ms) || 5000
		left = Math.max(1, Math.round(wait / 1000))
		if (emergency)
			countdown.restart()
		else
			countdown.stop()
		open()
	}

	/* Places the asked call showing number; an emergency call with the
	 * main number goes out with no caller ID at all. */
	function go(number) {
		if (done)
			return
		done = true
		countdown.stop()
		let main = ""
		for (const c of ask.choices || [])
			if (c.main === true)
				main = c.number
		Core.dialWith(ask.to || "", ask.account || "",
			      emergency && number === main ? "" : number)
		close()
	}

	function choiceTitle(c) {
		const extra = c.main ? qsTr("Main number") : c.label || ""
		const pretty = Core.prettyNumber(c.number)
		return extra !== "" ? pretty + "  ·  " + extra : pretty
	}

	function probeChoices() {
		// The rows in their order, the Repeater that makes them aside.
		const choices = []
		for (let i = 0; i < rows.children.length; ++i) {
			const row = rows.children[i]
			if (row instanceof PlainButton)
				choices.push({ number: row.modelData.number, pos: Probe.centreOf(row) })
		}
		Probe.report("caller-id-ask", { emergency: emergency, pick: pick, left: left, choices: choices })
	}

	objectName: "callerIdDialog"
	parent: T.Overlay.overlay
	anchors.centerIn: parent
	width: parent ? Math.min(440, parent.width - 40) : 440
	modal: true
	focus: true
	closePolicy: emergency ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
	title: emergency ? qsTr("Emergency 911") : qsTr("Call with which number?")

	onOpened: if (Probe.on) probeTimer.restart()

	OpenerFocus {
		popup: dialog
	}
	onClosed: {
		done = true
		countdown.stop()
	}

	Timer {
		id: countdown
		objectName: "countdown"
		interval: 1000
		repeat: true
		onTriggered: {
			dialog.left -= 1
			if (dialog.left <= 0)
				dialog.go(dialog.pick)
		}
	}
	Timer {
		id: probeTimer
		interval: 300
		onTriggered: dialog.probeChoices()
	}

	// The dialog's one child rather than its contentItem: the rows' ids,
	// which the probe reads, could not be deferred.
	ColumnLayout {
		id: column
		anchors.fill: parent
		spacing: Theme.spacingSmall

		Text {
			objectName: "countdownLine"
			Layout.fillWidth: true
			visible: dialog.emergency
			text: qsTr("Calling 911 with the main number in %1 s").arg(dialog.left)
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			font.pixelSize: Theme.fontSectionTitle
			font.bold: true
			color: Theme.danger
		}
		Text {
			objectName: "prompt"
			visible: dialog.emergency
			text: qsTr("Which number and address?")
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontSmall
			color: Theme.textSecondary
		}

		ModelRows {
			id: rows
			model: dialog.ask.choices || []
			spacing: column.spacing

			PlainButton {
				id: row
				required property var modelData
				readonly property string title: dialog.choiceTitle(modelData)
				readonly property string address:
					dialog.emergency && modelData.address ? String(modelData.address) : ""

				objectName: "callerId-" + modelData.number
				implicitHeight: implicitContentHeight + 16
				hoverEnabled: true
				Accessible.name: Theme.spoken([title])
				onClicked: dialog.go(modelData.number)

				background: Rectangle {
					radius: Theme.radiusControl
					color: row.hovered ? Theme.surfaceHover : Theme.transparent
					border.color: Theme.divider
					border.width: 1
				}
				contentItem: ColumnLayout {
					spacing: Theme.spacingHair
					Text {
						objectName: "rowTitle"
						Layout.fillWidth: true
						Layout.leftMargin: Theme.spacingLoose
						Layout.topMargin: Theme.spacingNormal
						text: row.title
						textFormat: Text.PlainText
						font.pixelSize: Theme.fontButton
						font.bold: row.modelData.number === dialog.ask.pick
						color: Theme.text
					}
					Text {
						objectName: "rowAddress"
						Layout.fillWidth: true
						Layout.leftMargin: Theme.spacingLoose
						Layout.bottomMargin: Theme.spacingNormal
						visible: row.address !== ""
						text: row.address
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						font.pixelSize: Theme.fontSmall
						color: Theme.textSecondary
					}
				}
			}
		}

		RowLayout {
			Layout.fillWidth: true
			Layout.topMargin: Theme.spacingSmall
			Item { Layout.fillWidth: true }
			TextButton {
				objectName: "dialogButton"
				text: dialog.emergency ? qsTr("Call now") : qsTr("Cancel")
				onClicked: dialog.emergency ? dialog.go(dialog.pick) : dialog.close()
			}
		}
	}
}
