// The player line of the message that plays or is paused: ten seconds
// back, the position (dragged, playback moves on release), ten seconds
// ahead, and the time; as high as a compact control, the height its row
// keeps for it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: player

	// The voicemail page (VoicemailPage), whose state and helpers it reads.
	required property var page
	readonly property alias seekBar: slider
	readonly property alias backButton: back
	readonly property alias aheadButton: ahead

	// The slider's left edge, the y of its middle and its width, in window
	// coordinates.
	function seekBox() {
		const p = slider.mapToItem(null, 0, slider.height / 2)
		return [Math.round(p.x), Math.round(p.y), Math.round(slider.width)]
	}

	spacing: Theme.spacingNormal

	TextButton {
		id: back
		objectName: "backButton"
		flat: true
		implicitHeight: Theme.compactControlHeight
		text: "\u221210"
		Accessible.name: qsTranslate("VoicemailPage", "Back 10 seconds")
		ToolTip.visible: hovered
		ToolTip.text: Accessible.name
		onClicked: Voicemail.skip(-10000)
		contentItem: Text {
			text: back.text
			textFormat: Text.PlainText
			color: Theme.text
			horizontalAlignment: Text.AlignHCenter
			verticalAlignment: Text.AlignVCenter
		}
	}
	Slider {
		id: slider
		objectName: "seekBar"
		Layout.fillWidth: true
		implicitHeight: Theme.compactControlHeight
		Accessible.name: qsTranslate("VoicemailPage", "Position in the message")
		from: 0
		to: Math.max(1, Voicemail.durationMs)
		stepSize: 100
		onPressedChanged: {
			if (!pressed)
				Voicemail.seek(Math.round(value))
		}
		onMoved: {
			if (!pressed)
				Voicemail.seek(Math.round(value))
		}
		// Follows playback except while dragged; nothing restores a value
		// when the press ends.
		Binding on value {
			when: !slider.pressed
			value: Voicemail.positionMs
			restoreMode: Binding.RestoreNone
		}

		background: Rectangle {
			x: slider.leftPadding
			y: slider.topPadding + (slider.availableHeight - height) / 2
			width: slider.availableWidth
			height: 6
			radius: height / 2
			color: Theme.divider
			Rectangle {
				width: slider.visualPosition * parent.width
				height: parent.height
				radius: height / 2
				color: Theme.accentFill
			}
		}
		handle: Rectangle {
			x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
			y: slider.topPadding + (slider.availableHeight - height) / 2
			width: 16
			height: 16
			radius: width / 2
			color: Theme.accentFill
			border.width: 2
			border.color: Theme.surface
			scale: slider.pressed ? 1.15 : 1

			FocusRing {
				shown: slider.visualFocus
				itemRadius: slider.handle.width / 2
			}
		}
	}
	TextButton {
		id: ahead
		objectName: "aheadButton"
		flat: true
		implicitHeight: Theme.compactControlHeight
		text: "+10"
		Accessible.name: qsTranslate("VoicemailPage", "Ahead 10 seconds")
		ToolTip.visible: hovered
		ToolTip.text: Accessible.name
		onClicked: Voicemail.skip(10000)
		contentItem: Text {
			text: ahead.text
			textFormat: Text.PlainText
			color: Theme.text
			horizontalAlignment: Text.AlignHCenter
			verticalAlignment: Text.AlignVCenter
		}
	}
	Text {
		id: time
		objectName: "time"
		text: player.page.mmss(slider.pressed ? slider.value : Voicemail.positionMs) + " / "
		      + player.page.mmss(Voicemail.durationMs)
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
		// The figures of this Qt have no fixed width of their own: the
		// text keeps the width of its widest digits, so that it doesn't
		// shake while the time runs.
		Layout.minimumWidth: widest.advanceWidth

		TextMetrics {
			id: widest
			font: time.font
			text: time.text.replace(/[0-9]/g, "0")
		}
	}
}
