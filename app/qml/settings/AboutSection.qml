// The About section: the version, the pictures' credit, the privacy
// policy, the self-updater's controls, the release notes and the data
// folder.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Section {
	id: root

	readonly property var updater: typeof Updater !== "undefined" ? Updater : null
	readonly property bool updates: updater !== null && updater.enabled
	readonly property string updateState: updater ? updater.state : ""
	// The page of the service's web site that the section opens in the
	// browser.
	readonly property string privacyUrl: "https://www.sulvan.com/privacy"
	signal notesAsked()

	function stateText(state) {
		if (state === "checking")
			return qsTr("Checking…")
		if (state === "idle")
			return qsTr("You have the latest version.")
		if (state === "available" || state === "ready")
			return qsTr("Version %1 is available.").arg(updater.version)
		if (state === "error")
			return updater.errorText
		return ""
	}

	objectName: "aboutSection"
	title: qsTr("About")

	ReadText {
		objectName: "version"
		text: qsTr("Sulvan Ilo %1").arg(Core.appVersion)
		textFormat: Text.PlainText
		color: Theme.text
	}
	ReadText {
		Layout.fillWidth: true
		text: qsTr("Pictures of the activation code: Noto Color Emoji by Google, under the SIL Open Font License 1.1.")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
	TextButton {
		objectName: "privacyPolicy"
		flat: true
		text: qsTr("Privacy policy")
		onClicked: Core.openLink(root.privacyUrl)
	}
	LinkFallback {
		objectName: "privacyFallback"
		Layout.fillWidth: true
		url: Core.unopenedLink === root.privacyUrl ? root.privacyUrl : ""
		textColor: Theme.warning
	}
	RowLayout {
		visible: root.updates
		spacing: Theme.spacingRow

		TextButton {
			objectName: "checkUpdates"
			enabled: root.updateState !== "checking" && root.updateState !== "downloading"
			text: qsTr("Check for updates")
			onClicked: root.updater.check("manual")
		}
		ReadText {
			objectName: "updateState"
			Layout.fillWidth: true
			text: root.stateText(root.updateState)
			textFormat: Text.PlainText
			// A reason may name a long path.
			wrapMode: Text.WrapAtWordBoundaryOrAnywhere
			font.pixelSize: Theme.fontSmall
			color: Theme.textSecondary
		}
	}
	ReadText {
		objectName: "nightNote"
		Layout.fillWidth: true
		visible: root.updates
		text: root.updates ? qsTr("Updates are checked every night around %1, or at the next start if the computer was off.")
			.arg(Core.formatClock(root.updater.nightMinute)) : ""
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
	SwitchRow {
		key: "update.auto_install"
		fallback: true
		label: qsTr("Install updates by themselves at night (never during a call)")
		available: root.updates
	}
	TextButton {
		objectName: "whatsNew"
		flat: true
		text: qsTr("What's new")
		// The notes lie beside the release feed, read whether or not
		// updates are on.
		onClicked: {
			if (root.updater)
				root.updater.loadNotes()
			root.notesAsked()
		}
	}
	ReadText {
		objectName: "notesError"
		Layout.fillWidth: true
		visible: text !== ""
		// Told by the updater in the language in force: read again when
		// the language changes.
		text: (Core.language, root.updater ? root.updater.notesErrorText : "")
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		font.pixelSize: Theme.fontSmall
		color: Theme.warning
	}
	ReadText {
		objectName: "dataDir"
		Layout.fillWidth: true
		text: qsTr("Data: %1").arg(Core.dataDir())
		textFormat: Text.PlainText
		wrapMode: Text.WrapAnywhere
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}
}
