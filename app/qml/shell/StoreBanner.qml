// The bar that says when the user's data can't be kept: the data folder
// can't be written, a file can't be read and waits for the user ("Start
// afresh" keeps it aside), changes are not saved yet, or a file was
// replaced by its previous copy ("OK" hides that news). It stays while
// the fault lasts; the store notices choose the gravest.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	// Set by the main window: the bar may show here.
	property bool shown: true
	readonly property color fg: StoreNotices.serious ? Theme.textOnFill : Theme.textOnWarningFill

	// Writes the probe report now (the tests call it).
	function report() {
		probeTimer.write()
	}

	visible: shown && StoreNotices.shown
	implicitHeight: visible ? row.implicitHeight + 16 : 0
	color: StoreNotices.serious ? Theme.dangerFill : Theme.warningFill

	RowLayout {
		id: row
		anchors.fill: parent
		anchors.leftMargin: Theme.spacingWide
		anchors.rightMargin: Theme.spacingLoose
		spacing: Theme.spacingLoose

		Icon {
			name: "file"
			size: Theme.iconDefault
			color: root.fg
		}
		Text {
			id: label
			objectName: "storeText"
			Layout.fillWidth: true
			text: StoreNotices.text
			textFormat: Text.PlainText
			wrapMode: Text.WrapAtWordBoundaryOrAnywhere
			maximumLineCount: 4
			elide: Text.ElideRight
			font.pixelSize: Theme.fontBody
			color: root.fg
		}
		TextButton {
			id: releaseButton
			objectName: "releaseButton"
			visible: StoreNotices.releasable
			text: qsTr("Start afresh")
			onClicked: StoreNotices.release()
		}
		TextButton {
			id: dismissButton
			objectName: "dismissButton"
			visible: StoreNotices.dismissable
			text: qsTr("OK")
			onClicked: StoreNotices.dismiss()
		}
	}

	ProbeTimer {
		id: probeTimer
		tag: "store-banner"
		active: root.visible
		report: () => ({
			text: label.text,
			serious: StoreNotices.serious,
			release: Probe.centreOf(releaseButton),
			dismiss: Probe.centreOf(dismissButton)
		})
	}
}
