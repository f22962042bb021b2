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

	// The number forwarded to, cut after its third and sixth characters
	// by dashes: ten digits as 514-555-1234, seven as 555-123-4; a
	// shorter one gets no dash at its end.
	function dashed(to) {
		const text = String(to || "")
		let out = text.slice(0, 3)
		if (text.length > 3)
			out += "-" + text.slice(3, 6)
		if (text.length > 6)
			out += "-" + text.slice(6)
		return out
	}
	function state(fw) {
		if (fw.mode === "internal")
			return qsTr("To extension %1").arg(fw.to)
		if (fw.mode === "external")
			return qsTr("Also rings at %1").arg(dashed(fw.to))
		return qsTr("Off")
	}
	// With several lines, the line's name first, then a colon and a
	// blank (in French a blank that doesn't break before the colon too).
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
