// The choice of the greeting that callers hear: a round mark in the
// theme's colours, with an optional text beside it.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

RadioChoice {
	id: choice

	hoverEnabled: true

	indicator: Rectangle {
		x: choice.leftPadding
		y: (choice.height - height) / 2
		width: Theme.iconDefault
		height: Theme.iconDefault
		radius: width / 2
		color: choice.hovered ? Theme.surfaceHover : Theme.surface
		border.width: 2
		border.color: choice.checked ? Theme.accentFill : Theme.textSecondary

		Rectangle {
			anchors.centerIn: parent
			width: parent.width / 2
			height: parent.height / 2
			radius: width / 2
			visible: choice.checked
			color: Theme.accentFill
		}
	}
	contentItem: Text {
		leftPadding: choice.indicator.width + (choice.text !== "" ? choice.spacing : 0)
		text: choice.text
		textFormat: Text.PlainText
		verticalAlignment: Text.AlignVCenter
		color: Theme.text
	}
}
