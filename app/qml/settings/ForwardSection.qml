// The Call forwarding section: each line's forward on the service's server
// and the way to change it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	signal openForward(string account)

	function state(fw) {
		if (fw.mode === "internal")
			return qsTr("To extension %1").arg(fw.to)
		if (fw.mode === "external")
			return qsTr("Also rings at %1").arg(Core.prettyNumber(String(fw.to || "")))
		return qsTr("Off")
	}
	// With several lines, the line's name first; French puts a blank
	// before the colon, English none.
	function describe(fw) {
		return Core.forwards.length > 1 ? qsTr("%1: %2", "line name: forward").arg(fw.label).arg(state(fw))
						: state(fw)
	}

	objectName: "forwardSection"
	title: qsTr("Call forwarding")
	visible: Core.forwards.length > 0

	ModelRows {
		model: Core.forwards
		spacing: Theme.spacingRow
		RowLayout {
			id: fwRow
			required property var modelData
			objectName: "fwRow"
			spacing: Theme.spacingNormal

			ReadText {
				objectName: "fwText"
				Layout.fillWidth: true
				text: root.describe(fwRow.modelData)
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				color: Theme.text
			}
			TextButton {
				objectName: "fwSetUp"
				text: qsTr("Set up…")
				// Which line's, in its name: one such button per line.
				Accessible.name: Theme.spoken([text, fwRow.modelData.label])
				onClicked: root.openForward(fwRow.modelData.account)
			}
		}
	}
}
