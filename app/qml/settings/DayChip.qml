// One day of the do-not-disturb schedule, on or off.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

PlainButton {
	id: root

	checkable: true
	implicitWidth: 52
	implicitHeight: 30
	Accessible.name: text

	background: Rectangle {
		radius: Theme.radiusChip
		color: root.checked ? Theme.accent : Theme.surfaceSunken
		border.color: root.checked ? Theme.accent : Theme.divider
	}
	contentItem: Text {
		text: root.text
		textFormat: Text.PlainText
		horizontalAlignment: Text.AlignHCenter
		verticalAlignment: Text.AlignVCenter
		color: root.checked ? Theme.textOnFill : Theme.text
		opacity: root.enabled ? 1 : 0.5
	}

	FocusRing {
		itemRadius: 6
	}
}
