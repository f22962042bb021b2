// The two-segment switch between the voicemail page's messages and its
// greetings.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Rectangle {
	id: pill

	// The voicemail page (VoicemailPage), whose state and helpers it reads.
	required property var page
	// Between the pill's edge and its segments, and between the segments.
	readonly property int inset: 3

	implicitHeight: Theme.controlHeight
	radius: height / 2
	color: Theme.surfaceSunken
	border.color: Theme.divider

	Row {
		anchors.fill: parent
		anchors.margins: pill.inset
		spacing: pill.inset

		Repeater {
			model: 2

			ChoiceChip {
				id: segment

				required property int index

				chosen: pill.page.tab === index

				objectName: index === 0 ? "messagesTab" : "greetingsTab"
				width: (pill.width - 3 * pill.inset) / 2
				height: pill.height - 2 * pill.inset
				hoverEnabled: true
				text: index === 1 ? qsTranslate("VoicemailPage", "Greetings")
				      : Core.voicemailNew > 0 ? qsTranslate("VoicemailPage", "Messages (%1 new)").arg(Core.voicemailNew)
				      : qsTranslate("VoicemailPage", "Messages")
				onClicked: pill.page.tab = index
				Component.onCompleted: {
					if (index === 0)
						pill.page.messagesTabItem = segment
					else
						pill.page.greetingsTabItem = segment
				}

				background: Rectangle {
					radius: segment.height / 2
					color: segment.chosen ? Theme.accentFill
					       : segment.hovered ? Theme.surfaceHover : "transparent"

					FocusRing {
						shown: segment.visualFocus
						gap: -1
						itemRadius: segment.height / 2
					}
				}
				contentItem: Text {
					objectName: "label"
					text: segment.text
					textFormat: Text.PlainText
					horizontalAlignment: Text.AlignHCenter
					verticalAlignment: Text.AlignVCenter
					elide: Text.ElideRight
					font.pixelSize: Theme.fontButton
					font.bold: segment.chosen
					color: segment.chosen ? Theme.textOnFill : Theme.text
				}
			}
		}
	}
}
