// The dialer's number field in its box, with the paste button while it is
// empty and the delete button while it holds text. Keys that mean something
// else here (digits for a call's open keypad, paste, Escape) leave through
// signals; every other key edits the number.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Rectangle {
	id: box

	/* Digits, "*" and "#" go to a call's open keypad instead of the field. */
	property bool keysToDtmf: false
	property alias text: field.text
	readonly property alias field: field
	readonly property alias pasteButton: pasteButton
	/* The placeholder's width at the field's font, for the probe. */
	readonly property real placeholderWidth: placeholderAt20.advanceWidth * field.font.pixelSize / 20

	signal dtmfKey(string key)
	signal pasteRequested()
	signal escapePressed()
	signal accepted()

	implicitHeight: 60
	radius: Theme.radius
	color: Theme.inputBg
	border.color: field.activeFocus ? Theme.inputBorderFocus : Theme.inputBorder

	TextField {
		id: field
		objectName: "numberField"
		anchors.fill: parent
		anchors.leftMargin: 48
		anchors.rightMargin: 48
		// The margins already keep the buttons clear: the placeholder
		// for a further call needs the whole width to show whole.
		leftPadding: 0
		rightPadding: 0
		focus: true
		horizontalAlignment: TextInput.AlignHCenter
		verticalAlignment: TextInput.AlignVCenter
		background: null
		// The cursor is drawn in the text's colour: none while the
		// placeholder shows, whose middle it would cut ("Number |or
		// name"); it comes back with the first key typed.
		color: text === "" && preeditText === "" ? Theme.transparent : Theme.inputText
		selectionColor: Theme.selection
		selectedTextColor: Theme.selectionText
		// The style hides a centred placeholder while the field has the
		// focus, which is nearly always: shown by the box instead.
		placeholderTextColor: Theme.transparent
		// 30 px for a number; 20 px for the placeholder, smaller only where
		// a language's placeholder would not fit the field at 20 px.
		// The field's width read from the box it fills, which the font
		// can't change.
		font.pixelSize: text !== "" ? 30
			: Math.min(20, Math.floor(20 * (box.width - anchors.leftMargin - anchors.rightMargin)
						  / Math.max(1, placeholderAt20.advanceWidth)))
		font.weight: Font.Medium
		placeholderText: Core.calls.count > 0 ? qsTr("Number for a new call") : qsTr("Number or name")
		Accessible.name: qsTr("Number or name")

		Keys.onPressed: (event) => {
			if (box.keysToDtmf && /^[0-9*#]$/.test(event.text)) {
				box.dtmfKey(event.text)
				event.accepted = true
			} else if (event.matches(StandardKey.Paste)) {
				box.pasteRequested()
				event.accepted = true
			} else if (event.key === Qt.Key_Escape) {
				box.escapePressed()
				event.accepted = true
			}
		}
		onAccepted: box.accepted()
	}

	Text {
		objectName: "placeholder"
		anchors.fill: field
		visible: field.text === "" && field.preeditText === ""
		text: field.placeholderText
		textFormat: Text.PlainText
		horizontalAlignment: Text.AlignHCenter
		verticalAlignment: Text.AlignVCenter
		font: field.font
		color: Theme.inputPlaceholder
		elide: Text.ElideRight
	}

	TextMetrics {
		id: placeholderAt20
		font.family: field.font.family
		font.weight: Font.Medium
		font.pixelSize: Theme.fontDisplay
		text: field.placeholderText
	}

	IconButton {
		id: pasteButton
		objectName: "pasteButton"
		anchors.left: parent.left
		anchors.leftMargin: Theme.spacingNormal
		anchors.verticalCenter: parent.verticalCenter
		visible: field.text === ""
		iconName: "paste"
		diameter: 36
		fill: Theme.transparent
		tint: Theme.textSecondary
		focusPolicy: Qt.TabFocus
		Accessible.name: qsTr("Paste")
		ToolTip.visible: hovered
		ToolTip.text: qsTr("Paste a number")
		onClicked: box.pasteRequested()
	}

	IconButton {
		objectName: "backspace"
		anchors.right: parent.right
		anchors.rightMargin: Theme.spacingNormal
		anchors.verticalCenter: parent.verticalCenter
		opacity: field.text !== "" ? 1 : 0
		enabled: field.text !== ""
		iconName: "backspace"
		diameter: 36
		fill: Theme.transparent
		tint: Theme.textSecondary
		focusPolicy: Qt.NoFocus
		Accessible.name: qsTr("Delete")
		onClicked: field.remove(field.length - 1, field.length)
	}
}
