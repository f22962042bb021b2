// A row button made only while its row shows it (active), for the buttons
// that most rows of a long list never show: it holds what the button
// shows and says, and passes its taps on. Centred on its strip as the
// buttons made at once are.
import QtQuick
import SvIlo

Loader {
	id: maker

	// The button's object name, icon, colours, name and whose row it
	// acts on (RowButton).
	property string buttonName: ""
	property string iconName: ""
	property color tint: Theme.textSecondary
	property color fill: Theme.transparent
	property int diameter: 34
	property bool tipped: false
	property string name: ""
	property string whose: ""

	signal clicked()

	y: ((parent?.height ?? height) - height) / 2
	visible: active
	sourceComponent: RowButton {
		// Its maker, once it has been placed there.
		readonly property LazyRowButton maker: parent as LazyRowButton

		objectName: maker?.buttonName ?? ""
		iconName: maker?.iconName ?? ""
		tint: maker?.tint ?? Theme.textSecondary
		fill: maker?.fill ?? Theme.transparent
		diameter: maker?.diameter ?? 34
		tipped: maker?.tipped ?? false
		name: maker?.name ?? ""
		whose: maker?.whose ?? ""
		onClicked: maker?.clicked()
	}
}
