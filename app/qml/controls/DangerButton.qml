// The button that goes ahead with what can't be undone (delete, clear),
// drawn in the danger colour beside the neutral one that keeps things.
import QtQuick
import SvIlo

TextButton {
	palette.button: Theme.dangerFill
	palette.buttonText: Theme.textOnFill
}
