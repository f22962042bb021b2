// Page 7: chat and text messages. Not built yet.
import QtQuick
import SvIlo

PlaceholderPage {
	id: page

	property bool shown: false
	readonly property Item newTo: null
	readonly property Item input: null

	function startWith(extension) { Core.openChatWith(extension) }
	function startSms(number) { Core.openSmsWith(number) }
	function partnersProbe() { return [] }
	function firstConversation() { return null }
	function smsProbe() { return ({}) }

	title: qsTr("Messages")

	ProbeTimer {
		tag: "chat"
		active: Core.chatEnabled || Core.smsEnabled
		report: () => {
			const bodies = [], files = [], as = []
			for (let i = 0; i < Core.chatMessages.count; ++i) {
				const m = Core.chatMessages.item(i)
				bodies.push(m.body)
				for (const a of (m.attachments || []))
					files.push(a.name)
			}
			for (let i = 0; i < Core.conversations.count; ++i)
				as.push(Core.conversations.item(i).as_ext)
			return {
				unread: Core.chatUnread, open: Core.chatOpen, name: Core.chatOpenName,
				conversations: Core.conversations.count, bodies: bodies, files: files,
				mine: Core.chatMine.length, open_as: Core.chatOpenAs,
				partners: page.partnersProbe(), as: as,
				newTo: Probe.centreOf(page.newTo), input: Probe.centreOf(page.input),
				first: page.firstConversation()
			}
		}
	}
}
