// Which line a new call goes out on and which of the line's outside numbers
// it shows: the user's picks, else the line the number last called in on
// and the core's pick for that number, else the default line and its first
// number. Holds no call state; the dialer passes the picks to Core.dial.
import QtQuick
import SvIlo

QtObject {
	id: choice

	/* The number field's text. */
	property string text: ""
	/* Set by the line chooser, or by the host when a line key chose a line. */
	property string chosenLine: ""
	/* Set by the caller-ID menu. */
	property string chosenCallerId: ""
	/* The core's pick for the typed number on callLine. */
	property string suggestedCallerId: ""

	/* Read once per update of the lines: Core.lines is built at each read. */
	readonly property var lines: Core.lines
	readonly property string proposedLine: Core.lineForNumber(text)
	readonly property string autoLine: {
		let first = ""
		for (const l of lines) {
			if (l.state !== "registered")
				continue
			if (l.account === Core.defaultLine)
				return l.account
			if (first === "")
				first = l.account
		}
		return first !== "" ? first : lines.length > 0 ? lines[0].account : ""
	}
	readonly property string callLine: chosenLine || proposedLine || autoLine
	/* A list: every update of the lines counts as a change. */
	readonly property var callerIds: {
		for (const l of lines)
			if (l.account === callLine)
				return l.caller_ids || []
		return lines.length === 1 ? lines[0].caller_ids || [] : []
	}
	readonly property string callerIdShown:
		chosenCallerId || suggestedCallerId || (callerIds.length > 0 ? callerIds[0].number || "" : "")

	/* The destination as the core is asked about it. */
	function destination() {
		return text.trim().replace(/ /g, "")
	}

	/* Asks the core which number it would show for the typed destination;
	 * a reply counts only while the text is still the one asked about. */
	function suggestCallerId() {
		if (callerIds.length === 0) {
			suggestedCallerId = ""
			return
		}
		const to = destination()
		const args = { to: to !== "" ? to : "-" }
		if (callLine !== "")
			args.account = callLine
		Core.command("caller_id.suggest", args, (reply) => {
			if (reply.ok && to === destination() && callerIds.length > 0)
				suggestedCallerId = (reply.data && reply.data.pick) || ""
		})
	}

	onCallerIdsChanged: chosenCallerId = ""
	// Qt.callLater is a function; 6.4's type file calls it a property.
	Component.onCompleted: Qt.callLater(suggestCallerId) // qmllint disable type
}
