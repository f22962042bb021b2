// The bar that keeps an incident Sulvan is working on, or a maintenance
// coming or under way, in view on every page until it is over. No dismiss:
// it stays while a notice qualifies; "Details" opens the notice.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	// Set by the main window: no set-up screen is needed.
	property bool shown: true
	readonly property var open: Array.from(Core.notices).filter((n) => n.status === "open" &&
		(n.kind === "incident" || (n.kind === "maintenance" &&
			(!n.ends_at || n.ends_at * 1000 > Date.now()))))
	readonly property var first: open.length > 0 ? open[0] : null
	readonly property bool incident: first !== null && first.kind === "incident"
	readonly property color fg: incident ? Theme.textOnFill : Theme.textOnWarningFill
	readonly property alias details: details

	signal openRequested(string id)

	// Writes the probe report now (the tests call it).
	function report() {
		probeTimer.write()
	}

	function titleOf(n) {
		const title = Core.noticeText(n.title)
		if (title !== "")
			return title
		for (const p of n.posts || [])
			if (p.from === "sulvan")
				return Core.noticeText(p.text).split("\n")[0]
		return ""
	}
	function describe(n) {
		if (!n)
			return ""
		let head = qsTr("Incident")
		if (n.kind !== "incident") {
			if (n.starts_at && n.starts_at * 1000 > Date.now()) {
				head = qsTr("Maintenance on %1")
					.arg(Core.formatMoment(n.starts_at, true, Core.language))
			} else {
				head = qsTr("Maintenance under way")
			}
		}
		const t = titleOf(n)
		let text = t !== "" ? head + " · " + t : head
		if (open.length > 1)
			text += " " + qsTr("(+%1 more)").arg(open.length - 1)
		return text
	}

	visible: shown && first !== null
	implicitHeight: visible ? row.implicitHeight + 16 : 0
	color: incident ? Theme.dangerFill : Theme.warningFill

	RowLayout {
		id: row
		anchors.fill: parent
		anchors.leftMargin: 16
		anchors.rightMargin: 12
		spacing: 12

		Icon {
			name: "megaphone"
			size: 20
			color: root.fg
		}
		Text {
			objectName: "bannerText"
			Layout.fillWidth: true
			text: root.describe(root.first)
			textFormat: Text.PlainText
			wrapMode: Text.WrapAtWordBoundaryOrAnywhere
			maximumLineCount: 2
			elide: Text.ElideRight
			font.pixelSize: 13
			color: root.fg
		}
		TextButton {
			id: details
			objectName: "details"
			text: qsTr("Details")
			onClicked: root.openRequested(root.first.id)
		}
	}

	ProbeTimer {
		id: probeTimer
		tag: "notice-banner"
		active: root.visible
		report: () => ({
			text: root.describe(root.first),
			id: root.first ? root.first.id : "",
			details: Probe.centreOf(details)
		})
	}
}
