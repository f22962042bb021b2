// One call-centre agent of the computer's lines on the rail: a dot in the
// status colour, the status word and, with several agents, the agent's id;
// a click opens the menu of the three statuses.
pragma ComponentBehavior: Bound
import QtQuick
import SvIlo
import QtQuick.Controls.Basic

PlainButton {
	id: root

	required property var agent
	property bool showId: false
	readonly property alias menuOpen: statusMenu.opened
	readonly property alias menuItems: menuColumn.children

	function agentLabel(status) {
		if (status === "Available")
			return qsTr("Available")
		if (status === "Available (On Demand)")
			return qsTr("On demand")
		if (status === "On Break")
			return qsTr("On break")
		if (status === "Logged Out")
			return qsTr("Logged out")
		return status
	}
	function agentColor(status) {
		if (status === "Available" || status === "Available (On Demand)")
			return Theme.railSuccess
		if (status === "On Break")
			return Theme.railWarning
		return Theme.offline
	}

	objectName: "agentChip"
	implicitWidth: 66
	implicitHeight: 46
	hoverEnabled: true
	Accessible.name: qsTr("Agent %1: %2").arg(agent.id).arg(agentLabel(agent.status))
	onClicked: statusMenu.popup(width, 0)

	background: Rectangle {
		radius: Theme.radiusControl
		color: root.hovered ? Theme.railHover : Theme.transparent
	}
	contentItem: Column {
		spacing: Theme.spacingHair
		Rectangle {
			anchors.horizontalCenter: parent.horizontalCenter
			width: 12
			height: 12
			radius: Theme.radiusChip
			color: root.agentColor(root.agent.status)
			opacity: root.agent.pending ? 0.5 : 1
		}
		Text {
			width: 64
			anchors.horizontalCenter: parent.horizontalCenter
			horizontalAlignment: Text.AlignHCenter
			elide: Text.ElideRight
			text: root.agentLabel(root.agent.status)
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontMini
			color: Theme.railText
		}
		Text {
			visible: root.showId
			anchors.horizontalCenter: parent.horizontalCenter
			text: root.agent.id
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontTiny
			color: Theme.railText
		}
	}

	// Not "menu": inside a menu item that name is the item's own menu,
	// which is null for an item in a column of the menu.
	Menu {
		id: statusMenu
		Column {
			id: menuColumn
			Repeater {
				model: ["Available", "On Break", "Logged Out"]
				MenuEntry {
					required property string modelData
					text: root.agentLabel(modelData)
					checkable: true
					checked: root.agent.status === modelData
					onTriggered: {
						statusMenu.close()
						Core.setAgentStatus(root.agent.id, modelData)
					}
				}
			}
		}
	}
}
