// The two-segment switch between the voicemail page's messages and its
// greetings.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Rectangle {
	id: pill

	required property Item page

	implicitHeight: 40
	radius: 20
	color: Theme.surfaceSunken
	border.color: Theme.divider

	Row {
		anchors.fill: parent
		anchors.margins: 3
		spacing: 3

		Repeater {
			model: 2

			AbstractButton {
				id: segment

				required property int index
				readonly property bool checkedNow: pill.page.tab === index

				objectName: index === 0 ? "messagesTab" : "greetingsTab"
				width: (pill.width - 6 - 3) / 2
				height: pill.height - 6
				hoverEnabled: true
				checkable: false
				text: index === 1 ? qsTranslate("VoicemailPage", "Greetings")
				      : Core.voicemailNew > 0 ? qsTranslate("VoicemailPage", "Messages (%1 new)").arg(Core.voicemailNew)
				      : qsTranslate("VoicemailPage", "Messages")
				Accessible.name: text
				onClicked: pill.page.tab = index
				Component.onCompleted: {
					if (index === 0)
						pill.page.messagesTabItem = segment
					else
						pill.page.greetingsTabItem = segment
				}

				background: Rectangle {
					radius: 17
					color: segment.checkedNow ? Theme.accentFill
					       : segment.hovered ? Theme.surfaceHover : "transparent"

					FocusRing {
						shown: segment.visualFocus
						gap: -1
						itemRadius: 17
					}
				}
				contentItem: Text {
					objectName: "label"
					text: segment.text
					textFormat: Text.PlainText
					horizontalAlignment: Text.AlignHCenter
					verticalAlignment: Text.AlignVCenter
					elide: Text.ElideRight
					font.pixelSize: 14
					font.bold: segment.checkedNow
					color: segment.checkedNow ? Theme.textOnFill : Theme.text
				}
			}
		}
	}
}
