// Page 0: the dialer. One centred column: the number field with the
// contacts that match it, the keypad, the call button, the lines' state
// with the line and caller-ID choice, and the side links. It keeps only
// what is typed and picked; calls are placed through Core.dial. Tab walks
// its controls in their order on the page, each brought into view; they
// take the focus from Tab only, so that a click leaves it in the number
// field (the keypad's keys never take it).
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: page

	property alias number: numberBox.text
	/* Set by the host while a call's in-call keypad is open. */
	property bool keysToDtmf: false
	property alias chosenLine: line.chosenLine
	property alias chosenCallerId: line.chosenCallerId
	readonly property alias proposedLine: line.proposedLine
	readonly property alias autoLine: line.autoLine
	readonly property alias callLine: line.callLine
	readonly property alias callerIds: line.callerIds
	readonly property alias suggestedCallerId: line.suggestedCallerId
	readonly property alias callerIdShown: line.callerIdShown
	readonly property Item voicemailButton: foot.voicemailButton

	readonly property var suggestions: found.matches
	property bool suggestionsClosed: false
	readonly property bool sideRoom: (width - numberBox.width) / 2 >= 236
	// Where the box of matches can't stand beside the field, a typed name's
	// matches show under it, over the keypad. Typed digits' never cover
	// the keypad that types them: they show above the field, as many as
	// the room there holds, or, on a page too low for one, under the
	// call button.
	readonly property bool digitMatches: !sideRoom && !/[^0-9*#+ ()\-.]/.test(number)
	readonly property int rowsAbove:
		Math.min(3, Math.floor((column.y - scroller.contentY - 4 - 8 - 8) / 40))
	readonly property bool matchesAbove: digitMatches && rowsAbove >= 1
	// A low page brings the column's items closer and gives the keypad's
	// keys and the call button less height (down to 44 and 48 px), so
	// that the column shows whole, the links at its foot included; only a
	// page lower still scrolls.
	readonly property int gap: height < 660 ? 12 : 18
	readonly property real fixedHeight: numberBox.implicitHeight + status.implicitHeight
		+ (lineHint.visible ? lineHint.implicitHeight + gap : 0)
		+ (callerIdChip.visible ? callerIdChip.implicitHeight + gap : 0)
		+ foot.implicitHeight + 4 * gap
	// The column's height but for the parts that come and go as a number
	// is typed: centred on it, the column stays put meanwhile.
	readonly property real steadyHeight: column.implicitHeight
		- (lineHint.visible ? lineHint.implicitHeight + gap : 0)
		- (callerIdChip.visible ? callerIdChip.implicitHeight + gap : 0)
	readonly property real squeeze:
		Math.max(0, Math.min(1, (4 * 64 + 30 + 64 - (height - 48 - fixedHeight)) / (4 * 20 + 16)))
	readonly property string lastDialed: {
		const history = Core.history
		for (let i = 0; i < history.count; ++i) {
			const row = history.item(i)
			if (row.dir === "out" && row.number)
				return row.number
		}
		return ""
	}

	signal dtmfKey(string key)
	signal voicemailClicked()
	signal featuresRequested()
	signal openForward(string account)

	function focusField() {
		numberBox.field.forceActiveFocus()
	}

	/* Puts the text at the end of the number, with the cursor after it. */
	function appendText(text) {
		number += text
		numberBox.field.cursorPosition = numberBox.field.length
		focusField()
	}

	/* Calls the typed number, a typed name's first match, or, on an empty
	 * field, brings the last number called back without calling it. */
	function call() {
		let to = number.trim()
		if (to === "") {
			if (lastDialed !== "") {
				number = ""
				appendText(lastDialed)
			}
			return
		}
		if (!/^[+0-9*#]/.test(to) && to.indexOf(":") < 0 && suggestions.length > 0)
			to = suggestions[0].number
		Core.dial(to, lineFor(to), chosenCallerId)
		number = ""
	}

	/* The line a call to number goes out on, as the keypad shows it: the
	 * user's pick, else the line the number last called in on, else the
	 * default one; empty (the core's choice) with one line. */
	function lineFor(number) {
		if (Core.lines.length < 2)
			return ""
		return line.chosenLine || Core.lineForNumber(number) || line.autoLine
	}

	function closeOrClear() {
		if (matches.visible) {
			suggestionsClosed = true
			return
		}
		// Call greys out with nothing to call: the keys it had go to the
		// emptied field.
		const onCall = callButton.activeFocus
		const ringed = callButton.visualFocus
		number = ""
		if (onCall && !callButton.enabled)
			FocusMove.to(numberBox.field, ringed)
	}

	function paste() {
		const found = Core.pastedNumber(Core.clipboardText())
		if (found === "") {
			Core.notice(qsTr("No phone number in what you copied"))
			return
		}
		const field = numberBox.field
		field.remove(field.selectionStart, field.selectionEnd)
		field.insert(field.cursorPosition, found)
		focusField()
	}

	/* The keys that no control took, forwarded by the host. qmllint 6.4
	 * does not find QtQuick's StandardKey from a function. */
	function handleKey(event) {
		if (event.matches(StandardKey.Paste)) { // qmllint disable unqualified
			paste()
			return true
		}
		if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
			return false
		if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
			if (!numberBox.field.activeFocus)
				call()
			return true
		}
		if (event.key === Qt.Key_Escape) {
			closeOrClear()
			return true
		}
		if (event.key === Qt.Key_Backspace) {
			number = number.slice(0, -1)
			focusField()
			return true
		}
		if (event.text.length === 1 && /[0-9*#+A-Za-zÀ-ÿ@.:_ -]/.test(event.text)) {
			appendText(event.text)
			return true
		}
		return false
	}

	function focusNumber() {
		focusField()
		report()
	}

	function report() {
		const field = numberBox.field
		const at = field.mapToItem(null, 0, 0)
		const pad = keypad.mapToItem(null, 0, 0)
		Probe.report("dialer", {
			textCenter: at.x + field.width / 2,
			keypadCenter: pad.x + keypad.width / 2,
			alignment: field.horizontalAlignment,
			text: field.text,
			x: at.x, y: at.y, width: field.width, height: field.height,
			color: String(field.color), placeholder: String(field.placeholderTextColor),
			pixelSize: field.font.pixelSize, weight: field.font.weight,
			placeholderWidth: numberBox.placeholderWidth,
			focus: field.activeFocus,
			suggestions: suggestions.length, shown: matches.visible,
			shownList: suggestions.map((s) => s.name + " · " + s.number),
			matchesRect: Probe.boxOf(matches), keypadRect: Probe.boxOf(keypad),
			callButton: Probe.centreOf(callButton), callEnabled: callButton.enabled,
			lastDialed: lastDialed,
			paste: Probe.centreOf(numberBox.pasteButton),
			zero: [Math.round(pad.x + keypad.width / 2), Math.round(pad.y + keypad.height - 32)],
			line: callLine, proposed: proposedLine, callerId: callerIdShown,
			callerIdChip: Probe.centreOf(callerIdChip), linePick: Probe.centreOf(status.linePick)
		})
	}

	function reportMenu() {
		// The menu's list places its items when the window is next
		// drawn: until then each sits where the first does.
		(callerIdChip.menu.contentItem as ListView).forceLayout()
		const items = []
		for (let i = 0; i < callerIdChip.menu.count; ++i) {
			const item = callerIdChip.menu.itemAt(i)
			items.push({ text: item.text, pos: Probe.centreOf(item) })
		}
		Probe.report("caller-id-menu", { items: items })
	}

	color: Theme.bg
	onVisibleChanged: if (visible) focusField()
	Component.onCompleted: if (visible) focusField()
	// Qt.callLater is a function; 6.4's type file calls it a property.
	onSuggestionsClosedChanged: Qt.callLater(report) // qmllint disable type

	ContactMatches {
		id: found
		query: page.number.trim().length < 2 ? "" : page.number
		max: 3
	}
	DialerLineChoice {
		id: line
		text: page.number
		onCallLineChanged: {
			page.report()
			Qt.callLater(line.suggestCallerId) // qmllint disable type
		}
		onCallerIdsChanged: {
			Qt.callLater(line.suggestCallerId) // qmllint disable type
			Qt.callLater(page.report)
		}
		onCallerIdShownChanged: Qt.callLater(page.report) // qmllint disable type
	}

	Connections {
		target: Core
		function onLinesChanged() { Qt.callLater(page.report) } // qmllint disable type
	}

	ProbeTimer {
		tag: "dialer-features"
		active: page.visible
		report: () => ({ pos: Probe.centreOf(foot.featuresLink) })
	}
	ProbeTimer {
		tag: "dialer-forward"
		active: page.visible && foot.forwardLink.visible
		report: () => ({ pos: Probe.centreOf(foot.forwardLink), text: foot.forwardLink.text })
	}

	/* The column scrolls only when the window is too low to hold it. */
	Flickable {
		id: scroller
		anchors.fill: parent
		clip: true
		contentWidth: width
		contentHeight: Math.max(height, column.y + column.implicitHeight + 24)
		interactive: contentHeight > height
		boundsBehavior: Flickable.StopAtBounds

		TapHandler {
			id: tap
			onTapped: {
				if (!matches.contains(matches.mapFromItem(scroller.contentItem, tap.point.position)))
					page.suggestionsClosed = true
			}
		}

		ColumnLayout {
			id: column
			// Narrower where the calls column leaves the page less room;
			// wider where the links at its foot need it to stand whole
			// (the number field stays as wide).
			width: Math.min(Math.max(320, foot.wholeWidth), page.width - 24)
			x: (page.width - width) / 2
			y: Math.max(24, (page.height - page.steadyHeight) / 2)
			spacing: page.gap

			DialerField {
				id: numberBox
				objectName: "fieldBox"
				Layout.fillWidth: true
				Layout.maximumWidth: 320
				Layout.alignment: Qt.AlignHCenter
				z: 10
				keysToDtmf: page.keysToDtmf
				onDtmfKey: (key) => page.dtmfKey(key)
				onPasteRequested: page.paste()
				onEscapePressed: page.closeOrClear()
				onAccepted: page.call()
				onTextChanged: {
					page.report()
					// The line picked stays for the calls that follow.
					if (text === "")
						line.chosenCallerId = ""
					page.suggestionsClosed = false
					Qt.callLater(line.suggestCallerId) // qmllint disable type
				}

				DialerMatches {
					id: matches
					objectName: "matches"
					x: page.sideRoom ? parent.width + 16 : 0
					y: page.sideRoom ? 0 : page.matchesAbove ? -height - 4
						: page.digitMatches ? callButton.y + callButton.height + 4 : parent.height + 4
					width: page.sideRoom ? Math.min(300, (page.width - numberBox.width) / 2 - 32) : parent.width
					suggestions: page.matchesAbove ? page.suggestions.slice(0, page.rowsAbove) : page.suggestions
					visible: suggestions.length > 0 && numberBox.field.activeFocus && !page.suggestionsClosed
					onPicked: (number) => {
						Core.dial(number, page.lineFor(number))
						page.number = ""
					}
				}
			}

			Keypad {
				id: keypad
				objectName: "keypad"
				Layout.alignment: Qt.AlignHCenter
				keySize: Math.round(64 - 20 * page.squeeze)
				onKeyPressed: (key) => {
					Core.keyTone(key)
					page.appendText(key)
				}
				onZeroHeld: page.appendText("+")
			}

			IconButton {
				id: callButton
				objectName: "callButton"
				Layout.alignment: Qt.AlignHCenter
				iconName: "phone"
				diameter: Math.round(64 - 16 * page.squeeze)
				fill: Theme.successFill
				tint: Theme.textOnFill
				focusPolicy: Qt.TabFocus
				enabled: page.number.trim() !== "" || page.lastDialed !== ""
				Accessible.name: qsTr("Call")
				onClicked: page.call()
			}

			DialerLineStatus {
				id: status
				Layout.alignment: Qt.AlignHCenter
				Layout.maximumWidth: column.width
				lines: line.lines
				callLine: line.callLine
				onLineChosen: (account) => line.chosenLine = account
			}

			ReadText {
				id: lineHint
				objectName: "lineHint"
				Layout.fillWidth: true
				visible: line.lines.length > 1 && line.chosenLine === "" && line.proposedLine !== ""
				text: qsTr("The line this number last called you on")
				textFormat: Text.PlainText
				horizontalAlignment: Text.AlignHCenter
				wrapMode: Text.WordWrap
				font.pixelSize: Theme.fontSmall
				color: Theme.textSecondary
			}

			CallerIdChip {
				id: callerIdChip
				Layout.alignment: Qt.AlignHCenter
				callerIds: line.callerIds
				shown: line.callerIdShown
				onPicked: (number) => line.chosenCallerId = number
				onMenuOpened: if (Probe.on) Qt.callLater(page.reportMenu) // qmllint disable type
				onMenuClosed: page.focusField()
			}

			DialerSideLinks {
				id: foot
				Layout.alignment: Qt.AlignHCenter
				room: column.width
				spacing: page.gap
				onVoicemailClicked: page.voicemailClicked()
				onFeaturesRequested: page.featuresRequested()
				onOpenForward: (account) => page.openForward(account)
			}
		}
	}

	WheelScroll { flickable: scroller }
	FocusInView { flickable: scroller }
}
