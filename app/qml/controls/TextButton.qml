// A plain button of the control style that looks disabled when it is: the
// whole button faded, as the round and primary buttons are.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Button {
	opacity: enabled ? 1 : Theme.disabledOpacity
}
