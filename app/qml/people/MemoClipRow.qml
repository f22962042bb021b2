// The control strip of one call-start memo clip: play or stop it, its
// length, which voices to hear, and its deletion after a confirmation.
// It keeps nothing of its own: what plays and with which voices is Core's,
// so every row of the same clip shows the same. The whole row is hidden
// without a clip.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import SvIlo

RowLayout {
	id: root

	// The memo clip as Core gives it: its "id" and "seconds" are read.
	property var clip: ({})
	property bool deletable: true

	readonly property string clipId: clip && clip.id !== undefined && clip.id !== null ? String(clip.id) : ""
	readonly property int seconds: clip && Number.isFinite(Number(clip.seconds)) ? Number(clip.seconds) : 0
	readonly property bool playing: clipId !== "" && Core.memoPlaying === clipId
	readonly property var voiceChoices: [
		{ value: "both", label: qsTr("Both") },
		{ value: "me", label: qsTr("Me") },
		{ value: "them", label: qsTr("Them") }
	]

	// The user confirmed the deletion, which was asked of Core.
	signal deleted()

	visible: clipId !== ""
	spacing: 8

	IconButton {
		id: playButton
		objectName: "memoPlay"
		diameter: 34
		iconName: root.playing ? "stop" : "play"
		Accessible.name: root.playing ? qsTr("Stop") : qsTr("Play the start of the call")
		ToolTip.visible: hovered
		ToolTip.text: Accessible.name
		onClicked: root.playing ? Core.stopMemo() : Core.playMemo(root.clipId, Core.memoVoices)
	}
	Text {
		objectName: "memoLength"
		text: qsTr("%1 s").arg(root.seconds)
		textFormat: Text.PlainText
		font.pixelSize: 12
		color: Theme.textSecondary
	}
	Repeater {
		model: root.voiceChoices

		AbstractButton {
			id: chip

			required property var modelData
			readonly property bool lit: Core.memoVoices === modelData.value

			objectName: "voice-" + modelData.value
			implicitWidth: label.implicitWidth + 16
			implicitHeight: 24
			Accessible.name: modelData.label
			onClicked: Core.playMemo(root.clipId, modelData.value)

			HoverHandler {
				cursorShape: Qt.PointingHandCursor
			}
			background: Rectangle {
				radius: 12
				color: chip.lit ? Theme.accentFill : Theme.surfaceSunken
			}
			contentItem: Text {
				id: label
				text: chip.modelData.label
				textFormat: Text.PlainText
				horizontalAlignment: Text.AlignHCenter
				verticalAlignment: Text.AlignVCenter
				font.pixelSize: 11
				color: chip.lit ? Theme.textOnFill : Theme.text
			}
		}
	}
	Item {
		Layout.fillWidth: true
	}
	IconButton {
		objectName: "memoDelete"
		visible: root.deletable
		diameter: 30
		iconName: "trash"
		fill: Theme.transparent
		tint: Theme.textSecondary
		Accessible.name: qsTr("Delete")
		ToolTip.visible: hovered
		ToolTip.text: Accessible.name
		onClicked: confirmDelete.open()
	}

	Dialog {
		id: confirmDelete
		objectName: "confirmDelete"

		parent: T.Overlay.overlay
		anchors.centerIn: parent
		// The width the dialog is given, which its text reads: read back
		// from the dialog itself, it loops with the dialog's height.
		readonly property real givenWidth: parent ? Math.min(parent.width - 40, 400) : 400
		width: givenWidth
		modal: true
		focus: true
		closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
		title: qsTr("Delete this recording?")

		onAccepted: {
			Core.deleteMemo(root.clipId)
			root.deleted()
		}

		Text {
			width: Math.max(0, confirmDelete.givenWidth - confirmDelete.leftPadding - confirmDelete.rightPadding)
			text: qsTr("The start of this call will be erased from this computer.")
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			color: Theme.text
		}

		footer: DialogButtonBox {
			Button {
				objectName: "cancelDelete"
				text: qsTr("Cancel")
				DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
			}
			Button {
				objectName: "confirmDeleteOk"
				text: qsTr("OK")
				DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
			}
		}
	}
}
