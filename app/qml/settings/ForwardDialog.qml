// Sets the forward of one line on the service's server: to an outside
// number (with or without a key press to take the call), to another
// extension, or off. It edits a copy of the line's state and sends the
// whole new state at once; the line's new state comes back through
// Core.forwards. In a window too low for all of it (the smallest, in
// French) its options scroll and its buttons stay in view.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: dialog

	property string account: ""
	readonly property var fw: {
		const list = Core.forwards
		for (const entry of list)
			if (entry.account === account)
				return entry
		return list.length > 0 ? list[0] : ({})
	}
	property string mode: "off"
	property string error: ""
	property bool saving: false
	// The room of the taller of the two options' fields.
	readonly property real fieldsRoom: Math.max(externalFields.implicitHeight, internalFields.implicitHeight)
		+ options.spacing

	function openNow(acc) {
		let chosen = acc
		if (chosen === "") {
			const list = Core.forwards
			const on = list.find(e => e.mode === "external" || e.mode === "internal")
			chosen = on ? on.account : list.length > 0 ? list[0].account : ""
		}
		account = chosen
		load()
		open()
	}
	function load() {
		const f = fw
		mode = f.mode || "off"
		number.text = f.mode === "external" ? Core.prettyNumber(String(f.to || "")) : ""
		confirmKey.checked = f.mode === "external" && f.confirm === true
		extension.text = f.mode === "internal" ? String(f.to || "") : ""
		error = ""
		saving = false
	}
	function digits(t) {
		const d = t.replace(/[\s().+\-]/g, "")
		return d.length === 11 && d[0] === "1" ? d.substring(1) : d
	}
	function validate() {
		if (mode === "external" && !/^[0-9]{10}$/.test(digits(number.text)))
			return qsTr("Enter a 10-digit number, e.g. (514) 555-1234.")
		if (mode === "internal" && !/^[0-9]{2,6}$/.test(extension.text.trim()))
			return qsTr("Enter an extension number.")
		return ""
	}
	// The field that the error is about, given the keys to mend it.
	function save() {
		error = validate()
		if (error !== "") {
			const field = mode === "external" ? number : extension
			field.forceActiveFocus(Qt.TabFocusReason)
			return
		}
		saving = true
		const to = mode === "external" ? digits(number.text) : mode === "internal" ? extension.text.trim() : ""
		Core.setForward(account, mode, to, mode === "external" && confirmKey.checked)
	}
	function refusal(word) {
		return (word === "invalid_number" && validate()) || refusals.text(word)
	}

	objectName: "forwardDialog"
	preferredWidth: 520
	height: parent ? Math.min(implicitHeight, parent.height - 40) : implicitHeight
	padding: Theme.spacingPage
	closePolicy: Popup.CloseOnEscape
	title: qsTr("Call forwarding")
	onOpened: FocusMove.toFirstIn(options, openedByKeys)

	ForwardRefusal { id: refusals }
	Connections {
		target: Core
		function onForwardResult(ok, word) {
			if (!dialog.visible)
				return
			dialog.saving = false
			if (ok)
				dialog.close()
			else
				dialog.error = dialog.refusal(word)
		}
	}
	ProbeTimer {
		tag: "forward-dialog"
		active: dialog.visible
		report: () => ({
			mode: dialog.mode, error: dialog.error, account: dialog.account,
			line: Probe.centreOf(linePick), off: Probe.centreOf(optOff),
			external: Probe.centreOf(optExternal), internal: Probe.centreOf(optInternal),
			number: Probe.centreOf(number), confirm: Probe.centreOf(confirmKey),
			extension: Probe.centreOf(extension), save: Probe.centreOf(saveButton)
		})
	}

	ColumnLayout {
		anchors.fill: parent
		spacing: Theme.spacingRow

		ScrollView {
			id: scroll
			Layout.fillWidth: true
			Layout.fillHeight: true
			// As high with any option chosen: the fields that show under
			// an option take room kept for them, so a choice resizes and
			// moves nothing above it.
			Layout.preferredHeight: options.implicitHeight + dialog.fieldsRoom
				- (externalFields.visible ? externalFields.implicitHeight + options.spacing : 0)
				- (internalFields.visible ? internalFields.implicitHeight + options.spacing : 0)
			clip: true
			contentWidth: availableWidth

			ColumnLayout {
				id: options
				width: scroll.availableWidth
				spacing: Theme.spacingRow

				ReadText {
					Layout.fillWidth: true
					text: qsTr("Set on the Sulvan server: it works even when this app is closed, and your desk phones show it too.")
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: Theme.fontBody
					color: Theme.textSecondary
				}
				RowLayout {
					visible: Core.forwards.length > 1
					spacing: Theme.spacingNormal
					Text {
						text: qsTr("Line")
						textFormat: Text.PlainText
						color: Theme.text
					}
					ChoiceBox {
						id: linePick
						objectName: "linePick"
						Layout.preferredWidth: 240
						model: Core.forwards
						textRole: "label"
						valueRole: "account"
						currentIndex: {
							const list = Core.forwards
							for (let i = 0; i < list.length; ++i)
								if (list[i].account === dialog.account)
									return i
							return 0
						}
						label: qsTr("Line")
						onActivated: (i) => {
							dialog.account = Core.forwards[i].account
							dialog.load()
						}
					}
				}
				RadioChoice {
					id: optOff
					objectName: "optOff"
					text: qsTr("No forwarding")
					checked: dialog.mode === "off"
					onClicked: dialog.mode = "off"
				}
				RadioChoice {
					id: optExternal
					objectName: "optExternal"
					text: qsTr("To a phone number")
					checked: dialog.mode === "external"
					onClicked: {
						dialog.mode = "external"
						number.forceActiveFocus()
					}
				}
				// An option's fields show under it only while it is chosen.
				ColumnLayout {
					id: externalFields
					objectName: "externalFields"
					Layout.leftMargin: 32
					Layout.fillWidth: true
					visible: dialog.mode === "external"
					spacing: Theme.spacingSmall

					TextField {
						id: number
						objectName: "number"
						Layout.preferredWidth: 220
						placeholderText: "(514) 555-1234"
						inputMethodHints: Qt.ImhDialableCharactersOnly
						Accessible.name: qsTr("Phone number")
						Accessible.description: dialog.error
						onTextChanged: dialog.error = ""
						onAccepted: dialog.save()
					}
					ReadText {
						Layout.fillWidth: true
						text: qsTr("This number rings at the same time as your phones.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						font.pixelSize: Theme.fontSmall
						color: Theme.textSecondary
					}
					TickBox {
						id: confirmKey
						objectName: "confirmKey"
						text: qsTr("Ask to press a key to take the call")
					}
					ReadText {
						Layout.leftMargin: 32
						Layout.fillWidth: true
						text: qsTr("So a cell phone's voicemail can't take your calls.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						font.pixelSize: Theme.fontSmall
						color: Theme.textSecondary
					}
				}
				RadioChoice {
					id: optInternal
					objectName: "optInternal"
					text: qsTr("To another extension")
					checked: dialog.mode === "internal"
					onClicked: {
						dialog.mode = "internal"
						extension.forceActiveFocus()
					}
				}
				ColumnLayout {
					id: internalFields
					objectName: "internalFields"
					Layout.leftMargin: 32
					Layout.fillWidth: true
					visible: dialog.mode === "internal"
					spacing: Theme.spacingSmall

					TextField {
						id: extension
						objectName: "extension"
						Layout.preferredWidth: 120
						placeholderText: qsTr("Extension")
						inputMethodHints: Qt.ImhDigitsOnly
						Accessible.name: qsTr("Extension")
						Accessible.description: dialog.error
						onTextChanged: dialog.error = ""
						onAccepted: dialog.save()
					}
					ReadText {
						Layout.fillWidth: true
						text: qsTr("Your phones don't ring: calls go straight to that extension.")
						textFormat: Text.PlainText
						wrapMode: Text.WordWrap
						font.pixelSize: Theme.fontSmall
						color: Theme.textSecondary
					}
				}
				ReadText {
					objectName: "unsupported"
					Layout.fillWidth: true
					visible: dialog.fw.supported === false
					text: qsTr("The server doesn't report the forward state: it will be set with the **10x codes, without confirmation.")
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: Theme.fontSmall
					color: Theme.warning
				}
			}
		}
		// Under the options, above the buttons: in view however they
		// are scrolled.
		// An alert: a reader says it as it shows.
		ReadText {
			objectName: "error"
			Accessible.role: Accessible.AlertMessage
			Layout.fillWidth: true
			visible: dialog.error !== ""
			text: dialog.error
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			font.pixelSize: Theme.fontBody
			color: Theme.danger
		}
		RowLayout {
			Layout.topMargin: Theme.spacingSmall
			Layout.alignment: Qt.AlignRight
			spacing: Theme.spacingNormal

			TextButton {
				objectName: "cancel"
				flat: true
				text: qsTr("Cancel")
				onClicked: dialog.close()
			}
			PrimaryButton {
				id: saveButton
				objectName: "saveButton"
				text: dialog.saving ? qsTr("Saving…") : qsTr("Save")
				enabled: !dialog.saving
				onClicked: dialog.save()
			}
		}
	}
	// The control that Tab brings the keys to is shown whole where the
	// options scroll.
	FocusInView {
		flickable: scroll.contentItem as Flickable
	}
}
