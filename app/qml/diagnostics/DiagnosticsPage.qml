// Page 4: the diagnostics. The network test, the call-quality test, the
// microphone meter and test tones, the log switches and the report to
// support. Everything it shows and does belongs to Diag; the page only
// presents it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	signal back()

	readonly property alias netButton: netButton
	readonly property alias qualityButton: qualityButton
	readonly property alias micButton: micButton
	readonly property alias reportButton: reportButton
	readonly property bool managedActive: Core.mode === "managed" && Core.provState === "active"
	// The call-quality test's figures, as a script object.
	readonly property var quality: Diag.quality
	// The report was sent, saved or failed: its outcome shows.
	readonly property bool reportDone: Diag.reportState === "sent" || Diag.reportState === "saved"
		|| Diag.reportState === "failed"

	color: Theme.bg

	// Writes the probe report now (the tests call it).
	function report() {
		probeTimer.write()
	}

	function locked(key) {
		return Core.settingValue(key).locked
	}
	// The echo test number as the field shows it, written unless locked:
	// when editing finishes, and before a test starts, which calls what
	// the field shows.
	function commitEchoNumber() {
		if (!echoField.readOnly && echoField.text !== Diag.echoNumber)
			Diag.echoNumber = echoField.text
		echoField.text = Qt.binding(() => Diag.echoNumber)
	}
	// What the last test tone did, on which device.
	function toneText(target, state) {
		const ring = target === "alert"
		if (state === "playing")
			return ring ? qsTr("Playing a tone on the ring device…") : qsTr("Playing a tone on the speaker…")
		if (state === "played")
			return ring ? qsTr("The tone played on the ring device. Not heard? Choose another ring device in Settings › Audio.")
				: qsTr("The tone played on the speaker. Not heard? Choose another speaker in Settings › Audio.")
		if (state === "failed")
			return ring ? qsTr("The ring device can't play the tone. Check the device in Settings › Audio.")
				: qsTr("The speaker can't play the tone. Check the device in Settings › Audio.")
		return ""
	}
	// A figure with one decimal, "–" when not measured (missing).
	function decimal(v, unit) {
		return v === undefined ? "–" : (Number(v) || 0).toFixed(1) + unit
	}
	function levelWidth(track, level) {
		return Math.max(0, Math.min(track, track * (level + 60) / 60))
	}
	function levelColor(level) {
		if (level > -6)
			return Theme.danger
		return level > -40 ? Theme.success : Theme.warning
	}

	// Opened again, it starts at its top, as it did the first time.
	onVisibleChanged: {
		if (visible) {
			const f = scroller.contentItem as Flickable
			f.contentY = f.originY - f.topMargin
		} else if (Diag.micRunning) {
			Diag.stopMic()
		}
	}

	component Section: Rectangle {
		id: section

		property string title: ""
		property string subtitle: ""
		default property alias content: inner.data

		Layout.fillWidth: true
		implicitHeight: inner.implicitHeight + head.implicitHeight + 44
		radius: Theme.radius
		color: Theme.surface
		border.color: Theme.divider

		ColumnLayout {
			id: head
			x: 18
			y: 14
			width: section.width - 36
			spacing: Theme.spacingHair

			ReadText {
				heading: true
				text: section.title
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontSectionTitle
				font.bold: true
				color: Theme.text
			}
			ReadText {
				Layout.fillWidth: true
				visible: section.subtitle !== ""
				text: section.subtitle
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				font.pixelSize: Theme.fontSmall
				color: Theme.textSecondary
			}
		}
		ColumnLayout {
			id: inner
			anchors.left: parent.left
			anchors.right: parent.right
			anchors.margins: 18
			anchors.top: head.bottom
			anchors.topMargin: Theme.spacingLoose
			spacing: Theme.spacingRow
		}
	}

	component StatusMark: ReadText {
		property string status: ""

		Layout.preferredWidth: 22
		horizontalAlignment: Text.AlignHCenter
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontHeading
		font.bold: true
		text: status === "ok" ? "✓" : status === "warn" ? "⚠" : status === "fail" ? "✗"
			: status === "untested" ? "–" : "…"
		color: status === "ok" ? Theme.success : status === "warn" ? Theme.warning
			: status === "fail" ? Theme.danger : Theme.textSecondary
		// The mark said as the result it stands for.
		Accessible.name: status === "ok" ? qsTr("Passed") : status === "warn" ? qsTr("Warning")
			: status === "fail" ? qsTr("Failed") : status === "untested" ? qsTr("Not tested") : qsTr("In progress")
	}

	component Number_: ColumnLayout {
		property string label: ""
		property string value: ""

		spacing: 0

		ReadText {
			text: parent.value
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontHeading
			font.bold: true
			color: Theme.text
		}
		ReadText {
			text: parent.label
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontCaption
			color: Theme.textSecondary
		}
	}

	component Line: ReadText {
		Layout.fillWidth: true
		textFormat: Text.PlainText
		wrapMode: Text.WordWrap
		color: Theme.danger
	}

	ScrollView {
		id: scroller
		objectName: "scroller"
		anchors.fill: parent
		Accessible.name: qsTr("Diagnostics")
		contentWidth: availableWidth

		WheelScroll { flickable: scroller.contentItem as Flickable }
		FocusInView {
			id: inView
			flickable: scroller.contentItem as Flickable
		}
		// The report's outcome comes into view once laid out, below the
		// fold as it may be when the report was asked for: the user waits
		// for it.
		Connections {
			id: outcomeInView
			property bool pending: false
			target: root.Window.window
			enabled: pending
			function onAfterAnimating() {
				outcomeInView.pending = false
				inView.show(reportOutcome)
			}
		}
		Connections {
			target: Diag
			function onReportChanged() {
				if (root.visible && root.reportDone) {
					outcomeInView.pending = true
					root.Window.window?.requestUpdate()
				}
			}
		}

		ColumnLayout {
			x: 20
			width: scroller.availableWidth - 40
			spacing: Theme.spacingSection

			RowLayout {
				Layout.topMargin: Theme.spacingWide
				spacing: Theme.spacingNormal

				TextButton {
					objectName: "backButton"
					flat: true
					text: "‹ " + qsTr("Settings")
					// Said in words, not with the arrow drawn before it.
					Accessible.name: qsTr("Back to Settings")
					onClicked: root.back()
				}
				ReadText {
					heading: true
					text: qsTr("Diagnostics")
					textFormat: Text.PlainText
					font.pixelSize: Theme.fontPageTitle
					font.bold: true
					color: Theme.text
				}
			}

			Section {
				objectName: "networkSection"
				title: qsTr("Network")
				subtitle: qsTr("Checks what this computer's calls need: the servers it uses, its lines and the audio path.")

				RowLayout {
					Layout.fillWidth: true
					spacing: Theme.spacingLoose

					PrimaryButton {
						id: netButton
						objectName: "netButton"
						text: Diag.networkRunning ? qsTr("Testing…") : qsTr("Test the network")
						enabled: !Diag.networkRunning
						onClicked: Diag.runNetworkTest()
					}
					ReadText {
						objectName: "networkSummary"
						Layout.fillWidth: true
						text: Diag.networkSummary
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						font.bold: true
						color: Theme.text
					}
				}
				ModelRows {
					model: Diag.steps
					spacing: Theme.spacingRow
					RowLayout {
						id: step
						required property var modelData
						spacing: Theme.spacingRow

						StatusMark {
							objectName: "stepMark"
							Layout.alignment: Qt.AlignTop
							status: step.modelData.status
						}
						ColumnLayout {
							Layout.fillWidth: true
							spacing: 1

							ReadText {
								objectName: "stepTitle"
								Layout.fillWidth: true
								text: step.modelData.title
								textFormat: Text.PlainText
								elide: Text.ElideRight
								color: Theme.text
							}
							ReadText {
								Layout.fillWidth: true
								visible: text !== ""
								text: step.modelData.detail
								textFormat: Text.PlainText
								elide: Text.ElideRight
								font.pixelSize: Theme.fontSmall
								color: Theme.textSecondary
							}
							ReadText {
								objectName: "stepAdvice"
								Layout.fillWidth: true
								visible: text !== ""
								text: step.modelData.advice
								textFormat: Text.PlainText
								wrapMode: Text.WordWrap
								font.pixelSize: Theme.fontSmall
								color: step.modelData.status === "fail" ? Theme.danger
									: step.modelData.status === "untested" ? Theme.textSecondary : Theme.warning
							}
						}
					}
				}
			}

			Section {
				title: qsTr("Call quality")
				subtitle: qsTr("Calls the echo test of your phone system for 10 seconds and measures the delay, the loss and the jitter.")

				RowLayout {
					Layout.fillWidth: true
					spacing: Theme.spacingRow

					ReadText {
						text: qsTr("Echo test number")
						textFormat: Text.PlainText
						color: Theme.textSecondary
					}
					TextField {
						id: echoField
						objectName: "echoField"
						Accessible.name: qsTr("Echo test number")
						Layout.preferredWidth: 200
						text: Diag.echoNumber
						readOnly: root.locked("diag.echo_number")
						onEditingFinished: root.commitEchoNumber()
					}
					Item { Layout.fillWidth: true }
				}
				TickBox {
					id: voice
					objectName: "voice"
					Layout.fillWidth: true
					text: qsTr("Hear myself: speak and listen to the echo")
					FocusRing {}
				}
				RowLayout {
					Layout.fillWidth: true
					spacing: Theme.spacingLoose

					PrimaryButton {
						id: qualityButton
						objectName: "qualityButton"
						text: Diag.qualityRunning ? qsTr("Stop") : qsTr("Test call quality")
						onClicked: {
							if (Diag.qualityRunning) {
								Diag.stopQualityTest()
								return
							}
							root.commitEchoNumber()
							Diag.startQualityTest(voice.checked)
						}
					}
					ProgressBar {
						Layout.preferredWidth: 160
						visible: Diag.qualityRunning
						from: 0
						to: 10
						value: root.quality.seconds || 0
					}
					ReadText {
						objectName: "qualityPhase"
						Layout.fillWidth: true
						visible: Diag.qualityRunning
						text: root.quality.phase === "calling" ? qsTr("Calling…") : qsTr("Measuring…")
						textFormat: Text.PlainText
						elide: Text.ElideRight
						color: Theme.textSecondary
					}
				}
				Flow {
					id: figures
					objectName: "figures"
					Layout.fillWidth: true
					spacing: Theme.spacingLarge
					// The test's figures, from its first report that has
					// them; those not measured yet read "–".
					visible: root.quality.mos !== undefined || root.quality.rx_packets !== undefined

					Number_ {
						label: qsTr("Verdict")
						value: root.quality.verdictText || "–"
					}
					Number_ {
						label: qsTr("MOS (1–5)")
						value: root.quality.mos !== undefined ? Number(root.quality.mos).toFixed(1) : "–"
					}
					Number_ {
						label: qsTr("Round trip")
						value: root.quality.rtt_ms !== undefined ? root.quality.rtt_ms + " ms" : "–"
					}
					Number_ {
						label: qsTr("Packet loss")
						value: root.decimal(root.quality.loss_pct, " %")
					}
					Number_ {
						label: qsTr("Jitter")
						value: root.decimal(root.quality.jitter_ms, " ms")
					}
					Number_ {
						label: qsTr("Codec")
						value: root.quality.codec || "–"
					}
				}
				// A score with no round trip measured says what it rests on.
				ReadText {
					objectName: "qualityBasis"
					Layout.fillWidth: true
					visible: figures.visible && root.quality.mos !== undefined && root.quality.rtt_ms === undefined
					text: qsTr("The round trip couldn't be measured: the verdict counts only the loss and the jitter.")
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: Theme.fontSmall
					color: Theme.textSecondary
				}
				Line {
					objectName: "qualityError"
					visible: text !== ""
					text: root.quality.errorText || ""
				}
			}

			Section {
				title: qsTr("Audio")
				subtitle: qsTr("Speak to see the microphone level; play a tone on the speaker or the ring device.")

				RowLayout {
					Layout.fillWidth: true
					spacing: Theme.spacingLoose

					TextButton {
						id: micButton
						objectName: "micButton"
						text: Diag.micRunning ? qsTr("Stop") : qsTr("Test the microphone")
						onClicked: {
							if (Diag.micRunning)
								Diag.stopMic()
							else
								Diag.startMic()
						}
					}
					Rectangle {
						id: track
						Layout.fillWidth: true
						implicitHeight: 14
						radius: 7
						color: Theme.keypadBg

						Rectangle {
							objectName: "levelFill"
							height: parent.height
							radius: 7
							width: root.levelWidth(track.width, Diag.micLevel)
							color: root.levelColor(Diag.micLevel)
							Behavior on width { NumberAnimation { duration: 80 } }
						}
					}
					ReadText {
						Layout.preferredWidth: 60
						text: Diag.micRunning ? Math.round(Diag.micLevel) + " dB" : ""
						textFormat: Text.PlainText
						color: Theme.textSecondary
					}
				}
				Line {
					objectName: "micLine"
					visible: Diag.micSilent || Diag.micError !== ""
					text: Diag.micError !== "" ? Diag.micError
						: qsTr("No sound from the microphone. Check that it is plugged in, not muted, and selected in Settings › Audio.")
				}
				Flow {
					Layout.fillWidth: true
					spacing: Theme.spacingRow

					TextButton {
						text: qsTr("Audio setup assistant")
						visible: typeof AudioSetup !== "undefined"
						onClicked: AudioSetup.start()
					}
					TextButton {
						objectName: "speakerTest"
						text: qsTr("Test the speaker")
						onClicked: Diag.testSpeaker()
					}
					TextButton {
						objectName: "ringTest"
						text: qsTr("Test the ring device")
						onClicked: Diag.testRing()
					}
				}
				ReadText {
					objectName: "toneLine"
					Layout.fillWidth: true
					visible: text !== ""
					text: { Core.language; return root.toneText(Diag.toneTarget, Diag.toneState) }
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					color: Diag.toneState === "failed" ? Theme.danger : Theme.textSecondary
				}
			}

			Section {
				title: qsTr("Logs and support")

				RowLayout {
					Layout.fillWidth: true

					ReadText {
						Layout.fillWidth: true
						text: qsTr("Detailed logs (debug)")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						color: Theme.text
					}
					ToggleSwitch {
						objectName: "debugSwitch"
						Accessible.name: qsTr("Detailed logs (debug)")
						checked: Diag.debugLogs
						enabled: !root.locked("logs.level")
						onToggled: {
							Diag.debugLogs = checked
							checked = Qt.binding(() => Diag.debugLogs)
						}
					}
				}
				RowLayout {
					Layout.fillWidth: true

					ColumnLayout {
						Layout.fillWidth: true
						spacing: 1

						ReadText {
							text: qsTr("SIP trace")
							textFormat: Text.PlainText
							color: Theme.text
						}
						ReadText {
							Layout.fillWidth: true
							text: qsTr("Passwords and authentication are removed from the logs.")
							textFormat: Text.PlainText
							wrapMode: Text.WordWrap
							font.pixelSize: Theme.fontSmall
							color: Theme.textSecondary
						}
					}
					ToggleSwitch {
						objectName: "traceSwitch"
						Accessible.name: qsTr("SIP trace")
						Accessible.description: qsTr("Passwords and authentication are removed from the logs.")
						checked: Diag.sipTrace
						enabled: !root.locked("logs.sip_trace")
						onToggled: {
							Diag.sipTrace = checked
							checked = Qt.binding(() => Diag.sipTrace)
						}
					}
				}
				TextButton {
					objectName: "openLogs"
					text: qsTr("Open the logs folder")
					onClicked: Diag.openLogsFolder()
				}
				MultiLineField {
					id: note
					objectName: "note"
					Layout.fillWidth: true
					Layout.preferredHeight: 70
					placeholderText: qsTr("Describe the problem (optional)")
					wrapMode: TextEdit.Wrap
				}
				RowLayout {
					spacing: Theme.spacingLoose

					PrimaryButton {
						id: reportButton
						objectName: "reportButton"
						enabled: Diag.reportState !== "working"
						text: root.managedActive ? qsTr("Send a report to support") : qsTr("Save a report (ZIP)")
						onClicked: Diag.sendReport(note.text)
					}
					BusyIndicator {
						Layout.preferredWidth: 28
						Layout.preferredHeight: 28
						visible: Diag.reportState === "working"
						running: visible
					}
				}
				// What came of the report: sent, saved or failed.
				ColumnLayout {
					id: reportOutcome
					objectName: "reportOutcome"
					Layout.fillWidth: true
					visible: root.reportDone
					spacing: Theme.spacingRow

					RowLayout {
						objectName: "sentLine"
						visible: Diag.reportState === "sent"
						spacing: Theme.spacingRow

						ReadText {
							text: qsTr("Report sent. Reference:")
							textFormat: Text.PlainText
							color: Theme.text
						}
						ReadText {
							objectName: "reference"
							text: Diag.reportRef
							textFormat: Text.PlainText
							font.pixelSize: Theme.fontDisplay
							font.bold: true
							font.family: "monospace"
							color: Theme.accent
						}
						TextButton {
							text: qsTr("Copy")
							onClicked: Core.copyText(Diag.reportRef)
						}
					}
					RowLayout {
						objectName: "savedLine"
						Layout.fillWidth: true
						visible: Diag.reportState === "saved"

						ReadText {
							objectName: "savedPath"
							Layout.fillWidth: true
							text: qsTr("Report saved: %1").arg(Diag.reportPath)
							textFormat: Text.PlainText
							elide: Text.ElideMiddle
							color: Theme.text
						}
						TextButton {
							objectName: "openFolder"
							text: qsTr("Open the folder")
							onClicked: Diag.openReportFolder()
						}
					}
					Line {
						objectName: "failedLine"
						visible: Diag.reportState === "failed"
						text: qsTr("The report couldn't be sent. Try again, or save it and email it to support.")
					}
					// After a failed upload the same report can be kept on
					// this computer.
					TextButton {
						objectName: "saveInstead"
						visible: Diag.reportState === "failed" && root.managedActive
						text: qsTr("Save a report (ZIP)")
						onClicked: Diag.saveReport(note.text)
					}
				}
			}

			Item { implicitHeight: 20 }
		}
	}

	// A folder that no file manager opened (the logs', the report's): its
	// path, to copy, in a dialog over the page, which moves nothing on
	// the page and shows wherever the page is scrolled.
	PageDialog {
		id: folderDialog
		objectName: "folderDialog"
		title: qsTr("Folder to open")

		LinkFallback {
			objectName: "folderFallback"
			width: folderDialog.availableWidth
			url: Diag.unopenedFolder
			prompt: qsTr("No program opened the folder. Copy its path and open it in your file manager:")
			fieldName: qsTr("Folder to open")
		}
		footer: DialogButtonBox {
			background: null
			TextButton {
				objectName: "folderClose"
				text: qsTr("Close")
				DialogButtonBox.buttonRole: Dialog.RejectRole
			}
		}
	}
	Connections {
		target: Diag
		function onUnopenedFolderChanged() {
			if (Diag.unopenedFolder !== "")
				folderDialog.open()
			else
				folderDialog.close()
		}
	}

	ProbeTimer {
		id: probeTimer
		tag: "diag-buttons"
		active: root.visible
		report: () => ({
			network: Probe.centreOf(netButton),
			quality: Probe.centreOf(qualityButton),
			mic: Probe.centreOf(micButton),
			report: Probe.centreOf(reportButton),
			steps: Diag.steps.length,
			summary: Diag.networkSummary,
			reportState: Diag.reportState,
			reportRef: Diag.reportRef
		})
	}
}
