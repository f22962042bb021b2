// The bar that says, after an update, that the program was updated, with
// the release notes one click away. It never opens the notes by itself: a
// dialog left open would sit over the next incoming call. Its host hides
// it on "Hide".
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	// Set by the host: there is an update to announce on this screen.
	property bool shown: false

	signal notesRequested()
	signal dismissed()

	visible: shown
	implicitHeight: visible ? content.implicitHeight + 20 : 0
	color: Theme.accentSoft
	border.color: Theme.divider
	border.width: 1

	onVisibleChanged: if (visible && Probe.on) report.restart()

	BarBody {
		id: content
		anchors.fill: parent
		anchors.leftMargin: Theme.spacingWide
		anchors.rightMargin: Theme.spacingLoose
		text: qsTr("Sulvan Ilo was updated to version %1.").arg(Core.appVersion)

		BarButton {
			id: notesButton
			objectName: "notes"
			text: qsTr("See what's new")
			onClicked: root.notesRequested()
		}
		BarButton {
			id: hideButton
			objectName: "hide"
			text: qsTr("Hide")
			onClicked: root.dismissed()
		}
	}

	// Once laid out after it shows: where its two buttons are.
	Timer {
		id: report
		interval: 0
		onTriggered: Probe.report("updated-banner", { notes: Probe.at(notesButton, notesButton.height / 2),
							    hide: Probe.at(hideButton, hideButton.height / 2) })
	}
	Component.onCompleted: if (visible && Probe.on) report.restart()
}
