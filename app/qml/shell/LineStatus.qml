// The line dot and status word at the foot of the rail: a disc in the
// colour of the registration (split in two halves when the line has a
// backup server), and "DND", "Online" or "Offline" under it. While
// do-not-disturb holds the calls back, a working line's disc takes its
// colour: green would say that calls ring.
import QtQuick
import SvIlo
import QtQuick.Controls.Basic

Column {
	id: root

	readonly property bool split: Core.backupRegistration !== "none"
	readonly property string label: Core.dnd ? qsTr("DND")
				       : Core.registration === "registered" ? qsTr("Online")
									       : qsTr("Offline")
	objectName: "lineStatus"
	spacing: Theme.spacingTight

	function lineColor(state) {
		if (state === "registered")
			return Core.dnd ? Theme.railWarning : Theme.railSuccess
		if (state === "failed")
			return Theme.railDanger
		if (state === "none")
			return Theme.offline
		return Theme.railWarning
	}

	function report() {
		Probe.report("line-dot", { split: split, main: Core.registration,
					 backup: Core.backupRegistration, label: label })
	}

	Component.onCompleted: report()
	Connections {
		target: Core
		function onRegistrationChanged() { root.report() }
	}

	Item {
		objectName: "lineDot"
		width: 12
		height: 12
		anchors.horizontalCenter: parent.horizontalCenter

		Rectangle {
			objectName: "lineDisc"
			anchors.fill: parent
			radius: Theme.radiusChip
			color: root.lineColor(Core.registration)
		}
		Item {
			visible: root.split
			x: 6
			width: 6
			height: 12
			clip: true
			Rectangle {
				x: -6
				width: 12
				height: 12
				radius: Theme.radiusChip
				color: root.lineColor(Core.backupRegistration)
			}
		}
		HoverHandler { id: hover }
		ToolTip.visible: root.split && hover.hovered
		ToolTip.delay: 400
		ToolTip.text: qsTr("Main server: %1\nBackup server: %2")
			.arg(Core.registration === "registered" ? qsTr("connected") : qsTr("not connected"))
			.arg(Core.backupRegistration === "registered" ? qsTr("connected") : qsTr("not connected"))
	}
	ReadText {
		objectName: "lineLabel"
		anchors.horizontalCenter: parent.horizontalCenter
		text: root.label
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontMini
		color: Core.dnd ? Theme.railWarning : Theme.railText
	}
}
