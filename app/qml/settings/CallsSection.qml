// The Calls section: the do-not-disturb rules, then the call sounds, memos,
// keypad tones and conferences, then incoming calls, the answer and decline
// keys and the window.
import QtQuick
import QtQuick.Layouts
import SvIlo

Section {
	readonly property alias dnd: dndBox
	readonly property alias incoming: incomingRows

	objectName: "callsSection"
	title: qsTr("Calls")

	DndBox {
		id: dndBox
	}
	CallSoundRows {
	}
	IncomingRows {
		id: incomingRows
	}
}
