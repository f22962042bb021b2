// The activation screen over the whole window while this computer is not
// set up: the choice of activation by the service or a manual SIP account,
// then the activation code, the activation key and the sign-in.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: root

	property bool manualForm: false
	property bool tokenForm: false
	readonly property bool pairing: Core.mode === "managed"

	// The keys were let go as the activation key's part went: the page
	// that takes over leaves them so.
	signal keysLetGo()
	// The keys are in the activation key's part, though the part may be
	// going this very moment: keysLetGo comes only once the window has
	// followed, and a page that took the keys meanwhile would take what
	// the user goes on typing.
	// Once the key is sent (until it is edited again), the typing is
	// over: a page that takes over takes the keys.
	readonly property bool keysInKey: tokenHolder.holding && !keySent
	property bool keySent: false

	color: Theme.bg

	onVisibleChanged: {
		Probe.report("setup", { visible: visible })
		// Shown, it takes the keys: the window's controls under it take
		// none, and a reader starts on its first control.
		if (visible)
			root.takeKeys()
	}
	function takeKeys() {
		for (let up = Window.activeFocusItem; up; up = up.parent)
			if (up === root)
				return
		if (visible)
			FocusMove.toFirstIn(column, false)
	}
	Component.onCompleted: if (visible) root.takeKeys()

	// The validity of the code: a count in its last hour, else its end.
	// Both times are on the monotonic clock; the end is told on the wall
	// clock as it reads now.
	// spoken: the count as a screen reader says it ("9 min 57 s"), where
	// the screen draws "9:57".
	function validityText(expiresAt, now, spoken) {
		const left = Math.max(0, Math.floor((expiresAt - now) / 1000 + 0.5))
		if (left > 3600)
			return qsTr("Code good until %1").arg(Core.formatUntil((Date.now() + expiresAt - Core.monotonicMs()) / 1000, Core.language))
		return qsTr("New code in %1").arg(spoken ? qsTr("%1 min %2 s").arg(Math.floor(left / 60)).arg(left % 60)
							: Theme.duration(left))
	}

	Timer {
		id: tick

		objectName: "tick"
		property double now: Core.monotonicMs()

		interval: 1000
		repeat: true
		// From its first moment on: a count never starts from an old time.
		triggeredOnStart: true
		running: root.visible && root.pairing
		onTriggered: now = Core.monotonicMs()
	}

	// The panel in the middle of the window, and scrolled when the window
	// is too low for it.
	Flickable {
		id: scroller

		anchors.fill: parent
		contentWidth: width
		contentHeight: Math.max(height, panel.height + 48)
		boundsBehavior: Flickable.StopAtBounds
		clip: true
		ScrollBar.vertical: ScrollBar {}

		WheelScroll {
			flickable: scroller
		}
		FocusInView {
			flickable: scroller
		}

		Rectangle {
			id: panel

			anchors.centerIn: parent
			width: Math.min(root.width - 48, 520)
			height: column.implicitHeight + 64
			radius: Theme.radius
			color: Theme.surface
			border.color: Theme.divider

			ColumnLayout {
				id: column

				anchors.fill: parent
				anchors.margins: 32
				spacing: 18

				Image {
					objectName: "logo"
					Layout.alignment: Qt.AlignHCenter
					Layout.preferredHeight: 56
					Layout.preferredWidth: 56 * (implicitHeight > 0 ? implicitWidth / implicitHeight : 1)
					source: Theme.logo
					fillMode: Image.PreserveAspectFit
					sourceSize.height: 56
				}

				ColumnLayout {
					id: choice

					objectName: "setupChoice"
					Layout.fillWidth: true
					visible: !root.pairing && !root.manualForm
					spacing: Theme.spacingSection

					ReadText {
						heading: true
						Layout.fillWidth: true
						text: qsTr("Welcome to Sulvan Ilo")
						textFormat: Text.PlainText
						color: Theme.text
						font.pixelSize: Theme.fontPageTitle
						font.bold: true
						horizontalAlignment: Text.AlignHCenter
					}
					ReadText {
						Layout.fillWidth: true
						text: qsTr("Activate this phone with Sulvan: your administrator links it to your line, and it sets itself up as soon as that is done.")
						textFormat: Text.PlainText
						color: Theme.textSecondary
						wrapMode: Text.Wrap
						horizontalAlignment: Text.AlignHCenter
					}
					PrimaryButton {
						objectName: "activateManaged"
						Layout.fillWidth: true
						Layout.preferredHeight: 44
						text: qsTr("Activate with Sulvan")
						onClicked: Core.chooseManaged()
					}
					TextButton {
						id: manualButton

						objectName: "manualSetup"
						Layout.alignment: Qt.AlignHCenter
						flat: true
						// Offered or not by the host's start option, a context
					// property that qmllint cannot see.
					visible: manualSetupOffered // qmllint disable unqualified
						text: qsTr("Manual setup (advanced)")
						onClicked: root.manualForm = true
					}
				}

				ColumnLayout {
					id: activation

					objectName: "activation"
					Layout.fillWidth: true
					visible: root.pairing
					spacing: Theme.spacingLoose

					ColumnLayout {
						id: codePanel

						objectName: "codePanel"
						Layout.fillWidth: true
						visible: Core.signinState === ""
						spacing: Theme.spacingLoose

						ReadText {
							heading: true
							Layout.fillWidth: true
							text: Core.provState === "enrolling" ? qsTr("Activating…") : qsTr("Activation code")
							textFormat: Text.PlainText
							color: Theme.text
							font.pixelSize: Theme.fontHeading
							font.bold: true
							horizontalAlignment: Text.AlignHCenter
						}
						ReadText {
							Layout.fillWidth: true
							text: qsTr("Give this code to your administrator, or enter it at ") + "portal.sulvan.com" +
							      qsTr(" (Devices › Activate a device).")
							textFormat: Text.PlainText
							color: Theme.textSecondary
							wrapMode: Text.Wrap
							horizontalAlignment: Text.AlignHCenter
						}
						CodeTiles {
							objectName: "codeTiles"
							Layout.alignment: Qt.AlignHCenter
							Layout.topMargin: Theme.spacingTight
							availableWidth: codePanel.width
							code: Core.pairingCode
						}
						RowLayout {
							Layout.alignment: Qt.AlignHCenter
							spacing: Theme.spacingNormal

							TextButton {
								objectName: "copyCode"
								enabled: Core.pairingCode !== ""
								text: qsTr("Copy code")
								icon.source: Theme.icons + "copy.svg"
								onClicked: {
									Core.copyText(Core.pairingCode)
									copied.visible = true
									copiedTimer.restart()
								}
							}
							ReadText {
								id: copied

								objectName: "copied"
								visible: false
								text: qsTr("Copied")
								textFormat: Text.PlainText
								color: Theme.success

								Timer {
									id: copiedTimer

									interval: 1500
									onTriggered: copied.visible = false
								}
							}
						}
						ReadText {
							objectName: "validity"
							Layout.fillWidth: true
							visible: Core.pairingCode !== ""
							// The end is a qlonglong, a plain number here, for which
							// Qt 6.4's qmllint knows no type.
							text: root.validityText(Core.pairingExpiresMono, tick.now) // qmllint disable type
							Accessible.name: root.validityText(Core.pairingExpiresMono, tick.now, true) // qmllint disable type
							textFormat: Text.PlainText
							color: Theme.textSecondary
							font.pixelSize: Theme.fontSmall
							horizontalAlignment: Text.AlignHCenter
						}
						ReadText {
							objectName: "provNotice"
							Layout.fillWidth: true
							visible: text !== ""
							text: Core.provNotice
							textFormat: Text.PlainText
							color: Theme.warning
							wrapMode: Text.Wrap
							horizontalAlignment: Text.AlignHCenter
						}
						TextButton {
							id: haveKey

							objectName: "haveKey"
							Layout.alignment: Qt.AlignHCenter
							flat: true
							visible: !root.tokenForm
							text: qsTr("I have an activation key")
							onClicked: root.tokenForm = true
						}
						RowLayout {
							id: tokenRow

							Layout.fillWidth: true
							visible: root.tokenForm
							spacing: Theme.spacingNormal

							TextField {
								id: keyField

								objectName: "keyField"
								Layout.fillWidth: true
								placeholderText: qsTr("XXXX-XXXX-XXXX")
								Accessible.name: qsTr("Activation key")
								font.capitalization: Font.AllUppercase
								onAccepted: if (keyButton.enabled) root.enrollKey()
								onTextEdited: root.keySent = false
							}
							TextButton {
								id: keyButton

								objectName: "keyActivate"
								enabled: keyField.text.trim().length >= 12 && Core.provState !== "enrolling"
								text: qsTr("Activate")
								onClicked: root.enrollKey()
							}
						}
						RowLayout {
							Layout.fillWidth: true
							Layout.topMargin: Theme.spacingTight
							visible: Core.pairingSignin
							spacing: Theme.spacingRow

							Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
							ReadText {
								text: qsTr("or")
								textFormat: Text.PlainText
								color: Theme.textSecondary
								font.pixelSize: Theme.fontSmall
							}
							Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
						}
						TextButton {
							id: signinButton

							objectName: "signinButton"
							Layout.alignment: Qt.AlignHCenter
							visible: Core.pairingSignin
							text: qsTr("Sign in with Sulvan")
							icon.source: Theme.icons + "contacts.svg"
							onClicked: Core.signinStart()
						}
					}

					SigninPanel {
						id: signinPart

						Layout.fillWidth: true
						visible: Core.signinState !== ""
					}

					TextButton {
						objectName: "setupBack"
						Layout.alignment: Qt.AlignHCenter
						flat: true
						text: Core.signinState !== "" ? qsTr("Back to the code") : qsTr("Cancel")
						onClicked: Core.signinState !== "" ? Core.signinCancel() : Core.leaveSetup()
					}
				}

				ManualForm {
					id: manualForm

					Layout.fillWidth: true
					visible: root.manualForm && !root.pairing
					onClosed: root.manualForm = false
				}
			}

			Row {
				anchors.top: parent.top
				anchors.right: parent.right
				anchors.margins: Theme.spacingLoose
				spacing: Theme.spacingTight
				visible: !Core.languageLocked

				Repeater {
					model: [{ label: "FR", value: "fr", name: "Français" },
						{ label: "EN", value: "en", name: "English" }]

					delegate: PressButton {
						id: langButton

						required property var modelData
						readonly property bool current: Core.language === modelData.value

						objectName: "lang_" + modelData.value
						flat: true
						text: modelData.label
						Accessible.name: modelData.name
						implicitWidth: 36
						implicitHeight: 26
						onClicked: Core.languageMode = modelData.value
						Keys.onReturnPressed: clicked()
						Keys.onEnterPressed: clicked()
						contentItem: Text {
							text: langButton.text
							textFormat: Text.PlainText
							color: langButton.current ? Theme.textOnFill : Theme.textSecondary
							font.pixelSize: Theme.fontSmall
							horizontalAlignment: Text.AlignHCenter
							verticalAlignment: Text.AlignVCenter
						}
						background: Rectangle {
							radius: Theme.radiusChip
							color: langButton.current ? Theme.activeFill : Theme.transparent
						}

						FocusRing {
							itemRadius: 6
						}
					}
				}
			}
		}
	}

	// The key goes as the field shows it, in capitals. The row stays with
	// what was typed: a key the service refuses is mended there, under its
	// notice; one it takes takes the screen away.
	function enrollKey() {
		Core.enrollToken(keyField.text.toUpperCase())
		keySent = true
	}

	// A control that hides itself or its view hands the keys to the
	// control that takes its place: the first one of the view shown now,
	// and the key's field for "I have an activation key".
	Instantiator {
		model: [choice, activation, codePanel, signinPart, manualForm]
		delegate: FocusHolder {
			required property Item modelData

			item: modelData
			onLeft: (byKeys) => FocusMove.toFirstIn(column, byKeys)
		}
	}
	FocusHolder {
		item: haveKey
		onLeft: (byKeys) => FocusMove.to(keyField, byKeys)
	}
	FocusHolder {
		id: tokenHolder

		item: tokenRow
		onLeft: (byKeys) => {
			if (FocusMove.to(haveKey, byKeys) || root.keySent)
				return
			// The key's part went while the key was being typed (the
			// computer activated by its code meanwhile, the screen going
			// at once or a moment later): the keys go to no control,
			// rather than on into the page under it (where Return
			// calls), until the user moves them. A key sent (Return)
			// ended the typing: the page that takes over takes them.
			FocusMove.release(root)
			root.keysLetGo()
		}
	}

	ProbeTimer {
		tag: "setup-choice"
		interval: 300
		active: root.visible && choice.visible
		report: () => ({ manual: manualButton.visible })
	}

	ProbeTimer {
		tag: "setup-signin"
		interval: 300
		active: root.visible && root.pairing
		report: () => ({
			state: Core.signinState,
			button: Probe.centreOf(signinButton),
			haveKey: Probe.centreOf(haveKey),
			key: Probe.centreOf(keyField),
			choices: signinPart.choiceCentres(),
			error: Core.signinError
		})
	}
}
