// One audio-device chooser: the listed devices of the sound system, the
// current one the core's selection for the row's kind ("System default"
// while there is none). A choice goes to the core, and shows when the
// core's new device list arrives.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: root

	property string kind: ""
	property string label: ""
	property var devices: []
	readonly property int current: {
		const sel = (Core.audioDevices.selected || {})[kind]
		if (!sel)
			return -1
		for (let i = 0; i < devices.length; ++i)
			if (devices[i].name === sel.name && devices[i].driver === sel.driver)
				return i
		return -1
	}
	readonly property var choices: devices.map(d => title(d))
	readonly property string shown: current >= 0 ? choices[current] : qsTr("System default")

	function title(d) {
		const name = d.description ? d.description : d.name
		return d["default"] === true ? qsTr("%1 (default)").arg(name) : name
	}

	Layout.fillWidth: true
	spacing: Theme.spacingNormal

	Text {
		Layout.preferredWidth: 140
		text: root.label
		textFormat: Text.PlainText
		elide: Text.ElideRight
		color: Theme.text
	}
	ChoiceBox {
		id: combo
		Layout.fillWidth: true
		model: root.choices
		// The box puts its index back when its model changes: the
		// binding reads the model so that it sets the index again then.
		currentIndex: (model, root.current)
		displayText: root.shown
		label: root.label
		hoverEnabled: true
		ToolTip.visible: hovered && root.current >= 0
		ToolTip.delay: 600
		ToolTip.text: root.current >= 0 ? root.devices[root.current].name : ""
		onActivated: (i) => Core.selectAudio(root.kind, root.devices[i].driver, root.devices[i].name)

		delegate: ChoiceItem {
			id: item
			required property var modelData
			readonly property var device: root.devices[index] || {}
			box: combo
			text: item.modelData
			contentItem: Column {
				spacing: 1
				Text {
					width: parent.width
					text: item.modelData
					textFormat: Text.PlainText
					elide: Text.ElideRight
					font.bold: item.index === root.current
					color: item.textColor
				}
				Text {
					width: parent.width
					visible: !!item.device.name && item.device.name !== item.modelData
					text: item.device.name || ""
					textFormat: Text.PlainText
					elide: Text.ElideMiddle
					font.pixelSize: Theme.fontCaption
					color: item.secondaryColor
				}
			}
		}
	}
}
