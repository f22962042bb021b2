// What one or more releases bring: for each its version, its date and its
// points, in the interface's language, under the heading the caller gives.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: dialog

	// The release entries shown, in order (entries of Updater.notes).
	property var releases: []

	function openFor(list, heading) {
		releases = list || []
		title = heading
		open()
	}

	// The date for display: noon of that day, in the long date format of
	// the interface's language; empty when it isn't a date.
	function when(iso) {
		const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(iso))
		const d = m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12) : new Date(NaN)
		/* A day the month doesn't have (31 February) is no date. */
		if (isNaN(d.getTime()) || d.getMonth() !== Number(m[2]) - 1 || d.getDate() !== Number(m[3]))
			return ""
		return d.toLocaleDateString(Qt.locale(Core.language === "en" ? "en_CA" : "fr_CA"), Locale.LongFormat)
	}

	function heading(entry) {
		const date = entry.date ? when(entry.date) : ""
		return qsTr("Version %1").arg(entry.version) + (date !== "" ? "  ·  " + date : "")
	}

	objectName: "notesDialog"
	preferredWidth: 560
	height: parent ? Math.min(implicitHeight, parent.height - 80) : 520
	// Centred for what it shows at each opening: its content doesn't
	// change while it is open, so the frame's rule of a top that stays
	// put would only keep the place of an earlier opening's size.
	y: parent ? Math.round((parent.height - height) / 2) : 0
	padding: Theme.spacingPage

	onOpened: {
		const versions = []
		for (const entry of releases)
			versions.push(String(entry.version))
		Probe.report("notes-dialog", { title: title, versions: versions })
	}

	ScrollView {
		id: scroll
		anchors.fill: parent
		clip: true
		contentWidth: availableWidth

		ColumnLayout {
			width: scroll.availableWidth
			spacing: Theme.spacingSection

			ModelRows {
				model: dialog.releases
				spacing: Theme.spacingSection

				ColumnLayout {
					id: release

					required property var modelData
					readonly property var points: (Core.language === "en" ? modelData.en : modelData.fr) || []

					spacing: Theme.spacingTight

					Text {
						objectName: "releaseHeading"
						Layout.fillWidth: true
						text: dialog.heading(release.modelData)
						textFormat: Text.PlainText
						font.bold: true
						color: Theme.text
					}
					ModelRows {
						model: release.points
						spacing: release.spacing

						Text {
							required property var modelData
							objectName: "point"
							leftPadding: Theme.spacingNormal
							text: "•  " + modelData
							textFormat: Text.PlainText
							wrapMode: Text.WordWrap
							color: Theme.text
						}
					}
				}
			}
			Text {
				objectName: "noNotes"
				visible: dialog.releases.length === 0
				text: qsTr("No notes to show.")
				textFormat: Text.PlainText
				color: Theme.textSecondary
			}
		}
	}

	footer: DialogButtonBox {
		background: null

		PrimaryButton {
			objectName: "ok"
			text: qsTr("OK")
			DialogButtonBox.buttonRole: Dialog.AcceptRole
		}
	}
}
