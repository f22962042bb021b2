// Who the other party of the open conversation is: name, company and
// number, a call button, the contact button of a text conversation, and
// the latest calls with them.
import QtQuick
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: details

	property var peer: ({})
	readonly property bool hasPeer: peer.number !== undefined
	readonly property var contact: peer.contact
	readonly property string company: contact && contact.company ? String(contact.company) : ""
	property alias callButton: detailsCall
	property alias contactButton: detailsContact

	function reread() {
		peer = Core.chatPeerDetails()
	}

	objectName: "details"
	spacing: 10
	Component.onCompleted: reread()

	Connections {
		target: Core
		function onChatOpenChanged() { details.reread() }
		function onHistorySourceChanged() { details.reread() }
	}
	Connections {
		target: Core.history
		function onCountChanged() { details.reread() }
	}
	Connections {
		target: Core.contacts
		function onCountChanged() { details.reread() }
	}

	ContactEditor { id: contactEditor }

	Avatar {
		Layout.alignment: Qt.AlignHCenter
		Layout.preferredWidth: 72
		Layout.preferredHeight: 72
		name: details.peer.name || ""
		letterSize: 30
	}
	ReadText {
		heading: true
		objectName: "detailsName"
		Layout.fillWidth: true
		text: String(details.peer.name || "")
		textFormat: Text.PlainText
		horizontalAlignment: Text.AlignHCenter
		wrapMode: Text.WordWrap
		font.pixelSize: 17
		font.bold: true
		color: Theme.text
	}
	ReadText {
		readonly property string pretty: String(details.peer.pretty || "")
		readonly property bool showPretty: pretty !== String(details.peer.name || "")
		readonly property var parts: [Core.isolated(details.company), showPretty ? pretty : ""]
		Layout.fillWidth: true
		visible: details.company !== "" || showPretty
		text: parts.filter(s => s !== "").join("  ·  ")
		textFormat: Text.PlainText
		horizontalAlignment: Text.AlignHCenter
		wrapMode: Text.WordWrap
		font.pixelSize: 13
		color: Theme.textSecondary
	}
	RowLayout {
		Layout.alignment: Qt.AlignHCenter
		spacing: 8
		PageButton {
			id: detailsCall
			fill: Theme.surfaceSunken
			textColor: Theme.text
			objectName: "detailsCall"
			text: qsTr("Call")
			onClicked: {
				const n = String(details.peer.number || "")
				Core.dial(n, Core.lineForNumber(n))
			}
		}
		PageButton {
			id: detailsContact
			fill: Theme.surfaceSunken
			textColor: Theme.text
			objectName: "detailsContact"
			visible: Core.chatOpenSms
			text: details.contact ? qsTr("Edit contact") : qsTr("Add to contacts")
			onClicked: contactEditor.openFor(details.contact
				? details.contact
				: { phones: [{ type: "mobile", number: String(details.peer.number || "") }] })
		}
	}
	Rectangle {
		Layout.fillWidth: true
		Layout.preferredHeight: 1
		color: Theme.divider
	}
	ReadText {
		heading: true
		text: qsTr("Calls")
		textFormat: Text.PlainText
		font.pixelSize: 12
		font.bold: true
		color: Theme.textSecondary
	}
	ReadText {
		visible: !details.peer.calls || details.peer.calls.length === 0
		text: qsTr("No calls with them")
		textFormat: Text.PlainText
		font.pixelSize: 13
		color: Theme.textSecondary
	}
	ModelRows {
		model: details.peer.calls || []
		spacing: details.spacing
		RowLayout {
			id: call
			required property var modelData
			spacing: 8
			Icon {
				size: 16
				name: call.modelData.missed ? "call-missed" : call.modelData.dir === "in" ? "call-in" : "call-out"
				color: call.modelData.missed ? Theme.danger : call.modelData.dir === "in" ? Theme.success : Theme.accent
			}
			ReadText {
				Layout.fillWidth: true
				text: started.written
				textFormat: Text.PlainText
				elide: Text.ElideRight
				font.pixelSize: 13
				color: call.modelData.missed ? Theme.danger : Theme.text

				WhenText {
					id: started
					at: Number(call.modelData.started) || 0
				}
			}
			ReadText {
				text: Number(call.modelData.duration) > 0 ? Core.formatDuration(Number(call.modelData.duration), Core.language)
					: call.modelData.missed ? qsTr("Missed") : ""
				textFormat: Text.PlainText
				font.pixelSize: 12
				color: Theme.textSecondary
			}
		}
	}
	Item { Layout.fillHeight: true }
}
