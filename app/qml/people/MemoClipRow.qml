// The control strip of one call-start memo clip: play or stop it, its
// length, which voices to hear, and its deletion after a confirmation.
// It keeps nothing of its own: what plays and with which voices is Core's,
// so every row of the same clip shows the same. The whole row is hidden
// without a clip.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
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
	spacing: Theme.spacingNormal

	IconButton {
		id: playButton
		objectName: "memoPlay"
		diameter: Theme.rowButton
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
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
	// The voices' chips, which a model makes, in a row of their own: it
	// lets go of a chip at once, where the layout would hold it until its
	// next polish (see ModelRows).
	Row {
		spacing: root.spacing

		Repeater {
			model: root.voiceChoices

			PlainButton {
				id: chip

				required property var modelData
				readonly property bool lit: Core.memoVoices === modelData.value

				objectName: "voice-" + modelData.value
				implicitWidth: implicitContentWidth + 2 * Theme.spacingNormal
				implicitHeight: 24
				Accessible.name: modelData.label
				onClicked: Core.playMemo(root.clipId, modelData.value)

				HoverHandler {
					cursorShape: Qt.PointingHandCursor
				}
				background: Rectangle {
					radius: chip.height / 2
					color: chip.lit ? Theme.accentFill : Theme.surfaceSunken
				}
				contentItem: Text {
					text: chip.modelData.label
					textFormat: Text.PlainText
					horizontalAlignment: Text.AlignHCenter
					verticalAlignment: Text.AlignVCenter
					font.pixelSize: Theme.fontCaption
					color: chip.lit ? Theme.textOnFill : Theme.text
				}
			}
		}
	}
	Item {
		Layout.fillWidth: true
	}
	IconButton {
		objectName: "memoDelete"
		visible: root.deletable
		diameter: Theme.rowButtonSmall
		iconName: "trash"
		fill: Theme.transparent
		tint: Theme.textSecondary
		Accessible.name: qsTr("Delete")
		ToolTip.visible: hovered
		ToolTip.text: Accessible.name
		onClicked: confirmDelete.open()
	}

	ConfirmDialog {
		id: confirmDelete
		objectName: "confirmDelete"

		preferredWidth: 400
		title: qsTr("Delete this recording?")
		message: qsTr("The start of this call will be erased from this computer.")

		onAccepted: {
			Core.deleteMemo(root.clipId)
			root.deleted()
		}

		TextButton {
			objectName: "cancelDelete"
			text: qsTr("Cancel")
			DialogButtonBox.buttonRole: Dialog.RejectRole
		}
		TextButton {
			objectName: "confirmDeleteOk"
			text: qsTr("OK")
			DialogButtonBox.buttonRole: Dialog.AcceptRole
		}
	}
}
