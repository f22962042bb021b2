// The caption above a field of a form, or of a group of fields
// ("Numbers"): a screen reader reads it where it shows, as the eye does.
import QtQuick
import SvIlo

ReadText {
	font.pixelSize: Theme.fontSmall
	color: Theme.textSecondary
}
