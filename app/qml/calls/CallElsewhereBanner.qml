// The bar shown while a call of the user's line is up on another of the
// user's phones and none is up here: its button brings that call to this
// computer without ringing.
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	// Set by the host: false hides the banner whatever the calls.
	property bool shown: true
	readonly property var c: Core.callElsewhere

	visible: shown && c.account !== undefined
	implicitHeight: visible ? content.implicitHeight + 16 : 0
	color: Theme.accentSoft
	border.color: Theme.divider
	border.width: 1

	RowLayout {
		id: content
		anchors.fill: parent
		anchors.leftMargin: Theme.spacingWide
		anchors.rightMargin: Theme.spacingLoose
		spacing: Theme.spacingLoose

		Icon {
			name: "phone"
			size: Theme.iconDefault
			color: Theme.accentSoftText
		}
		Text {
			id: label
			objectName: "label"
			Layout.fillWidth: true
			text: qsTr("Call on another phone: %1").arg(Core.isolated(root.c.label !== undefined ? String(root.c.label) : ""))
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			color: Theme.accentSoftText
			font.pixelSize: Theme.fontBody
		}
		PrimaryButton {
			id: takeButton
			objectName: "take"
			text: qsTr("Take my call here")
			onClicked: Core.takeCallHere(root.c.account)
		}
	}

	ProbeTimer {
		id: probe
		tag: "call-elsewhere"
		active: root.visible
		report: () => ({ text: label.text, account: root.c.account,
				  take: Probe.centreOf(takeButton) })
	}
}
