// The voicemail page's messages tab: one card per message of the mailbox
// shown, "No messages" once an empty list has arrived, and a busy
// indicator while the first list loads.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

Item {
	id: tab

	required property Item page

	// The probe's view of the rows that exist as items, in list order.
	function rowsReport() {
		const rows = []
		for (let i = 0; i < list.count; ++i) {
			const row = list.itemAtIndex(i)
			if (row)
				rows.push(row.report())
		}
		return rows
	}

	// Tab stops here; Enter or Space plays or pauses the message chosen,
	// the Menu key offers its row's actions, Delete asks to delete it.
	RowList {
		id: list
		objectName: "messageList"
		anchors.fill: parent
		clip: true
		spacing: 6
		boundsBehavior: Flickable.StopAtBounds
		model: Voicemail.messages
		// Rows are made as they scroll in, not ahead, so that the first
		// frame makes only the rows it shows.
		cacheBuffer: 0
		onActivated: (row) => Voicemail.play(row.msgId)
		onMenuRequested: (row) => (row as VoicemailMessageRow).openActions()
		onDeleteRequested: (row) => (row as VoicemailMessageRow).askDelete(true)
		delegate: VoicemailMessageRow {
			width: ListView.view.width
			page: tab.page
		}
		ScrollBar.vertical: ScrollBar {}
		Accessible.name: qsTranslate("VoicemailPage", "Messages")
	}
	WheelScroll {
		flickable: list
	}

	Text {
		objectName: "noMessages"
		anchors.centerIn: parent
		visible: list.count === 0 && !Voicemail.loading
		text: qsTranslate("VoicemailPage", "No messages")
		textFormat: Text.PlainText
		font.pixelSize: 15
		color: Theme.textSecondary
	}
	BusyIndicator {
		objectName: "loadingIndicator"
		anchors.centerIn: parent
		visible: running
		running: list.count === 0 && Voicemail.loading
	}
}
