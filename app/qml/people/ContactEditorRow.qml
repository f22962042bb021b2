// One number or e-mail row of the contact editor: its type, its text and
// its remove button. It writes into its working entry in place, so that
// the rows are not rebuilt (and the focus not lost) while the user types.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: row

	required property int index
	// The editor's working list; the row edits its entry in place.
	property var list: []
	readonly property var entry: list[index] || ({})
	// The entry's field that the text edits: "number" or "address".
	property string field: "number"
	property var types: []
	property string typeName: ""
	property string fieldName: ""
	property string removeName: ""
	property int hints: Qt.ImhNone
	readonly property alias typeBox: typeBox
	readonly property alias textField: entryField
	readonly property alias removeButton: removeButton

	signal edited()
	signal accepted()
	// The user removed the row at this index.
	signal removed(int at)

	spacing: Theme.spacingNormal

	ChoiceBox {
		id: typeBox
		objectName: "type"
		Layout.preferredWidth: 140
		model: row.types
		textRole: "label"
		valueRole: "value"
		label: row.typeName
		currentIndex: {
			const type = row.entry.type === undefined ? "work" : row.entry.type
			const i = row.types.findIndex((t) => t.value === type)
			return Math.max(0, i)
		}
		onActivated: (i) => row.list[row.index].type = row.types[i].value
	}
	TextField {
		id: entryField
		objectName: "entryText"
		Layout.fillWidth: true
		text: row.entry[row.field] === undefined ? "" : String(row.entry[row.field])
		inputMethodHints: row.hints
		Accessible.name: row.fieldName
		onTextEdited: {
			row.list[row.index][row.field] = entryField.text
			row.edited()
		}
		onAccepted: row.accepted()
	}
	IconButton {
		id: removeButton
		objectName: "remove"
		diameter: Theme.compactControlHeight
		iconName: "close"
		fill: Theme.transparent
		tint: Theme.textSecondary
		Accessible.name: row.removeName
		onClicked: row.removed(row.index)
	}
}
