// The audio set-up assistant's window: the speaker and ring (step 1), the
// microphone (step 2), the voice test (step 3) and the summary (step 4).
// It shows the state of AudioSetup and passes clicks and keys to it; it is
// on screen exactly while AudioSetup.open.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import SvIlo

Dialog {
	id: root

	readonly property int step: AudioSetup.step
	readonly property string ring: AudioSetup.ringState
	// The outputs as a script array, for its array methods.
	readonly property var outputs: AudioSetup.outputs
	// -1: no playback under way; 0 to 1: the part of the recording played.
	property real playProgress: -1
	// Centred when it opens; then its top stays where it was while its
	// content grows (the ring question, the notes), so that the controls
	// do not move under the pointer, unless it would leave the window.
	property real openTop: 0

	// A bar graph of values from 0 to 1, the newest at the right end.
	component Wave: Item {
		id: wave
		property var values: []
		property real progress: -1
		property int slots: 120
		readonly property real cellHeight: height - 16
		readonly property real barWidth: (width - 16 - (slots - 1)) / slots

		implicitHeight: 72

		Rectangle {
			anchors.fill: parent
			radius: Theme.radiusControl
			color: Theme.surfaceSunken
		}
		Repeater {
			model: wave.slots
			Rectangle {
				required property int index
				readonly property int at: index - (wave.slots - wave.values.length)
				readonly property real value: at >= 0 && at < wave.values.length ? wave.values[at] : 0
				readonly property bool lit: wave.progress < 0 || index / wave.slots <= wave.progress

				x: 8 + index * (wave.barWidth + 1)
				width: wave.barWidth
				height: Math.max(2, wave.cellHeight * Math.min(1, Math.sqrt(Math.max(0, value))))
				y: 8 + (wave.cellHeight - height) / 2
				radius: width / 2
				color: lit ? Theme.accent : Theme.textSecondary
				opacity: lit ? 1 : 0.45
			}
		}
	}

	// A framed note with an optional row of controls under its text.
	component Hint: Rectangle {
		id: hint
		property string text: ""
		property color tone: Theme.warning
		default property alias extra: extraRow.data

		width: parent ? parent.width : 0
		implicitHeight: hintColumn.implicitHeight + 2 * Theme.spacingRow
		radius: Theme.radiusControl
		color: Theme.surfaceSunken
		border.width: 1
		border.color: tone

		Column {
			id: hintColumn
			x: Theme.spacingRow
			y: Theme.spacingRow
			width: parent.width - 2 * Theme.spacingRow
			spacing: Theme.spacingNormal

			ReadText {
				width: parent.width
				text: hint.text
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				color: Theme.text
			}
			Row {
				id: extraRow
				spacing: Theme.spacingRow
				visible: children.length > 0
			}
		}
	}

	function dismiss() {
		if (AudioSetup.offered && step === 1)
			AudioSetup.later()
		else
			AudioSetup.close()
	}
	function deviceLabel(dev) {
		return (dev.description || "") + (dev.default === true ? qsTr(" (default)") : "")
	}
	function inputAt(i) {
		return AudioSetup.inputs[i] || ({})
	}
	// Whether a step passed: the ring was heard; the chosen microphone
	// heard the user (or the voice test did); the voice test heard a voice.
	function passed(n) {
		if (n === 1)
			return AudioSetup.ringHeard
		if (n === 2)
			return inputAt(AudioSetup.inputIndex).heard === true || AudioSetup.voiceHeard
		return AudioSetup.voiceHeard
	}
	// A new step takes the keys: its first control, else the button that
	// goes on; ringed where the keys had brought the focus before.
	function focusStep(byKeys) {
		const page = [speakerPage, micPage, voicePage, summaryPage][step - 1]
		if (visible && page && !FocusMove.toFirstIn(page, byKeys))
			FocusMove.to(nextButton, byKeys)
	}
	function firstUnmute() {
		for (let i = 0; i < unmuteRepeater.count; i++) {
			const note = unmuteRepeater.itemAt(i)
			if (note && note.visible)
				return Probe.centreOf(note.button)
		}
		return null
	}

	objectName: "audioAssistant"
	// Its name for a screen reader; the window draws it as its heading.
	title: qsTr("Audio setup")
	header: null
	footer: null
	visible: AudioSetup.open
	modal: true
	focus: true
	closePolicy: Popup.NoAutoClose
	parent: T.Overlay.overlay
	onAboutToShow: {
		// The pages placed now, for the height that the window opens at.
		for (const page of [speakerPage, micPage, voicePage, summaryPage])
			page.forceLayout()
		openTop = parent ? Math.round((parent.height - height) / 2) : 0
	}
	// Opened again, it would give the keys back to the control that had
	// them when it closed, which may be gone (Later): its step takes them.
	// Offered, it opened by itself while the user may have been typing
	// elsewhere (an activation key, a number): it holds the keys on no
	// control, so that what was typed before it showed picks no output
	// and starts no ring, until the user moves them in (Tab, a click).
	onOpened: {
		if (!AudioSetup.offered)
			root.focusStep(openerFocus.openerRinged)
	}

	OpenerFocus {
		id: openerFocus
		popup: root
	}
	onStepChanged: {
		const focused = pagesView.Window.activeFocusItem as T.Control
		Qt.callLater(root.focusStep, focused !== null && focused.visualFocus)
	}
	x: parent ? Math.round((parent.width - width) / 2) : 0
	y: parent ? Math.max(24, Math.min(openTop, parent.height - height - 24)) : 0
	width: parent ? Math.min(660, parent.width - 48) : 660
	height: parent ? Math.min(implicitHeight, parent.height - 48) : Math.min(implicitHeight, 600)
	padding: 0

	background: Rectangle {
		radius: Theme.radius
		color: Theme.surface
		border.width: 1
		border.color: Theme.divider
	}
	// The rest of the window dimmed, not hidden: the popup sets the
	// opacity of this item itself as it shows and hides it (to 1 and 0),
	// so the shade's own opacity is its child's.
	T.Overlay.modal: Item {
		Rectangle {
			anchors.fill: parent
			color: Theme.overlayBg
			opacity: 0.55
		}
	}

	// Escape silences the ring while it rings and puts the assistant away
	// otherwise; a held Escape, whose key repeats, does not go on from
	// silencing to closing.
	Shortcut {
		sequence: "Escape"
		enabled: root.visible
		autoRepeat: false
		onActivated: {
			if (root.ring === "ringing")
				AudioSetup.silence()
			else
				root.dismiss()
		}
	}
	Shortcut {
		sequence: "Space"
		enabled: root.visible && root.ring === "ringing"
		onActivated: AudioSetup.silence()
	}

	Connections {
		target: AudioSetup
		function onPlaybackStarted(ms) {
			progressAnim.stop()
			progressAnim.duration = Math.max(200, ms)
			root.playProgress = 0
			progressAnim.start()
		}
		function onStepChanged() {
			root.playProgress = -1
		}
	}
	NumberAnimation {
		id: progressAnim
		objectName: "progressAnim"
		target: root
		property: "playProgress"
		from: 0
		to: 1
		easing.type: Easing.Linear
	}

	// The popup's one child, filling it, rather than its contentItem: the
	// objects with ids in a contentItem could not be made deferred.
	ColumnLayout {
		anchors.fill: parent
		spacing: 0

		RowLayout {
			Layout.fillWidth: true
			Layout.margins: Theme.spacingPage
			Layout.bottomMargin: Theme.spacingNormal
			spacing: Theme.spacingLoose

			ReadText {
				heading: true
				Layout.fillWidth: true
				text: qsTr("Audio setup")
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontDisplay
				font.bold: true
				color: Theme.text
			}
			IconButton {
				objectName: "closeButton"
				iconName: "close"
				diameter: 34
				fill: Theme.surfaceSunken
				Accessible.name: qsTr("Close")
				onClicked: root.dismiss()
			}
		}

		// The step marks: a row, not a layout, holds what its repeater
		// makes (a layout keeps a freed item until its next polish).
		Row {
			Layout.fillWidth: true
			Layout.leftMargin: Theme.spacingPage
			Layout.rightMargin: Theme.spacingPage
			spacing: Theme.spacingNormal

			Repeater {
				model: [qsTr("Speaker"), qsTr("Microphone"), qsTr("Voice test")]
				RowLayout {
					id: indicator
					required property string modelData
					required property int index
					readonly property int n: index + 1
					readonly property bool behind: root.step > n
					// A step left behind is marked done only when it passed;
					// otherwise it shows a warning mark.
					readonly property bool passed: behind && root.passed(n)
					spacing: Theme.spacingSmall
					// Read as one text: which step, and how it stands (its
					// mark, drawn as a digit, "✓" or "!", says nothing alone).
					Accessible.role: Accessible.StaticText
					Accessible.name: Theme.spoken([
						qsTr("Step %1 of 3: %2").arg(indicator.n).arg(indicator.modelData),
						indicator.passed ? qsTr("done") : indicator.behind ? qsTr("to check")
							: root.step === indicator.n ? qsTr("current") : ""])

					Rectangle {
						objectName: "stepMark" + indicator.n
						implicitWidth: 22
						implicitHeight: 22
						radius: 11
						color: indicator.passed ? Theme.successFill
						     : indicator.behind ? Theme.warningFill
						     : root.step === indicator.n ? Theme.accentFill : Theme.surfaceSunken
						Text {
							objectName: "stepMarkText"
							anchors.centerIn: parent
							text: indicator.passed ? "✓" : indicator.behind ? "!" : indicator.n
							textFormat: Text.PlainText
							font.pixelSize: Theme.fontSmall
							font.bold: true
							color: indicator.passed ? Theme.textOnFill
							     : indicator.behind ? Theme.textOnWarningFill
							     : root.step === indicator.n ? Theme.textOnFill : Theme.textSecondary
						}
					}
					Text {
						text: indicator.modelData
						textFormat: Text.PlainText
						color: root.step === indicator.n ? Theme.text : Theme.textSecondary
						font.bold: root.step === indicator.n
					}
					Rectangle {
						visible: indicator.index < 2
						implicitWidth: 28
						implicitHeight: 1
						color: Theme.divider
					}
				}
			}
		}

		Rectangle {
			Layout.fillWidth: true
			Layout.topMargin: Theme.spacingSection
			implicitHeight: 1
			color: Theme.divider
		}

		// The steps' pages, one shown at a time; as tall as the tallest, so
		// that the window keeps its size from step to step, and scrolled
		// where the main window is too low for them. Columns rather than
		// layouts: a layout of this Qt stopped placing its items once a
		// wrapped text (the French introduction) changed its height while
		// it was placing them, and drew the ring question over the output.
		Flickable {
			id: pagesView
			objectName: "pagesView"
			Layout.fillWidth: true
			Layout.fillHeight: true
			Layout.margins: Theme.spacingPage
			// The scroll bar's gutter, right of the pages.
			Layout.rightMargin: Theme.spacingNormal
			implicitHeight: pages.implicitHeight
			contentWidth: width
			// The shown page's own height: it scrolls only when it needs to.
			contentHeight: ([speakerPage, micPage, voicePage, summaryPage][root.step - 1] || pages).implicitHeight
			interactive: contentHeight > height
			boundsBehavior: Flickable.StopAtBounds
			clip: true
			ScrollBar.vertical: ScrollBar {
				policy: pagesView.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
			}
			WheelScroll {
				flickable: pagesView
			}
			FocusInView {
				flickable: pagesView
			}

			Item {
				id: pages
				// The window's width rather than the view's, which its layout
				// sets only when it places the view: the pages' heights are
				// known when the window opens.
				width: root.width - 2 * Theme.spacingPage
				height: pagesView.contentHeight
				implicitHeight: Math.max(speakerPage.fullHeight, micPage.fullHeight,
							 voicePage.implicitHeight, summaryPage.implicitHeight)

				// Step 1: the speaker and the ring.
				Column {
					id: speakerPage
					objectName: "speakerPage"
					// Its height with all that the ring test may show: the
					// window is that tall from the start, so that it does not
					// grow under the pointer (Skip, Later) as the ring starts,
					// rings out or finds no output heard.
					readonly property real fullHeight: implicitHeight
						+ (root.ring === "idle" ? question.implicitHeight + spacing : 0)
						+ (root.ring !== "ended" ? ringEnded.implicitHeight + spacing : 0)
						+ (!AudioSetup.noOutputHeard ? noOutput.implicitHeight + spacing : 0)
					width: parent.width
					visible: root.step === 1
					spacing: Theme.spacingSection

					ReadText {
						width: parent.width
						text: qsTr("Let's find where you will hear your calls and the ring. Play the ring, then tell us if you hear it.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						color: Theme.text
					}
					RowLayout {
						width: parent.width
						spacing: Theme.spacingRow
						ReadText {
							text: qsTr("Output")
							textFormat: Text.PlainText
							color: Theme.textSecondary
						}
						ChoiceBox {
							id: outputCombo
							objectName: "outputCombo"
							Layout.fillWidth: true
							label: qsTr("Output")
							model: root.outputs.map((d) => root.deviceLabel(d))
							currentIndex: AudioSetup.outputIndex
							onActivated: (index) => {
								AudioSetup.chooseOutput(index)
								currentIndex = Qt.binding(() => AudioSetup.outputIndex)
							}
						}
					}
					ReadText {
						width: parent.width
						visible: AudioSetup.outputs.length === 0
						text: qsTr("No audio output was found. Plug in a headset or speakers.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						color: Theme.danger
					}
					Row {
						spacing: Theme.spacingLoose
						PrimaryButton {
							id: ringButton
							objectName: "ringButton"
							enabled: AudioSetup.outputs.length > 0
							text: root.ring === "ringing" ? qsTr("Pause")
							    : root.ring === "paused" ? qsTr("Resume") : qsTr("Play the ring")
							onClicked: AudioSetup.toggleRing()
						}
						ReadText {
							anchors.verticalCenter: parent.verticalCenter
							visible: root.ring === "ringing"
							text: qsTr("Space or Escape silences it.")
							textFormat: Text.PlainText
							font.pixelSize: Theme.fontSmall
							color: Theme.textSecondary
						}
					}
					Column {
						id: question
						visible: root.ring !== "idle"
						spacing: Theme.spacingNormal
						ReadText {
							text: qsTr("Do you hear the ring?")
							textFormat: Text.PlainText
							font.pixelSize: Theme.fontDialogTitle
							font.bold: true
							color: Theme.text
						}
						Row {
							spacing: Theme.spacingRow
							PrimaryButton {
								id: yesButton
								objectName: "yesButton"
								text: qsTr("Yes")
								onClicked: AudioSetup.answerRing(true)
							}
							TextButton {
								id: noButton
								objectName: "noButton"
								text: AudioSetup.outputs.length >= 2 ? qsTr("No, try the next output") : qsTr("No")
								onClicked: AudioSetup.answerRing(false)
							}
						}
					}
					ReadText {
						id: ringEnded
						width: parent.width
						visible: root.ring === "ended"
						text: qsTr("The ring stopped after 2 minutes.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						color: Theme.textSecondary
					}
					Hint {
						id: noOutput
						visible: AudioSetup.noOutputHeard
						text: qsTr("None of the outputs could be heard. Check the system volume and that your headset or speakers are plugged in and turned on, then play the ring again.")
					}
				}

				// Step 2: the microphones, keyed by position so that the rows
				// stay put while the levels tick.
				Column {
					id: micPage
					objectName: "micPage"
					// With the hint, which comes while the pointer may be on
					// Next: the window is that tall from the start.
					readonly property real fullHeight: implicitHeight
						+ (!AudioSetup.micHint ? micHint.implicitHeight + spacing : 0)
					width: parent.width
					visible: root.step === 2
					spacing: Theme.spacingLoose

					ReadText {
						width: parent.width
						text: qsTr("Speak normally, for example count to ten. The microphone that hears you is chosen; click another one to choose it instead.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						color: Theme.text
					}
					Repeater {
						id: unmuteRepeater
						model: AudioSetup.inputs.length
						Hint {
							id: note
							required property int index
							readonly property var dev: root.inputAt(index)
							readonly property alias button: unmuteButton
							visible: dev.muted === true
							tone: Theme.danger
							text: qsTr("The microphone “%1” is muted.").arg(dev.description || "")
							TextButton {
								id: unmuteButton
								text: qsTr("Unmute the microphone")
								onClicked: AudioSetup.unmute(note.index)
							}
						}
					}
					Repeater {
						id: micRows
						model: AudioSetup.inputs.length
						Rectangle {
							id: micRow
							objectName: "micRow" + index
							required property int index
							readonly property var dev: root.inputAt(index)
							readonly property bool chosen: AudioSetup.inputIndex === index
							readonly property color ink: chosen ? Theme.accentSoftText : Theme.text
							readonly property var status:
								(dev.error || "") !== "" ? [qsTr("Unavailable"), Theme.danger]
								: dev.muted === true ? [qsTr("Muted"), Theme.danger]
								: dev.silent === true ? [qsTr("No sound"), Theme.danger]
								: dev.voice === true ? [qsTr("Voice detected"), Theme.success]
								: dev.heard === true ? [qsTr("Heard you"), Theme.success] : ["", Theme.text]

							width: parent.width
							implicitHeight: rowColumn.implicitHeight + 20
							radius: Theme.radiusControl
							color: chosen ? Theme.accentSoft : Theme.surfaceSunken
							border.width: chosen ? 2 : 1
							border.color: chosen ? Theme.accent : Theme.divider
							activeFocusOnTab: true
							Accessible.role: Accessible.RadioButton
							Accessible.name: dev.description || ""
							Accessible.description: status[0]
							Accessible.checked: chosen
							Keys.onSpacePressed: AudioSetup.chooseInput(index)
							Keys.onReturnPressed: AudioSetup.chooseInput(index)
							Keys.onEnterPressed: AudioSetup.chooseInput(index)

							TapHandler {
								onTapped: AudioSetup.chooseInput(micRow.index)
							}
							FocusRing {
								shown: micRow.activeFocus
								itemRadius: micRow.radius
							}
							ColumnLayout {
								id: rowColumn
								anchors.fill: parent
								anchors.margins: Theme.spacingRow
								spacing: Theme.spacingSmall

								RowLayout {
									Layout.fillWidth: true
									spacing: Theme.spacingNormal
									Icon {
										name: micRow.dev.muted === true ? "mic-off" : "mic"
										size: Theme.iconMedium
										color: micRow.ink
									}
									Text {
										Layout.fillWidth: true
										text: root.deviceLabel(micRow.dev)
										textFormat: Text.PlainText
										elide: Text.ElideRight
										font.bold: micRow.chosen
										color: micRow.ink
									}
									Text {
										objectName: "status"
										text: micRow.status[0]
										textFormat: Text.PlainText
										font.pixelSize: Theme.fontSmall
										font.bold: true
										color: micRow.status[1]
									}
								}
								Rectangle {
									Layout.fillWidth: true
									implicitHeight: 8
									radius: Theme.radiusSmall
									color: Theme.keypadBg
									Rectangle {
										width: parent.width * Math.min(1, micRow.dev.level || 0)
										height: parent.height
										radius: Theme.radiusSmall
										color: micRow.dev.voice === true ? Theme.success : Theme.textSecondary
										Behavior on width { NumberAnimation { duration: 90 } }
									}
								}
							}
						}
					}
					ReadText {
						width: parent.width
						visible: AudioSetup.inputs.length === 0
						text: qsTr("No microphone was found. Plug in a headset or a microphone.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						color: Theme.danger
					}
					Hint {
						id: micHint
						visible: AudioSetup.micHint
						text: qsTr("We don't hear your voice yet. Check the mute key on your keyboard or on the headset cable, and that the headset is plugged in all the way.")
					}
				}

				// Step 3: the voice test.
				Column {
					id: voicePage
					objectName: "voicePage"
					readonly property string phase: AudioSetup.voicePhase
					readonly property bool recorded: phase === "playing" || phase === "done"
					width: parent.width
					visible: root.step === 3
					spacing: Theme.spacingLoose

					ReadText {
						width: parent.width
						text: ({
							listening: qsTr("Say a short sentence, for example “Hello, this is a test.”"),
							recording: qsTr("Recording…"),
							playing: qsTr("Listen to yourself…"),
							done: qsTr("Did you hear yourself clearly?"),
							error: qsTr("The microphone could not be opened. Go back and choose another one.")
						})[parent.phase] || ""
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						font.pixelSize: Theme.fontSectionTitle
						color: Theme.text
					}
					Wave {
						objectName: "wave"
						width: parent.width
						values: parent.recorded ? AudioSetup.peaks : AudioSetup.liveLevels
						slots: parent.recorded ? 120 : 160
						progress: parent.phase === "playing" ? root.playProgress
							: parent.phase === "done" ? 1 : -1
					}
					// What the test shows once it has recorded, or failed, in a
					// room as tall as the most of it from the start: the window
					// does not grow under the pointer as the test goes on.
					Item {
						width: parent.width
						implicitHeight: Math.max(noVoice.implicitHeight + Theme.spacingLoose
									 + replayButton.implicitHeight,
									 errorAgainButton.implicitHeight)

						Column {
							width: parent.width
							spacing: Theme.spacingLoose

							ReadText {
								id: noVoice
								width: parent.width
								visible: voicePage.recorded && !AudioSetup.voiceHeard
								text: qsTr("No voice was detected; these are the 4 seconds the microphone recorded.")
								textFormat: Text.PlainText
								wrapMode: Text.WordWrap
								color: Theme.warning
							}
							Row {
								visible: voicePage.recorded
								spacing: Theme.spacingRow
								TextButton {
									id: replayButton
									objectName: "replayButton"
									text: qsTr("Play again")
									onClicked: AudioSetup.replay()
								}
								TextButton {
									id: againButton
									objectName: "againButton"
									text: qsTr("Start over")
									onClicked: AudioSetup.restartVoice()
								}
							}
							TextButton {
								id: errorAgainButton
								objectName: "errorAgainButton"
								visible: voicePage.phase === "error"
								text: qsTr("Start over")
								onClicked: AudioSetup.restartVoice()
							}
						}
					}
				}

				// Step 4: the summary.
				Column {
					id: summaryPage
					objectName: "summaryPage"
					width: parent.width
					visible: root.step === 4
					spacing: Theme.spacingLoose

					// Ready only once a voice was heard: the title never says so
					// beside a voice test that heard nothing or wasn't done.
					ReadText {
						heading: true
						objectName: "summaryTitle"
						width: parent.width
						text: AudioSetup.voiceHeard ? qsTr("Your audio is ready.")
						    : AudioSetup.peaks.length > 0 ? qsTr("Your voice wasn't heard: check the microphone.")
						    : qsTr("Your devices are chosen, but not tested.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						font.pixelSize: 17
						font.bold: true
						color: Theme.text
					}
					GridLayout {
						width: parent.width
						columns: 2
						columnSpacing: 16
						rowSpacing: 8

						ReadText {
							text: qsTr("Calls and ring")
							textFormat: Text.PlainText
							color: Theme.textSecondary
						}
						ReadText {
							objectName: "summaryOutput"
							Layout.fillWidth: true
							text: (AudioSetup.outputs[AudioSetup.outputIndex] || {}).description || qsTr("System default")
							textFormat: Text.PlainText
							elide: Text.ElideRight
							color: Theme.text
						}
						ReadText {
							text: qsTr("Microphone")
							textFormat: Text.PlainText
							color: Theme.textSecondary
						}
						ReadText {
							objectName: "summaryInput"
							Layout.fillWidth: true
							text: root.inputAt(AudioSetup.inputIndex).description || qsTr("System default")
							textFormat: Text.PlainText
							elide: Text.ElideRight
							color: Theme.text
						}
						ReadText {
							text: qsTr("Voice test")
							textFormat: Text.PlainText
							color: Theme.textSecondary
						}
						ReadText {
							objectName: "summaryVoice"
							Layout.fillWidth: true
							text: AudioSetup.voiceHeard ? qsTr("Your voice was recorded and played back.")
							    : AudioSetup.peaks.length > 0 ? qsTr("No voice detected.") : qsTr("Not done.")
							textFormat: Text.PlainText
							elide: Text.ElideRight
							color: AudioSetup.voiceHeard ? Theme.success : Theme.warning
						}
					}
					ReadText {
						width: parent.width
						text: qsTr("You can run this assistant again from Settings › Audio or from the Diagnostic page.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						color: Theme.textSecondary
					}
				}
			}
		}

		Rectangle {
			Layout.fillWidth: true
			implicitHeight: 1
			color: Theme.divider
		}

		RowLayout {
			Layout.fillWidth: true
			Layout.margins: Theme.spacingWide
			spacing: Theme.spacingRow

			TextButton {
				id: laterButton
				objectName: "laterButton"
				flat: true
				visible: root.step === 1 && AudioSetup.offered
				text: qsTr("Later")
				onClicked: AudioSetup.later()
			}
			Item { Layout.fillWidth: true }
			TextButton {
				id: backButton
				objectName: "backButton"
				visible: root.step === 2 || root.step === 3
				text: qsTr("Back")
				onClicked: AudioSetup.back()
			}
			PrimaryButton {
				id: nextButton
				objectName: "nextButton"
				text: [qsTr("Skip"), qsTr("Next"), qsTr("Finish"), qsTr("Done")][root.step - 1] || ""
				// "Skip", "Next" and "Finish" stand on one spot: the second
				// click of a double click does not skip the step that the
				// first one brought.
				onClicked: {
					if (stepSettle.running)
						return
					stepSettle.restart()
					AudioSetup.next()
				}
			}
		}
	}
	// Runs for a double click's time after the primary button went on.
	Timer {
		id: stepSettle
		objectName: "stepSettle"
		// Qt.styleHints is a QStyleHints; 6.4's type file calls it a QObject.
		interval: Qt.styleHints.mouseDoubleClickInterval // qmllint disable type
	}

	// The test probe: the state and where the main controls are.
	ProbeTimer {
		tag: "audio-assistant"
		interval: 300
		active: root.visible
		report: () => {
			const inputs = AudioSetup.inputs
			return {
				step: root.step, ring: root.ring,
				output: AudioSetup.outputIndex, outputs: AudioSetup.outputs.length,
				input: AudioSetup.inputIndex,
				heard: inputs.map((d) => d.heard === true),
				silent: inputs.map((d) => d.silent === true),
				muted: AudioSetup.anyMuted, hint: AudioSetup.micHint,
				noOutput: AudioSetup.noOutputHeard,
				voice: AudioSetup.voicePhase, voiceHeard: AudioSetup.voiceHeard,
				ringButton: Probe.centreOf(ringButton),
				yes: Probe.centreOf(yesButton), no: Probe.centreOf(noButton),
				next: Probe.centreOf(nextButton), back: Probe.centreOf(backButton),
				later: Probe.centreOf(laterButton),
				replay: Probe.centreOf(replayButton),
				again: Probe.centreOf(againButton),
				unmute: root.firstUnmute()
			}
		}
	}
}
