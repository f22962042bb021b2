// The "Phone features" dialog: the phone system's star-code features one
// click away. Every row closes the dialog first, then acts through Core; a
// star code goes out as an ordinary call.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import SvIlo

Dialog {
	id: root

	// The call on another device of the user, as a script object.
	readonly property var callElsewhere: Core.callElsewhere

	signal forwardRequested()
	signal voicemailRequested()

	// One feature: its icon, its title and a line that explains it.
	component Item_: PlainButton {
		id: row

		property string iconName: ""
		property string title: ""
		property string explain: ""

		Layout.fillWidth: true
		hoverEnabled: true
		implicitHeight: implicitContentHeight + 16
		Accessible.name: title
		Accessible.description: explain

		background: Rectangle {
			radius: Theme.radiusControl
			color: row.hovered ? Theme.surfaceHover : Theme.transparent
		}
		contentItem: RowLayout {
			spacing: Theme.spacingSection

			Icon {
				Layout.leftMargin: Theme.spacingNormal
				name: row.iconName
				size: Theme.iconButton
				color: Theme.accent
			}
			ColumnLayout {
				Layout.fillWidth: true
				spacing: 1

				Text {
					objectName: "title"
					Layout.fillWidth: true
					text: row.title
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					color: Theme.text
					opacity: row.enabled ? 1 : 0.5
				}
				Text {
					objectName: "explain"
					Layout.fillWidth: true
					text: row.explain
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					color: Theme.textSecondary
					font.pixelSize: Theme.fontSmall
				}
			}
		}
	}

	title: qsTr("Phone features")
	modal: true
	parent: T.Overlay.overlay
	anchors.centerIn: parent
	width: parent ? Math.min(parent.width - 48, 520) : 520
	padding: Theme.spacingWide

	onOpened: Probe.report("features", { take: takeRow.enabled })

	OpenerFocus {
		popup: root
	}

	footer: DialogButtonBox {
		// Not a list of tabs, as Qt has it: its button reads in the dialog.
		Accessible.ignored: true
		TextButton {
			objectName: "close"
			text: qsTr("Close")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
	}

	ColumnLayout {
		width: parent.width
		spacing: Theme.spacingHair

		Item_ {
			id: takeRow
			objectName: "takeRow"
			iconName: "phone"
			title: qsTr("Take my call here")
			explain: qsTr("Brings your call from your desk phone or another computer to this one, without ringing (*11).")
			enabled: root.callElsewhere.account !== undefined
			onClicked: {
				const account = root.callElsewhere.account
				root.close()
				Core.takeCallHere(account)
			}
		}
		Item_ {
			objectName: "forwardRow"
			visible: Core.forwards.length > 0
			iconName: "forward"
			title: qsTr("Call forwarding")
			explain: qsTr("Send your calls to another number or extension.")
			onClicked: {
				root.close()
				root.forwardRequested()
			}
		}
		Item_ {
			objectName: "dndRow"
			iconName: "bell-off"
			title: Core.dnd ? qsTr("Turn Do not disturb off") : qsTr("Turn Do not disturb on")
			explain: qsTr("Calls go to voicemail.")
			onClicked: {
				const on = !Core.dnd
				root.close()
				Core.dnd = on
			}
		}
		Item_ {
			objectName: "voicemailRow"
			iconName: "voicemail"
			title: qsTr("Voicemail")
			explain: qsTr("Your messages and greetings.")
			onClicked: {
				root.close()
				root.voicemailRequested()
			}
		}
		Item_ {
			objectName: "hideRow"
			iconName: "eye-off"
			title: qsTr("Hide my number on the next call")
			explain: qsTr("The next person you call doesn't see your number (*67).")
			onClicked: {
				root.close()
				Core.featureCode("*67")
			}
		}
		Item_ {
			objectName: "straightRow"
			iconName: "call-out"
			title: qsTr("Next call straight to voicemail")
			explain: qsTr("Your next call to a colleague goes to their voicemail without ringing (*97).")
			onClicked: {
				root.close()
				Core.featureCode("*97")
			}
		}
	}
}
