// A combo box whose shown choice ends in an ellipsis where the box is too
// narrow for it (a long line name, a French label), the whole text then
// in a tool tip.
import QtQuick
import QtQuick.Controls.Basic

ComboBox {
	id: box

	hoverEnabled: true
	ToolTip.visible: hovered && shown.truncated
	ToolTip.delay: 600
	ToolTip.text: displayText

	contentItem: Text {
		id: shown
		objectName: "choiceText"
		leftPadding: box.mirrored ? 1 : 12
		rightPadding: box.mirrored ? 12 : 1
		text: box.displayText
		textFormat: Text.PlainText
		font: box.font
		color: box.palette.buttonText
		verticalAlignment: Text.AlignVCenter
		elide: Text.ElideRight
	}
}
