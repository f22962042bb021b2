// The bar that offers a new release: what it is and what it brings, its
// download's progress, and the buttons to install it, put it off or
// restart into it; it also reports an install that failed. It follows the
// updater, which withdraws the offer during a call; the restart waits for
// the last call to end. Where the package can only be downloaded and no
// browser takes its address, the address shows under the bar's row, to
// copy; the row and its buttons stay where they were.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	// Set by the host: this bar belongs to the visible screen.
	property bool shown: true
	readonly property string st: Updater.state
	// The user closed the error report; a new offer forgets it.
	property bool dismissedError: false
	readonly property bool inCall: Core.calls.count > 0
	// Re-read whenever the notes change.
	readonly property bool hasNotes: {
		Updater.notes
		return Updater.notesBetween(Updater.currentCode, Updater.code).length > 0
	}

	// The user asked what the offered release brings.
	signal notesRequested()

	visible: shown && Updater.enabled
		 && (Updater.offering || st === "downloading"
		     || (st === "error" && !dismissedError && Updater.error.indexOf("_failed") > 0))
	implicitHeight: visible ? column.implicitHeight + 20 : 0
	color: Theme.accentSoft
	border.color: Theme.divider
	border.width: 1

	Connections {
		target: Updater
		function onOffered() { root.dismissedError = false }
	}

	ColumnLayout {
		id: column
		anchors.left: parent.left
		anchors.right: parent.right
		anchors.verticalCenter: parent.verticalCenter
		anchors.leftMargin: Theme.spacingWide
		anchors.rightMargin: Theme.spacingLoose
		spacing: Theme.spacingNormal

		BarBody {
			id: content
			Layout.fillWidth: true
			lineHeight: installButton.implicitHeight
			text: root.st === "downloading"
			      ? qsTr("Downloading Sulvan Ilo %1… %2 %").arg(Updater.version).arg(Math.round(Updater.progress * 100))
			      : root.st === "ready" ? qsTr("Sulvan Ilo %1 is installed. Restart to use it.").arg(Updater.version)
			      : root.st === "error" ? qsTr("The update couldn't be installed. It will be tried again later.")
			      : Updater.mandatory ? qsTr("Sulvan Ilo %1 is available. This update is required.").arg(Updater.version)
			      : qsTr("Sulvan Ilo %1 is available.").arg(Updater.version)

			ProgressBar {
				objectName: "progress"
				visible: root.st === "downloading"
				from: 0
				to: 1
				value: Updater.progress
				Layout.preferredWidth: 140
			}
			BarButton {
				objectName: "notes"
				visible: (root.st === "available" || root.st === "ready") && root.hasNotes
				text: qsTr("What's new")
				onClicked: root.notesRequested()
			}
			PrimaryButton {
				id: installButton
				objectName: "install"
				visible: root.st === "available"
				text: Updater.canInstall ? qsTr("Install") : qsTr("Download")
				onClicked: Updater.canInstall ? Updater.install() : Core.openLink(Updater.downloadUrl)
			}
			BarButton {
				objectName: "later"
				visible: root.st === "available" && !Updater.mandatory
				text: qsTr("Later")
				onClicked: Updater.postpone()
			}
			PrimaryButton {
				id: restartButton
				objectName: "restart"
				visible: root.st === "ready"
				enabled: !root.inCall
				text: root.inCall ? qsTr("After the call") : qsTr("Restart now")
				onClicked: Updater.restart()
			}
			BarButton {
				objectName: "close"
				visible: root.st === "error"
				text: qsTr("Close")
				onClicked: root.dismissedError = true
			}
		}
		LinkFallback {
			Layout.fillWidth: true
			url: root.st === "available" && !Updater.canInstall
			     && Core.unopenedLink === String(Updater.downloadUrl) ? Core.unopenedLink : ""
			textColor: Theme.accentSoftText
		}
	}

	ProbeTimer {
		tag: "update-banner"
		active: root.visible
		report: () => ({ state: root.st, install: Probe.centreOf(installButton),
				  restart: Probe.centreOf(restartButton) })
	}
}
