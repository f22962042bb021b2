// The caption above a field of a form.
import QtQuick
import SvIlo

Text {
	textFormat: Text.PlainText
	font.pixelSize: Theme.fontSmall
	color: Theme.textSecondary
}
