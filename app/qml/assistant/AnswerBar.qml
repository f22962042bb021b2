// The look of a bar that asks the user something: the headset icon, the
// question, and the answers (its children) beside the question while it
// keeps 240 pixels, under it in a narrower window, wrapped when even that
// is short. Hidden, it takes no height.
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	property alias text: label.text
	default property alias answers: answerFlow.data

	implicitHeight: visible ? row.implicitHeight + 16 : 0
	color: Theme.accentSoft
	border.color: Theme.divider

	GridLayout {
		id: row
		readonly property real answersWidth: {
			const items = answerFlow.children
			let w = answerFlow.spacing * Math.max(0, items.length - 1)
			for (let i = 0; i < items.length; i++)
				w += items[i].implicitWidth
			return w
		}
		readonly property bool wide: width - answersWidth - 44 >= 240

		anchors.fill: parent
		anchors.leftMargin: Theme.spacingWide
		anchors.rightMargin: Theme.spacingLoose
		anchors.topMargin: Theme.spacingNormal
		anchors.bottomMargin: Theme.spacingNormal
		columns: wide ? 3 : 2
		columnSpacing: 12
		rowSpacing: 8

		Icon {
			name: "headset"
			size: Theme.iconDefault
			color: Theme.accentSoftText
		}
		Text {
			id: label
			objectName: "label"
			Layout.fillWidth: true
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			font.pixelSize: Theme.fontBody
			color: Theme.accentSoftText
		}
		Flow {
			id: answerFlow
			Layout.columnSpan: row.wide ? 1 : 2
			Layout.fillWidth: !row.wide
			Layout.preferredWidth: row.wide ? row.answersWidth : -1
			spacing: Theme.spacingLoose
		}
	}
}
