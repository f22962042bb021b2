// Page 6: the user's phone keys as a desk phone shows them (lines, busy
// lamps of colleagues, speed dials and park orbits), each with its lamp.
// The core decides the keys and their states; the page draws Core.keys and
// passes presses on. Without keys placed by the administrator the user
// chooses here which contacts get a busy lamp.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import SvIlo

Rectangle {
	id: root

	property bool blink: true

	signal lineChosen(string account)

	// The state of a key in words; empty for a state without text.
	function stateText(k) {
		const state = k.state !== undefined ? k.state : ""
		switch (k.mode + "/" + state) {
		case "line/idle": return qsTr("Free")
		case "line/ringing":
		case "blf/ringing": return qsTr("Ringing")
		case "line/busy":
		case "blf/busy": return qsTr("Busy")
		case "line/offline": return qsTr("Offline")
		case "blf/idle": return qsTr("Available")
		case "park/idle": return qsTr("Empty")
		case "park/parked":
			return k.calls > 1 ? qsTr("%1 calls parked").arg(k.calls) : qsTr("A call is parked")
		}
		return ""
	}
	function lampColor(k) {
		switch (k.state) {
		case "idle": return k.mode === "park" ? Theme.offline : Theme.success
		case "ringing":
		case "parked": return Theme.warning
		case "busy": return Theme.danger
		}
		return Theme.offline
	}
	function blinks(k) {
		return k.state === "ringing" || k.state === "parked"
	}
	function name(k) {
		if (k.label && !(k.mode === "park" && k.label === "Park"))
			return k.label
		if (k.mode === "line")
			return k.account ? Core.lineName(k.account) : qsTr("Line %1").arg(k.line !== undefined ? k.line : 0)
		if (k.mode === "park")
			return k.orbit && k.orbit !== "default" ? qsTr("Park %1").arg(k.orbit) : qsTr("Park")
		return k.number !== undefined ? k.number : ""
	}
	function detail(k) {
		const number = (k.mode === "blf" || k.mode === "speed") && k.label && k.number ? k.number : ""
		const second = k.mode === "speed" ? qsTr("Speed dial") : stateText(k)
		return Theme.joined([number, second])
	}
	function modeIcon(k) {
		if (k.mode === "park")
			return "park"
		return k.mode === "line" ? "call-out" : "contacts"
	}
	// Colleagues' keys and park keys act on the answered call; lines and
	// speed dials never take one.
	function press(k) {
		const withCall = k.mode === "blf" || k.mode === "park"
		Core.pressKey(k.slot, withCall ? Core.answeredCall() : "")
	}
	function parkedCount() {
		let n = 0
		for (const k of Core.keys)
			if (k.mode === "park" && k.state === "parked")
				n += Math.max(1, k.calls || 0)
		return n
	}
	function keysReport() {
		const out = []
		for (let i = 0; i < grid.count; ++i) {
			const cell = grid.itemAtIndex(i)
			if (!cell)
				continue
			const k = cell.key
			out.push({ slot: k.slot, mode: k.mode, state: k.state !== undefined ? k.state : "",
				   name: root.name(k), pos: Probe.centreOf(cell) })
		}
		return out
	}

	color: Theme.bg

	Connections {
		target: Core
		function onLineKeyPressed(account) { root.lineChosen(account) }
	}

	Timer {
		interval: 500
		repeat: true
		running: root.visible
		onTriggered: root.blink = !root.blink
	}

	ColumnLayout {
		anchors.fill: parent
		anchors.margins: Theme.spacingLarge
		spacing: Theme.spacingLoose

		RowLayout {
			Layout.fillWidth: true

			ColumnLayout {
				Layout.fillWidth: true
				spacing: Theme.spacingHair

				ReadText {
					heading: true
					Layout.fillWidth: true
					text: qsTr("Keys")
					textFormat: Text.PlainText
					font.pixelSize: Theme.fontPageTitle
					font.bold: true
					color: Theme.text
				}
				ReadText {
					objectName: "subtitle"
					Layout.fillWidth: true
					text: Core.calls.count > 0
					      ? qsTr("During a call, a colleague's key transfers the call to them and a park key parks it.")
					      : qsTr("Your lines, your colleagues (busy lamps) and the park, like on a desk phone.")
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: Theme.fontBody
					color: Theme.textSecondary
				}
			}
			TextButton {
				id: editButton
				objectName: "editButton"
				visible: !Core.keysPlaced
				text: qsTr("Choose colleagues…")
				onClicked: watchDialog.open()
			}
		}

		Rectangle {
			id: parkedBanner
			objectName: "parkedBanner"

			readonly property int n: root.parkedCount()

			Layout.fillWidth: true
			Layout.preferredHeight: parkedText.implicitHeight + 20
			visible: n > 0
			radius: Theme.radiusControl
			color: Theme.surfaceSunken
			border.color: Theme.warning
			border.width: 1

			ReadText {
				id: parkedText
				anchors.fill: parent
				anchors.margins: Theme.spacingRow
				text: (parkedBanner.n === 1 ? qsTr("A call is waiting in the park.")
					       : qsTr("%1 calls are waiting in the park.").arg(parkedBanner.n))
				      + " " + qsTr("Press the blinking Park key to take it back.")
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				font.pixelSize: Theme.fontBody
				color: Theme.text
			}
		}

		ReadText {
			objectName: "emptyText"
			Layout.fillWidth: true
			visible: Core.keys.length === 0
			text: qsTr("No keys yet: they appear once a line is connected.")
			textFormat: Text.PlainText
			wrapMode: Text.WordWrap
			color: Theme.textSecondary
		}

		GridView {
			id: grid
			objectName: "grid"

			readonly property int columns: Math.max(1, Math.floor(width / 260))

			Layout.fillWidth: true
			Layout.fillHeight: true
			clip: true
			boundsBehavior: Flickable.StopAtBounds
			ScrollBar.vertical: ScrollBar {}
			model: Core.keys
			// Each key made at once as it comes into view: one made ahead
			// in the background, when the keys change while the page is
			// hidden, is deleted half made and turns visible in the middle
			// of its deletion, which with a screen reader crashes Qt 6.4.
			cacheBuffer: 0
			cellWidth: Math.floor(width / columns)
			cellHeight: 72

			delegate: Item {
				id: cell

				required property var modelData
				readonly property var key: modelData

				width: grid.cellWidth
				height: grid.cellHeight

				PlainButton {
					id: keyButton
					objectName: "keyButton"
					anchors.fill: parent
					anchors.margins: 5
					hoverEnabled: true
					Accessible.name: Theme.spoken([root.name(cell.key), root.stateText(cell.key)])
					onClicked: root.press(cell.key)

					background: Rectangle {
						radius: Theme.radius
						border.color: Theme.divider
						border.width: 1
						color: keyButton.pressed ? Theme.surfaceSunken
									 : keyButton.hovered ? Theme.surfaceHover : Theme.surface
					}
					contentItem: RowLayout {
						spacing: Theme.spacingLoose

						Item {
							Layout.leftMargin: Theme.spacingRow
							implicitWidth: 22
							implicitHeight: 22

							Rectangle {
								objectName: "lamp"
								anchors.centerIn: parent
								visible: cell.key.mode !== "speed"
								width: 14
								height: 14
								radius: 7
								color: root.lampColor(cell.key)
								opacity: root.blinks(cell.key) && !root.blink ? 0.25 : 1
							}
							Icon {
								anchors.centerIn: parent
								visible: cell.key.mode === "speed"
								name: "phone"
								size: Theme.iconMedium
								color: Theme.accent
							}
						}
						ColumnLayout {
							Layout.fillWidth: true
							spacing: 1

							Text {
								objectName: "name"
								Layout.fillWidth: true
								text: root.name(cell.key)
								textFormat: Text.PlainText
								elide: Text.ElideRight
								font.pixelSize: Theme.fontSectionTitle
								color: Theme.text
							}
							Text {
								objectName: "detail"
								Layout.fillWidth: true
								text: root.detail(cell.key)
								textFormat: Text.PlainText
								elide: Text.ElideRight
								font.pixelSize: Theme.fontSmall
								color: Theme.textSecondary
							}
						}
						Icon {
							Layout.rightMargin: Theme.spacingRow
							name: root.modeIcon(cell.key)
							size: Theme.iconSmall
							color: Theme.textSecondary
						}
					}
				}
			}
		}
	}

	Dialog {
		id: watchDialog
		objectName: "watchDialog"

		// The keys as a script array, for its array methods.
		readonly property var lineKeys: Core.keys

		// A busy-lamp key of the contact is in the key list.
		function watched(id) {
			return lineKeys.some((k) => k.mode === "blf" && k.contact_id === id)
		}
		// The phone of the row's contact that bears the row's number (the
		// last one that does), or an empty id.
		function phoneOf(contact, number) {
			let id = ""
			for (const phone of ((contact && contact.phones) || []))
				if (phone.number === number)
					id = phone.id !== undefined ? phone.id : ""
			return id
		}
		function rowsReport() {
			const out = []
			for (let i = 0; i < contactList.count; ++i) {
				const row = contactList.itemAtIndex(i)
				if (!row || !row.shown)
					continue
				const p = row.mapToItem(null, 20, row.height / 2)
				out.push({ id: row.contactId, checked: row.checked,
					   pos: [Math.round(p.x), Math.round(p.y)] })
			}
			return out
		}

		title: qsTr("Busy lamps")
		modal: true
		parent: T.Overlay.overlay
		anchors.centerIn: parent
		width: Math.min(root.width - 48, 480)
		height: Math.min(root.height - 60, 560)

		footer: DialogButtonBox {
			// Not a list of tabs, as Qt has it: its button reads in the dialog.
			Accessible.ignored: true
			TextButton {
				objectName: "closeLamps"
				text: qsTr("Close")
				DialogButtonBox.buttonRole: Dialog.RejectRole
			}
		}

		ColumnLayout {
			anchors.fill: parent
			spacing: Theme.spacingNormal

			ReadText {
				Layout.fillWidth: true
				text: qsTr("Check the colleagues you want to see busy or ringing. The choice follows you on all your phones.")
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				font.pixelSize: Theme.fontBody
				color: Theme.textSecondary
			}
			ListView {
				id: contactList
				objectName: "contactList"
				Layout.fillWidth: true
				Layout.fillHeight: true
				clip: true
				ScrollBar.vertical: ScrollBar {}
				model: Core.contacts

				delegate: TickRow {
					id: lampRow

					required property var model
					readonly property string contactId: model.id !== undefined ? String(model.id) : ""
					readonly property string number: model.number ? String(model.number) : ""
					readonly property bool shown: number !== "" && model.source !== "directory"

					width: contactList.width
					visible: shown
					height: shown ? implicitHeight : 0
					text: Theme.joined([model.name || "", number])
					// A toggle keeps its mark until the next key list.
					checked: watchDialog.watched(contactId)
					onToggled: Core.watchContact(contactId, watchDialog.phoneOf(model.contact, number), checked)

					contentItem: Text {
						rightPadding: lampRow.indicator.width + lampRow.spacing
						text: lampRow.text
						textFormat: Text.PlainText
						elide: Text.ElideRight
						verticalAlignment: Text.AlignVCenter
						color: Theme.text
					}
				}
			}
		}
	}

	ProbeTimer {
		id: probe
		tag: "keys"
		active: root.visible
		report: () => ({
			keys: root.keysReport(), placed: Core.keysPlaced, edit: Probe.centreOf(editButton),
			watching: watchDialog.opened, rows: watchDialog.opened ? watchDialog.rowsReport() : [],
			parkedBanner: parkedBanner.visible ? parkedText.text : ""
		})
	}
}
