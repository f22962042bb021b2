// The bar shown while a line's calls are forwarded on the server: where
// each forwarded line's calls go, with Change and a one-click Turn off. A
// Turn off that didn't happen says why under its row, which stays. One
// that did leaves its row in place, saying so, while the pointer is on
// the bar or on what lies below it in the host's column: the bar does not
// go from under the pointer, nor move the page up under it, bringing
// something else under the pointer to take the next click.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import SvIlo

Rectangle {
	id: root

	readonly property var forwards: Core.forwards
	readonly property var on: forwards.filter(f => root.forwarded(f) || f.account === root.lingering)
	readonly property bool named: forwards.length > 1
	property bool shown: true
	// The line being turned off, until the change ends; and the line
	// whose Turn off didn't happen, with why.
	property string turningOff: ""
	property string failedLine: ""
	property string failure: ""
	// The line last turned off from the bar, whose row stays while the
	// pointer is on the bar or below it in movesBelow.
	property string lingering: ""
	// The bar's height when its row was turned off, kept while that row
	// stays: its words shorten to one line, and what lies below the bar
	// would come up under the pointer.
	property real lingeringHeight: 0
	onLingeringChanged: lingeringHeight = lingering !== "" ? height : 0
	// The keys were on the bar and its row went from under them (its
	// line turned off): they go on to the bar's first control, or, with
	// the bar gone, past it, where the host puts them (byKeys: ringed).
	signal keysLeft(bool byKeys)
	// What the bar's going would move up (the host's column of the bar
	// and the pages); the bar alone by default.
	property Item movesBelow: root
	signal changeRequested(string account)

	// Whether the keys are on the bar, the control of it that has them
	// (null once it went) and whether it is ringed, until they go
	// elsewhere.
	property bool keysHere: false
	property Item keysItem: null
	property bool keysRinged: false
	readonly property Item keysOn: Window.activeFocusItem
	onKeysOnChanged: {
		if (keysOn && holds(keysOn)) {
			keysHere = true
			keysItem = keysOn
			keysRinged = (keysOn as T.Control)?.visualFocus === true // qmllint disable type
		} else if (keysHere && (!keysOn || holds(root, keysOn))) {
			// Left to what holds the bar: see whether their control went.
			Qt.callLater(root.giveKeys) // qmllint disable type
		} else {
			keysHere = false
		}
	}
	// Whether item is within (or is) part.
	function holds(item, part) {
		for (let up = item; up; up = up.parent)
			if (up === (part ?? root))
				return true
		return false
	}
	// The control that had the keys went (or greyed out), and no other
	// took them since: they go on. A window that only lost the keys to
	// another keeps its control, which has them again when it comes back.
	function giveKeys() {
		const had = keysItem
		const now = Window.activeFocusItem
		if (!keysHere || (now && !holds(root, now)) || (had && holds(had) && had.visible && had.enabled))
			return
		keysHere = false
		if (!FocusMove.toFirstIn(root, keysRinged))
			root.keysLeft(keysRinged)
	}

	function forwarded(fw) {
		return fw.mode === "external" || fw.mode === "internal"
	}
	function turnOff(account) {
		failedLine = ""
		turningOff = account
		lingering = account
		leaveSoon()
		Core.setForward(account, "off", "", false)
	}
	// The row turned off goes once the pointer is off the bar (turned off
	// from the keys, at once), not while the pointer only crosses a row
	// that is made anew under it.
	function leaveSoon() {
		Qt.callLater(root.leave) // qmllint disable type
	}
	function leave() {
		if (!pointerOverMoving())
			lingering = ""
	}
	function pointerOverMoving() {
		return hover.hovered && hover.point.position.y >= root.mapToItem(movesBelow, 0, 0).y
	}

	function describe(fw) {
		const to = String(fw.to || "")
		let text = named ? qsTr("Line %1:").arg(fw.label) + " " : ""
		if (!forwarded(fw))
			return text + qsTr("Your calls are no longer forwarded.")
		if (fw.mode === "internal")
			text += qsTr("Your calls are forwarded to extension %1.").arg(to)
		else if (fw.confirm === true)
			text += qsTr("Your calls also ring at %1 (key press to answer).").arg(Core.prettyNumber(to))
		else
			text += qsTr("Your calls also ring at %1.").arg(Core.prettyNumber(to))
		if (fw.assumed === true)
			text += " " + qsTr("(not confirmed by the server)")
		return text
	}

	ForwardRefusal { id: refusals }
	Connections {
		target: Core
		function onForwardResult(ok, word) {
			if (root.turningOff === "")
				return
			if (!ok) {
				root.failedLine = root.turningOff
				root.failure = word
			}
			root.turningOff = ""
		}
	}

	visible: shown && on.length > 0
	implicitHeight: visible ? Math.max(rows.implicitHeight + 16, lingeringHeight) : 0
	height: implicitHeight
	color: Theme.accentSoft
	border.color: Theme.divider

	HoverHandler {
		id: hover
		objectName: "barHover"
		parent: root.movesBelow
		onHoveredChanged: if (!hovered) root.leaveSoon()
		onPointChanged: if (root.lingering !== "" && !root.pointerOverMoving()) root.leaveSoon()
	}

	ModelRows {
		id: rows
		anchors.left: parent.left
		anchors.right: parent.right
		anchors.top: parent.top
		anchors.leftMargin: Theme.spacingWide
		anchors.rightMargin: Theme.spacingLoose
		anchors.topMargin: Theme.spacingNormal
		spacing: Theme.spacingSmall
		model: root.on

		GridLayout {
			id: row
			required property var modelData
			required property int index
			// The buttons go under the text where beside it they would
			// leave its words too little room (a column narrowed by the
			// calls' or the after-call panel).
			readonly property bool stacked: width < icon.width + buttons.implicitWidth + 2 * columnSpacing + 240
			columns: stacked ? 2 : 3
			columnSpacing: Theme.spacingLoose
			rowSpacing: Theme.spacingSmall

			Icon {
				id: icon
				source: Theme.icons + "forward.svg"
				size: Theme.iconDefault
				color: Theme.accentSoftText
			}
			ColumnLayout {
				Layout.fillWidth: true
				spacing: Theme.spacingHair

				ReadText {
					id: words
					objectName: "forwardText"
					Layout.fillWidth: true
					text: root.describe(row.modelData)
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: Theme.fontBody
					color: Theme.accentSoftText
				}
				ReadText {
					objectName: "forwardFailure"
					Layout.fillWidth: true
					visible: root.failedLine === row.modelData.account
					text: refusals.text(root.failure)
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: Theme.fontSmall
					color: Theme.danger
				}
			}
			RowLayout {
				id: buttons
				Layout.columnSpan: row.stacked ? 2 : 1
				Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
				spacing: Theme.spacingLoose

				TextButton {
					id: change
					objectName: "forwardChange"
					flat: true
					text: qsTr("Change")
					Accessible.description: words.Accessible.name
					onClicked: {
						root.failedLine = ""
						root.changeRequested(row.modelData.account)
					}
				}
				PrimaryButton {
					id: off
					objectName: "forwardOff"
					enabled: root.turningOff === "" && root.forwarded(row.modelData)
					text: qsTr("Turn off")
					Accessible.description: words.Accessible.name
					onClicked: {
						// Turned off from the keys: they stay on the row
						// (this button greys out while the change runs).
						if (off.activeFocus)
							FocusMove.to(change, off.visualFocus)
						root.turnOff(row.modelData.account)
					}
				}
			}
			ProbeTimer {
				tag: "forward-banner"
				active: row.index === 0 && root.visible
				report: () => ({ text: words.text, account: row.modelData.account, lines: root.on.length,
						 change: Probe.centreOf(change), off: Probe.centreOf(off) })
			}
		}
	}
}
