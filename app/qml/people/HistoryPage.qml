// Page 2: the calls, newest first and grouped by day, all of them or only
// the missed ones. Its rows are Core's history: this computer's, or the
// call list the service shares between the user's devices.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageScaffold {
	id: page

	property bool missedOnly: false
	property Item allTab: null
	property Item missedTab: null
	// The clear dialog's own button, once the dialog is made.
	readonly property Item confirmButton: (confirm.item as ClearHistoryDialog)?.okButton ?? null
	readonly property int missedCount: HistoryShown.missedCount

	signal smsRequested(string number)
	signal personRequested(string number)

	function probeRows() {
		const rows = []
		for (let i = 0; i < list.count; ++i) {
			const r = list.itemAtIndex(i)
			if (!r)
				continue
			rows.push({ id: r.model.id, name: r.model.name, day: r.header ? r.dayText : "",
				    title: r.titleText, spam: r.spam, place: r.model.place,
				    play: Probe.centreOf(r.playButton), who: Probe.centreOf(r.whoArea),
				    line: r.model.lineText, outcome: r.model.outcome, clipNote: r.clipNote,
				    pending: r.model.pending,
				    second: r.secondLine,
				    del: r.deleteButton ? Probe.at(r.deleteButton, r.deleteButton.height / 2) : null,
				    add: Probe.centreOf(r.addButton), call: Probe.centreOf(r.callBackButton) })
		}
		return rows
	}

	title: qsTr("History")
	actions: TextButton {
		id: clearButton
		objectName: "clearHistory"
		text: qsTr("Clear")
		visible: Core.history.count > 0
		onClicked: confirm.made().open()
	}
	emptyArea: list
	emptyStates: PageEmpty {
		line.objectName: "emptyHistory"
		visible: Core.history.count === 0 || (page.missedOnly && page.missedCount === 0)
		text: page.missedOnly && Core.history.count > 0 ? qsTr("No missed calls")
								 : qsTr("No calls yet")
	}

	// The calls the list shows: all, or the missed ones.
	onMissedOnlyChanged: HistoryShown.missedOnly = missedOnly
	Component.onCompleted: HistoryShown.missedOnly = missedOnly
	// Their times ("3 min ago") move on while the page is in sight.
	Binding {
		target: HistoryShown
		property: "onScreen"
		value: page.visible && page.Window.visibility !== Window.Hidden
		       && page.Window.visibility !== Window.Minimized
	}
	// A call that ends while the pointer rests on the list waits until it
	// leaves or the user scrolls the list: listed at the top, it would push
	// the row under the pointer down, and a click meant for one call would
	// call another.
	Binding {
		target: HistoryShown
		property: "holding"
		value: page.visible && listPointer.hovered && !list.moving
	}

	ProbeTimer {
		tag: "history"
		active: page.visible
		report: () => ({
			all: page.allTab ? Probe.centreOf(page.allTab) : null,
			missed: page.missedTab ? Probe.centreOf(page.missedTab) : null,
			missedOnly: page.missedOnly,
			clear: Probe.centreOf(clearButton),
			confirm: page.confirmButton?.visible ? Probe.centreOf(page.confirmButton) : null,
			rows: page.probeRows()
		})
	}

	Row {
		spacing: Theme.spacingSmall

		Repeater {
			model: [
				{ missed: false, text: qsTr("All") },
				{ missed: true, text: "" }
			]

			ChoiceChip {
				id: chip

				required property var modelData

				chosen: page.missedOnly === chip.modelData.missed

				objectName: chip.modelData.missed ? "missedTab" : "allTab"
				text: !chip.modelData.missed ? chip.modelData.text
				      : page.missedCount > 0
					? qsTr("Missed (%1)", "history filter: the missed calls").arg(page.missedCount)
					: qsTr("Missed", "history filter: the missed calls")
				implicitWidth: implicitContentWidth + 2 * Theme.spacingRow
				implicitHeight: Theme.chipHeight
				Component.onCompleted: {
					if (chip.modelData.missed)
						page.missedTab = chip
					else
						page.allTab = chip
				}
				onClicked: page.missedOnly = chip.modelData.missed

				HoverHandler {
					cursorShape: Qt.PointingHandCursor
				}
				background: Rectangle {
					radius: chip.height / 2
					color: chip.chosen ? Theme.accentFill : Theme.surfaceSunken

					FocusRing {
						shown: chip.visualFocus
						itemRadius: chip.height / 2
					}
				}
				contentItem: Text {
					text: chip.text
					textFormat: Text.PlainText
					horizontalAlignment: Text.AlignHCenter
					verticalAlignment: Text.AlignVCenter
					font.pixelSize: Theme.fontSmall
					color: chip.chosen ? Theme.textOnFill : Theme.text
				}
			}
		}
	}

	// Tab stops here; Enter or Space opens the card of the call chosen.
	RowList {
		id: list
		objectName: "historyList"
		Layout.fillWidth: true
		Layout.fillHeight: true
		clip: true
		model: HistoryShown
		// Rows are made as they scroll in, not ahead, so that the first
		// frame makes only the rows it shows; a row scrolled out is kept
		// for the next one scrolled in.
		cacheBuffer: 0
		reuseItems: true
		onActivated: (row) => page.personRequested(row.number)
		onMenuRequested: (row) => (row as HistoryRow).openMenuHere()
		boundsBehavior: Flickable.StopAtBounds
		ScrollBar.vertical: ScrollBar {}

		// The end reached by scrolling (a list being laid out passes
		// through its end at the top).
		onAtYEndChanged: if (atYEnd && contentY > originY && Core.callLogOlder) Core.callLogMore()

		WheelScroll {
			flickable: list
		}
		HoverHandler {
			id: listPointer
		}

		delegate: HistoryRow {
			width: ListView.view.width
			onPersonRequested: (number) => page.personRequested(number)
			onSmsRequested: (number) => page.smsRequested(number)
			onAddRequested: (number, name) => editor.made().openFor(Core.newContact(number, name))
			onReportRequested: (number) => spamDialog.made().openFor(number)
		}

		Accessible.name: page.title
	}

	// The dialogs are made the first time they open: most visits open none.
	// They show on the window's overlay; their makers take no room in the
	// page's column.
	LazyPopup {
		id: confirm
		visible: false
		source: Qt.resolvedUrl("ClearHistoryDialog.qml")
	}
	LazyPopup {
		id: editor
		visible: false
		source: Qt.resolvedUrl("ContactEditor.qml")
	}
	LazyPopup {
		id: spamDialog
		visible: false
		source: Qt.resolvedUrl("SpamDialog.qml")
	}
}
