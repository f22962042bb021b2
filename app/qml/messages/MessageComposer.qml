// The foot of the open conversation: the staged files as chips, the hints,
// and the composer row (attach, the message field, send).
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: composer

	property var files: []
	property string editing: ""
	property alias input: input
	property alias attachButton: attachButton
	property alias attachMenu: attachMenu
	property alias attachFileItem: attachFileItem
	property alias myLinksItem: myLinksItem
	signal sendRequested()
	signal removeRequested(int index)
	signal editCancelled()
	signal pickRequested()
	signal myLinksRequested()
	signal textEdited()

	readonly property bool canSend: input.text.trim() !== "" || (files.length > 0 && editing === "")

	/* The name shown for a staged file URL: its last part, decoded. */
	function nameOf(u) {
		const s = String(u)
		try {
			return decodeURIComponent(s.slice(s.lastIndexOf("/") + 1))
		} catch (e) {
			return s.slice(s.lastIndexOf("/") + 1)
		}
	}

	spacing: 6

	Flow {
		Layout.fillWidth: true
		spacing: 6
		visible: composer.files.length > 0
		Repeater {
			model: composer.files
			Rectangle {
				id: chip
				required property int index
				required property var modelData
				readonly property string name: composer.nameOf(modelData)
				readonly property bool picture: /\.(png|jpe?g|gif|webp|bmp)$/i.test(String(modelData))
				objectName: "staged-" + index
				width: chipRow.implicitWidth + 16
				height: 30
				radius: 15
				color: Theme.surfaceSunken
				Row {
					id: chipRow
					x: 10
					anchors.verticalCenter: parent.verticalCenter
					spacing: 6
					Image {
						visible: chip.picture
						width: 22
						height: 22
						anchors.verticalCenter: parent.verticalCenter
						source: chip.picture ? chip.modelData : ""
						sourceSize.width: 44
						fillMode: Image.PreserveAspectCrop
						asynchronous: true
					}
					Text {
						anchors.verticalCenter: parent.verticalCenter
						text: chip.name
						textFormat: Text.PlainText
						font.pixelSize: 12
						color: Theme.text
					}
					IconButton {
						anchors.verticalCenter: parent.verticalCenter
						iconName: "close"
						diameter: 22
						fill: Theme.transparent
						tint: Theme.textSecondary
						Accessible.name: qsTr("Remove %1").arg(Core.isolated(chip.name))
						onClicked: composer.removeRequested(chip.index)
					}
				}
			}
		}
	}
	Text {
		visible: (Shares.making > 0 && Core.chatOpenSms) || Core.chatPreparing
		text: Core.chatPreparing ? qsTr("Preparing the pictures…") : qsTr("Making the original-quality link…")
		textFormat: Text.PlainText
		font.pixelSize: 12
		color: Theme.textSecondary
	}
	Text {
		visible: composer.editing !== ""
		text: qsTr("Editing a message — Esc to cancel")
		textFormat: Text.PlainText
		font.pixelSize: 12
		color: Theme.textSecondary
	}
	RowLayout {
		Layout.fillWidth: true
		spacing: 8
		visible: Core.chatOpen !== ""

		IconButton {
			id: attachButton
			objectName: "attachButton"
			visible: composer.editing === "" && (Core.chatOpenSms || Core.chatFiles)
			iconName: "attach"
			diameter: 40
			fill: Theme.transparent
			tint: Theme.textSecondary
			Accessible.name: Core.chatOpenSms ? qsTr("Attach pictures") : qsTr("Attach files")
			onClicked: {
				if (Core.chatOpenSms && Core.provState === "active")
					attachMenu.popup()
				else
					composer.pickRequested()
			}
			Menu {
				id: attachMenu
				MenuEntry {
					id: attachFileItem
					text: qsTr("Photo or file")
					onTriggered: composer.pickRequested()
				}
				MenuEntry {
					id: myLinksItem
					text: qsTr("My shared links")
					onTriggered: composer.myLinksRequested()
				}
			}
		}
		ScrollView {
			Layout.fillWidth: true
			Layout.preferredHeight: Math.min(120, input.implicitHeight)
			MultiLineField {
				id: input
				objectName: "input"
				placeholderText: qsTr("Write a message")
				Accessible.name: qsTr("Message")
				wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
				onTextChanged: composer.textEdited()
				Keys.priority: Keys.BeforeItem
				Keys.onPressed: (event) => {
					const enter = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
					if (enter && !(event.modifiers & Qt.ShiftModifier)) {
						event.accepted = true
						composer.sendRequested()
					} else if (event.key === Qt.Key_Escape && composer.editing !== "") {
						event.accepted = true
						composer.editCancelled()
					}
				}
			}
		}
		IconButton {
			id: sendButton
			objectName: "sendButton"
			iconName: "send"
			diameter: 40
			fill: Theme.accentFill
			tint: Theme.textOnFill
			enabled: composer.canSend
			Accessible.name: qsTr("Send")
			onClicked: composer.sendRequested()
		}
	}
}
