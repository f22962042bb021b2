// Everything about one number: who it is (a contact of the user's book or
// of a shared book, a directory colleague, or nobody known), what can be
// done with it, the user's note and the recorded start of a call for a
// number nobody knows, and its texts and calls.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: card

	property string number: ""
	// The contact row the card is about when it has no number.
	property string contactId: ""
	property var p: ({})
	readonly property bool numbered: number !== ""
	readonly property string source: p.source || ""
	readonly property string name: p.name || ""
	readonly property bool extension: numbered && (source === "directory" || (number.length >= 2 && number.length <= 6))
	readonly property bool textable: Core.smsEnabled && Core.spamReportable(number)
	readonly property string spam: facts.spam
	readonly property var activity: (p.texts || []).concat(p.calls || [])

	signal smsRequested(string number)
	signal chatRequested(string number)
	signal conversationRequested(string id)

	NumberFacts {
		id: facts
		number: card.number
	}

	// n: the number; contact: the id of a contact row without a number.
	function openFor(n, contact) {
		number = n
		contactId = n === "" && contact ? contact : ""
		refresh()
		open()
	}
	function refresh() {
		if (contactId === "") {
			p = Core.person(number)
			return
		}
		// A number given to the contact meanwhile is the card's.
		p = Core.contactPerson(contactId)
		number = p.number || ""
	}
	function sourceLabel(s) {
		if (s === "directory")
			return qsTr("Company directory")
		if (s === "local")
			return qsTr("My contacts")
		if (s === "shared")
			return qsTr("Shared contacts")
		return ""
	}
	// The moment of a text or a call.
	function activityAt(row) {
		return Number(row.kind === "sms" ? row.last_at : row.started) || 0
	}
	// when: activityAt(row) as the screens write it.
	function activityText(row, when) {
		if (row.kind === "sms")
			return (row.last_body || "") + "  ·  " + when
		let text = when
		if (row.duration > 0)
			text += "  ·  " + Core.formatDuration(row.duration, Core.language)
		else if (row.outcome)
			text += "  ·  " + row.outcome
		else if (row.missed === true)
			text += "  ·  " + qsTr("Missed")
		return text
	}
	function activityIcon(row) {
		if (row.kind === "sms")
			return "chat"
		return row.missed === true ? "call-missed" : row.dir === "in" ? "call-in" : "call-out"
	}
	// Closes the card, then hands the number on.
	function leave(action) {
		const n = number
		close()
		action(n)
	}

	objectName: "personCard"
	// Whose card it is, for a screen reader: the card draws it itself.
	title: card.name !== "" ? card.name : Core.prettyNumber(card.number)
	titleShown: false
	preferredWidth: 460
	height: parent ? Math.min(620, parent.height - 2 * Theme.spacingPage) : 620
	padding: Theme.spacingWide

	onClosed: Core.stopMemo()

	Connections {
		target: card.visible ? Core : null
		function onMemoChanged() { card.refresh() }
		function onSpamChanged() { card.refresh() }
	}
	// The contacts' model is a QObject, which the lint can't see: it
	// can't follow the model's base class into Qt's models module.
	Connections {
		target: card.visible ? Core.contacts : null // qmllint disable type
		function onCountChanged() { card.refresh() }
		function onDataChanged() { card.refresh() }
	}

	ProbeTimer {
		tag: "person"
		active: card.visible
		report: () => ({
			number: card.number,
			name: title.text,
			source: card.source,
			calls: (card.p.calls || []).length,
			texts: (card.p.texts || []).length,
			spam: card.spam,
			place: place.visible ? place.text : "",
			call: Probe.centreOf(callButton),
			sms: Probe.centreOf(smsButton),
			create: Probe.centreOf(createButton),
			edit: Probe.centreOf(editButton),
			report: Probe.centreOf(reportButton),
			close: Probe.centreOf(closeButton)
		})
	}

	ColumnLayout {
		anchors.fill: parent
		spacing: Theme.spacingNormal

		Rectangle {
			Layout.alignment: Qt.AlignHCenter
			implicitWidth: 64
			implicitHeight: 64
			radius: width / 2
			color: Theme.accentSoft

			Text {
				objectName: "avatar"
				anchors.centerIn: parent
				text: card.name !== "" ? String.fromCodePoint(card.name.codePointAt(0)).toUpperCase() : "#"
				textFormat: Text.PlainText
				font.pixelSize: 26
				font.bold: true
				color: Theme.accentSoftText
			}
		}
		ReadText {
			heading: true
			id: title
			objectName: "personTitle"
			Layout.fillWidth: true
			horizontalAlignment: Text.AlignHCenter
			text: card.name !== "" ? card.name : Core.prettyNumber(card.number)
			textFormat: Text.PlainText
			elide: Text.ElideRight
			maximumLineCount: 1
			font.pixelSize: Theme.fontDisplay
			font.bold: true
			color: Theme.text
		}
		ReadText {
			Layout.alignment: Qt.AlignHCenter
			visible: card.name !== "" && card.numbered
			text: Core.prettyNumber(card.number)
			textFormat: Text.PlainText
			color: Theme.textSecondary
		}
		ReadText {
			id: place
			Layout.alignment: Qt.AlignHCenter
			text: facts.place
			visible: text !== ""
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontSmall
			color: Theme.textSecondary
		}
		SpamBadge {
			Layout.alignment: Qt.AlignHCenter
			kind: card.spam
		}
		ReadText {
			objectName: "sourceLabel"
			Layout.alignment: Qt.AlignHCenter
			visible: text !== ""
			text: card.sourceLabel(card.source)
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontSmall
			color: Theme.accent
		}
		RowLayout {
			Layout.alignment: Qt.AlignHCenter
			Layout.topMargin: Theme.spacingSmall
			// A contact without a number has nothing to call or write to;
			// the row goes, with the room it would take.
			visible: card.numbered
			spacing: Theme.spacingNormal

			TextButton {
				id: callButton
				objectName: "personCall"
				text: qsTr("Call")
				icon.source: Theme.icons + "phone.svg"
				onClicked: card.leave((n) => Core.dial(n, Core.lineForNumber(n)))
			}
			TextButton {
				id: smsButton
				objectName: "personSms"
				visible: card.textable
				text: qsTr("Text")
				icon.source: Theme.icons + "chat.svg"
				onClicked: card.leave((n) => card.smsRequested(n))
			}
			TextButton {
				objectName: "personChat"
				visible: Core.chatEnabled && card.extension
				text: qsTr("Message")
				icon.source: Theme.icons + "chat.svg"
				onClicked: card.leave((n) => card.chatRequested(n))
			}
		}
		RowLayout {
			Layout.alignment: Qt.AlignHCenter
			// As tall as its buttons, none shown included: the room
			// left over is the activity list's.
			Layout.fillHeight: false
			spacing: Theme.spacingNormal

			TextButton {
				id: createButton
				objectName: "personCreate"
				flat: true
				visible: card.source === "" && card.numbered
				text: qsTr("Create contact")
				icon.source: Theme.icons + "plus.svg"
				onClicked: editor.openFor(Core.newContact(card.number, card.name))
			}
			TextButton {
				id: editButton
				objectName: "personEdit"
				flat: true
				visible: card.source === "local" && card.p.contact !== undefined
				text: qsTr("Edit contact")
				icon.source: Theme.icons + "edit.svg"
				onClicked: editor.openFor(card.p.contact)
			}
			TextButton {
				objectName: "personUnmark"
				flat: true
				visible: card.spam === "mine"
				text: qsTr("Not spam")
				onClicked: Core.unmarkSpam(card.number)
			}
			TextButton {
				id: reportButton
				objectName: "personReport"
				flat: true
				visible: card.spam !== "mine" && card.source === "" && Core.spamReportable(card.number)
				text: qsTr("Report as spam")
				icon.source: Theme.icons + "bell-off.svg"
				onClicked: spamDialog.openFor(card.number)
			}
		}
		ColumnLayout {
			Layout.fillWidth: true
			visible: card.source === "" && card.numbered
			spacing: Theme.spacingTight

			TextField {
				id: note
				objectName: "personNote"
				Layout.fillWidth: true
				placeholderText: qsTr("Who was this?")
				Accessible.name: placeholderText
				text: facts.note
				onEditingFinished: Core.setMemoNote(card.number, text)
			}
			MemoClipRow {
				Layout.fillWidth: true
				clip: facts.clip
			}
		}
		Rectangle {
			Layout.fillWidth: true
			implicitHeight: 1
			color: Theme.divider
		}
		ReadText {
			objectName: "noActivity"
			visible: card.activity.length === 0
			text: qsTr("No calls or texts with them yet")
			textFormat: Text.PlainText
			color: Theme.textSecondary
		}
		ListView {
			id: activityList
			objectName: "activity"
			Layout.fillWidth: true
			Layout.fillHeight: true
			clip: true
			model: card.activity
			boundsBehavior: Flickable.StopAtBounds

			WheelScroll {
				flickable: activityList
			}
			FocusInView {
				flickable: activityList
			}

			delegate: Item {
				id: entry

				required property var modelData

				width: ListView.view.width
				height: Theme.largeControlHeight

				TapHandler {
					enabled: entry.modelData.kind === "sms"
					onTapped: card.leave(() => card.conversationRequested(entry.modelData.id))
				}
				RowLayout {
					anchors.fill: parent
					spacing: Theme.spacingRow

					Icon {
						name: card.activityIcon(entry.modelData)
						size: Theme.iconSmall
						color: entry.modelData.kind !== "sms" && entry.modelData.missed === true
						       ? Theme.danger : Theme.textSecondary
					}
					ReadText {
						Layout.fillWidth: true
						text: card.activityText(entry.modelData, when.written)
						textFormat: Text.PlainText
						elide: Text.ElideRight
						color: Theme.text

						// A call counted from its end, as every list
						// writes one.
						WhenText {
							id: when
							at: card.activityAt(entry.modelData)
							ended: entry.modelData.kind !== "sms" && at > 0
								? at + Math.max(0, Number(entry.modelData.duration) || 0) : 0
						}
					}
				}
			}
		}
	}

	footer: DialogButtonBox {
		background: null
		// Not a list of tabs, as Qt has it: its button reads in the card.
		Accessible.ignored: true

		TextButton {
			id: closeButton
			objectName: "personClose"
			text: qsTr("Close")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
	}

	ContactEditor {
		id: editor
	}
	SpamDialog {
		id: spamDialog
	}
}
