// The voicemail page's choice of mailbox: "All lines" and each line with a
// mailbox on the messages tab, the mailboxes alone on the greetings tab.
// Shown only when there is more than one mailbox.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ChoiceBox {
	id: picker

	// The voicemail page (VoicemailPage), whose state and helpers it reads.
	required property var page
	readonly property var entries: {
		const boxes = page.boxes.map(b => ({ line: Number(b.line), label: String(b.label || "") }))
		return page.tab === 0 ? [{ line: 0, label: qsTranslate("VoicemailPage", "All lines") }].concat(boxes)
				      : boxes
	}

	Layout.preferredWidth: 220
	label: qsTranslate("VoicemailPage", "Line")
	model: entries
	textRole: "label"
	valueRole: "line"
	currentIndex: entries.findIndex(e => e.line === Voicemail.line)
	onActivated: (index) => Voicemail.line = entries[index].line
}
