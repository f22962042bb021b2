// Starting a conversation: an extension or a phone number typed in the
// field (10 digits or more make a text while texts are on), or a person of
// another company chosen from their list.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: row

	property alias field: newTo
	property alias partnersButton: partnersButton
	property alias popup: partnersPopup
	/* The item the partners' list is placed in (at 20, 120). */
	property Item popupParent: parent
	signal startWith(string extension)
	signal startSms(string number)
	signal startAddress(string address)

	function start() {
		const digits = newTo.text.replace(/[^0-9]/g, "")
		/* Only symbols name no one: nothing opens. */
		if (Core.smsEnabled && digits.length >= 10)
			startSms(digits)
		else if (Core.chatEnabled && digits !== "")
			startWith(digits)
		newTo.text = ""
	}

	spacing: 6

	TextField {
		id: newTo
		objectName: "newTo"
		Layout.fillWidth: true
		Accessible.name: placeholderText
		placeholderText: {
			if (Core.smsEnabled && !Core.chatEnabled)
				return qsTr("Phone number")
			if (Core.smsEnabled)
				return qsTr("Extension or phone number")
			if (Core.chatMine.length > 1) {
				const f = Core.chatFilter
				return qsTr("Extension (from %1)").arg(f !== "" ? f.slice(f.lastIndexOf("/") + 1) : Core.chatMine[0].ext)
			}
			return qsTr("Extension")
		}
		inputMethodHints: Qt.ImhDigitsOnly
		validator: RegularExpressionValidator { regularExpression: /[0-9*#+() -]{1,24}/ }
		color: Theme.inputText
		placeholderTextColor: Theme.inputPlaceholder
		background: Rectangle {
			color: Theme.inputBg
			radius: 6
			border.color: newTo.activeFocus ? Theme.inputBorderFocus : Theme.inputBorder
		}
		Keys.onReturnPressed: if (text !== "") row.start()
		Keys.onEnterPressed: if (text !== "") row.start()
	}
	IconButton {
		id: partnersButton
		objectName: "partnersButton"
		visible: Core.chatPartners.length > 0
		iconName: "contacts"
		diameter: 34
		fill: Theme.accentSoft
		tint: Theme.accentSoftText
		Accessible.name: qsTr("Other companies")
		ToolTip.visible: hovered
		ToolTip.text: qsTr("Other companies")
		onClicked: partnersPopup.open()
	}
	IconButton {
		id: newButton
		objectName: "newButton"
		iconName: "plus"
		diameter: 34
		fill: Theme.accentSoft
		tint: Theme.accentSoftText
		enabled: newTo.text.length > 0
		Accessible.name: qsTr("New conversation")
		onClicked: row.start()
	}
	PartnersPopup {
		id: partnersPopup
		parent: row.popupParent
		onChosen: (address) => row.startAddress(address)
	}
}
