// One message of the open conversation: its bubble (files, then text), the
// line under it (time, edited, seen, or the sending state, with "Send
// again" under a text that could not go), the edit and
// delete buttons of the user's own chat messages, and the button that turns
// off one of the user's shared links that a sent text carries. The edit
// and delete buttons show under the pointer and on the message the
// keyboard is on; its menu (the context-menu key, Shift+F10 or a right
// click) holds the same actions. A long conversation scrolls through many
// rows a frame, so a row makes only what it shows: its text is drawn by a
// plain Text, and the selectable copy, the buttons and the link's button
// are made when the pointer or the keyboard first comes to it.
pragma ComponentBehavior: Bound

import QtQuick
import SvIlo

Item {
	id: msg

	required property int index
	required property var model
	readonly property string rowId: String(model.id)
	required property string body
	required property bool mine
	required property bool pending
	required property bool deleted
	required property bool edited
	/* The time it was written, as shown. */
	required property string when
	required property bool seen
	required property var attachments
	required property bool failed

	/* The id of the message outlined after a search hit. */
	property string flashId: ""
	signal editRequested(string id, string body)

	/* The keyboard is on this message (the thread has the focus). */
	readonly property bool current: ListView.isCurrentItem && ListView.view !== null && ListView.view.activeFocus
	readonly property bool editable: mine && !deleted && !pending && !Core.chatOpenSms
	/* The bubble is in the accent fill (the user's own, not deleted). */
	readonly property bool onFill: mine && !deleted
	readonly property bool hasActions: editable || myLink !== ""
	/* The thread opens the message's menu at a point of the row. */
	signal menuRequested(real x, real y)

	readonly property real threadWidth: ListView.view ? ListView.view.width : 400
	readonly property real contentMax: threadWidth * 0.75 - 24
	/* Shares is asked only for the user's own texts, and asked again
	 * when the user's links change. */
	readonly property string myLink: {
		if (!Core.chatOpenSms || !mine || deleted || body === "")
			return ""
		Shares.mine
		return Shares.linkIn(body)
	}
	readonly property Item linkOffButton: linkOffLoader.item as Item
	readonly property Item resendButton: resendLoader.item as Item
	readonly property string bodyText: deleted ? qsTr("Message deleted") : body
	readonly property bool hasFiles: !deleted && files.count > 0
	readonly property string meta: {
		if (failed)
			return qsTr("Not sent")
		if (pending)
			return qsTr("Sending…")
		let t = when
		if (edited && !deleted)
			t += "  ·  " + qsTr("edited")
		if (seen)
			t += "  ·  " + qsTr("Seen")
		if (myLink !== "")
			t += "  ·  " + qsTr("Original-quality link")
		return t
	}

	/* What the probe reports of the row's pictures: each one's name,
	 * state and box in the window. */
	function picturesProbe() {
		const out = []
		for (let i = 0; i < files.count; ++i) {
			const file = files.itemAt(i) as AttachmentItem
			if (file && file.picture)
				out.push({ name: file.name, shown: file.shown, drawn: file.drawn, failed: file.failed,
					   problem: file.problem, box: Probe.boxOf(file), at: Probe.centreOf(file) })
		}
		return out
	}

	objectName: "message-" + index
	width: threadWidth
	height: bubble.height + 2 + metaRow.implicitHeight
	/* A screen reader reads the text, then who wrote it (the user; else
	 * the conversation's other side, whose name the page shows) and the
	 * line under it. */
	Accessible.role: Accessible.ListItem
	Accessible.name: msg.bodyText
	Accessible.description: Core.screenReader ? Theme.spoken([msg.mine ? qsTr("You") : "", msg.meta]) : ""
	Accessible.focusable: true
	Accessible.focused: msg.current

	/* The pointer has been over the row: its text is then selectable. */
	property bool pointedAt: false

	HoverHandler {
		id: hover
		onHoveredChanged: if (hovered) msg.pointedAt = true
	}
	/* The view keeps rows that scroll out to show other messages. */
	ListView.onPooled: pointedAt = false
	TapHandler {
		acceptedButtons: Qt.RightButton
		onTapped: (point) => msg.menuRequested(point.position.x, point.position.y)
	}

	Rectangle {
		id: bubble
		objectName: "bubble"
		/* at the row's right edge for the user's own, else at its left:
		 * an x rather than anchors, which a row the view reuses for
		 * another message would keep on both sides */
		x: msg.mine ? msg.width - width : 0
		width: Math.min(Math.max(msg.bodyText !== "" ? bodyMeasure.implicitWidth : 0, fileCol.width) + 24,
				msg.threadWidth * 0.75)
		height: (msg.hasFiles ? fileCol.height : 0) + (msg.bodyText !== "" ? bodyText.height : 0) +
			(msg.hasFiles && msg.bodyText !== "" ? 6 : 0) + 16
		radius: 12
		color: msg.deleted ? Theme.surfaceSunken : msg.onFill ? Theme.accentFill : Theme.surface
		opacity: msg.pending ? 0.7 : 1
		border.width: msg.flashId !== "" && msg.flashId === msg.rowId ? 3 : 0
		border.color: Theme.warning

		/* inside the bubble (the thread clips its edges), in the text's
		 * colour on the accent fill of the user's own */
		FocusRing {
			objectName: "focusMark"
			gap: -(Theme.focusWidth + 1)
			itemRadius: bubble.radius
			border.color: msg.onFill ? Theme.textOnFill : Theme.focusRing
			shown: msg.current
		}

		Column {
			id: fileCol
			x: 12
			y: 8
			spacing: 6
			Repeater {
				id: files
				model: msg.deleted ? [] : (msg.attachments || [])
				AttachmentItem {
					required property var modelData
					required property int index
					objectName: "attachment-" + index
					ringColor: msg.onFill ? Theme.textOnFill : Theme.focusRing
					file: modelData
					maxWidth: msg.contentMax
				}
			}
		}
		Text {
			id: bodyMeasure
			visible: false
			text: msg.bodyText
			textFormat: Text.PlainText
			font.pixelSize: 14
			font.italic: msg.deleted
		}
		/* Drawn until the pointer comes, then hidden under the
		 * selectable copy made in its place. */
		Text {
			id: bodyText
			objectName: "body"
			visible: msg.bodyText !== "" && selectable.item === null
			x: 12
			y: msg.hasFiles ? fileCol.height + 14 : 8
			width: Math.min(bodyMeasure.implicitWidth + 1, msg.contentMax)
			text: msg.bodyText
			textFormat: Text.PlainText
			wrapMode: Text.WrapAtWordBoundaryOrAnywhere
			font: bodyMeasure.font
			color: msg.deleted ? Theme.textSecondary : msg.mine ? Theme.textOnFill : Theme.text
		}
		Loader {
			id: selectable
			x: bodyText.x
			y: bodyText.y
			active: msg.pointedAt && msg.bodyText !== ""
			Component.onCompleted: setSource(Qt.resolvedUrl("SelectableBody.qml"), { plain: bodyText })
		}
	}

	/* The buttons are made when first shown. A Loader is a focus scope:
	 * it has the active focus while one of its buttons has it. */
	Loader {
		id: actionsLoader
		objectName: "ownActions"
		anchors.right: bubble.left
		anchors.rightMargin: 4
		anchors.verticalCenter: bubble.verticalCenter
		visible: active
		active: msg.editable && (hover.hovered || msg.current || activeFocus)
		Component.onCompleted: setSource(Qt.resolvedUrl("OwnMessageActions.qml"), { row: msg })
	}
	Loader {
		id: linkOffLoader
		anchors.right: bubble.left
		anchors.rightMargin: 4
		anchors.verticalCenter: bubble.verticalCenter
		active: msg.myLink !== ""
		Component.onCompleted: setSource(Qt.resolvedUrl("LinkOffButton.qml"), { row: msg })
	}

	Row {
		id: metaRow
		anchors.top: bubble.bottom
		anchors.topMargin: 2
		x: msg.mine ? msg.width - width - 4 : 4
		spacing: 8
		Text {
			id: metaLine
			objectName: "meta"
			text: msg.meta
			textFormat: Text.PlainText
			font.pixelSize: 11
			color: Theme.textSecondary
		}
		/* Texts only: a chat message that could not go comes back to
		 * the field instead. */
		Loader {
			id: resendLoader
			active: msg.failed && Core.chatOpenSms
			visible: active
			Component.onCompleted: setSource(Qt.resolvedUrl("ResendButton.qml"), { row: msg })
		}
	}
}
