// One voicemail message: listen or pause, who called and when, call back,
// keep, and delete after one question; while it plays or is paused, and
// once it has played to its end, the player line in place of the line
// that tells when and how long, under who called: a row keeps its height
// as its message starts or stops, and the rows under it stay where they
// are, under the pointer. From the
// keys, its list's Menu key offers the same actions in a menu, as a right
// click does at the pointer, and its Delete asks the same question, with
// the keys on its No.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: row

	// The message's roles, and the model for its id.
	required property var model
	required property int line
	required property int duration_ms
	required property string callerName
	required property string callerNumber
	required property bool isRead
	required property bool isSaved
	required property string receivedAt
	required property int index
	// The voicemail page (VoicemailPage), whose state and helpers it reads.
	required property var page
	property bool confirming: false
	// The question was asked from the keys: once answered, they go back
	// to the list.
	property bool askedByKeys: false
	property Menu actions: null

	readonly property string msgId: model.id
	readonly property bool playing: Voicemail.playingId !== "" && Voicemail.playingId === msgId
	// Played to its end: the player stays, at the end, to play it again.
	readonly property bool ended: Voicemail.endedId !== "" && Voicemail.endedId === msgId
	// The message chosen in the list while the list has the keyboard focus.
	readonly property bool keyFocused: ListView.isCurrentItem && ListView.view.activeFocus

	readonly property alias playButton: play
	readonly property VoicemailPlayer shownPlayer: player.item as VoicemailPlayer
	readonly property Item seekBar: shownPlayer?.seekBar ?? null
	readonly property Item backButton: shownPlayer?.backButton ?? null
	readonly property Item aheadButton: shownPlayer?.aheadButton ?? null
	readonly property alias deleteButton: del
	readonly property alias saveButton: keep
	// The delete's own button while the question is asked.
	readonly property Item confirmButton: (question.item as VoicemailDeleteQuestion)?.yesButton ?? null

	// Who called, as the row shows it.
	readonly property string caller: callerName !== "" ? callerName
					  : callerNumber !== "" ? Core.prettyNumber(callerNumber)
					  : qsTranslate("VoicemailPage", "Unknown caller")

	function details() {
		const parts = []
		const label = page.multiLine ? page.lineLabel(line) : ""
		if (label !== "")
			parts.push(label)
		if (callerName !== "" && callerNumber !== "")
			parts.push(Core.prettyNumber(callerNumber))
		const moment = page.when(receivedAt)
		if (moment !== "")
			parts.push(moment)
		parts.push(page.mmss(duration_ms))
		return parts.join("  ·  ")
	}

	function askDelete(byKeys) {
		askedByKeys = byKeys
		confirming = true
		if (byKeys)
			(question.item as VoicemailDeleteQuestion).noButton.forceActiveFocus(Qt.TabFocusReason)
	}
	function answered() {
		confirming = false
		if (askedByKeys)
			backToList()
		askedByKeys = false
	}
	function backToList() {
		const list = row.ListView.view
		if (list)
			list.forceActiveFocus(Qt.TabFocusReason)
	}
	// Its actions in a menu at the row (at a point of it: where it was
	// right-clicked), made the first time: most rows never need it.
	function openActions(x, y) {
		if (!actions)
			actions = actionsMenu.createObject(row, { messageRow: row }) as Menu
		actions.popup(row, x ?? row.width / 2, y ?? row.height / 2)
	}

	function report() {
		return {
			id: msgId, read: isRead,
			play: Probe.discOf(play), del: Probe.discOf(del), save: Probe.discOf(keep),
			confirm: Probe.centreOf(confirmButton),
			back: Probe.centreOf(backButton), ahead: Probe.centreOf(aheadButton),
			seek: shownPlayer ? shownPlayer.seekBox() : null
		}
	}

	// A screen reader reads the row as it shows: who called, whether it
	// is new and kept, then the line under the name.
	Accessible.role: Accessible.ListItem
	Accessible.name: caller
	Accessible.description: Core.screenReader
				? Theme.spoken([isRead ? "" : qsTranslate("VoicemailPage", "New"),
						isSaved ? qsTranslate("VoicemailPage", "Kept") : "", details(),
						qsTranslate("VoicemailPage", "Enter plays it; the Menu key offers its other actions; Delete deletes it.")])
				: ""
	Accessible.focusable: true
	Accessible.focused: keyFocused
	implicitHeight: content.implicitHeight + 20
	radius: Theme.radius
	color: playing || ended ? Theme.accentSoft : Theme.surface
	border.color: Theme.divider

	TapHandler {
		acceptedButtons: Qt.RightButton
		onTapped: (point) => {
			row.ListView.view.currentIndex = row.index
			row.openActions(point.position.x, point.position.y)
		}
	}
	FocusRing {
		objectName: "rowFocus"
		shown: row.keyFocused
		gap: -2
		itemRadius: Theme.radius
	}

	ColumnLayout {
		id: content
		anchors.left: parent.left
		anchors.right: parent.right
		anchors.verticalCenter: parent.verticalCenter
		anchors.leftMargin: Theme.spacingSection
		anchors.rightMargin: Theme.spacingRow
		spacing: Theme.spacingSmall

		RowLayout {
			Layout.fillWidth: true
			spacing: Theme.spacingLoose

			RowButtons {
				RowButton {
					id: play
					objectName: "playButton"
					diameter: Theme.controlHeight
					fill: Theme.accentFill
					tint: Theme.textOnFill
					iconName: row.playing && !Voicemail.paused ? "pause" : "play"
					name: row.playing && !Voicemail.paused ? qsTranslate("VoicemailPage", "Pause")
									       : qsTranslate("VoicemailPage", "Listen")
					whose: row.caller
					onClicked: Voicemail.play(row.msgId)
				}
			}
			ColumnLayout {
				Layout.fillWidth: true
				spacing: Theme.spacingHair

				Item {
					id: callerLine
					Layout.fillWidth: true
					implicitHeight: callerText.implicitHeight

					Row {
						spacing: Theme.spacingNormal

						Text {
							id: callerText
							objectName: "caller"
							// As wide as the name, short of what follows it.
							width: Math.min(implicitWidth, callerLine.width
									- (newBadge.visible ? newBadge.width + Theme.spacingNormal : 0)
									- (savedStar.visible ? savedStar.width + Theme.spacingNormal : 0))
							text: row.caller
							textFormat: Text.PlainText
							elide: Text.ElideRight
							font.pixelSize: Theme.fontSectionTitle
							font.bold: !row.isRead
							color: Theme.text
						}
						Rectangle {
							id: newBadge
							objectName: "newBadge"
							anchors.verticalCenter: parent.verticalCenter
							visible: !row.isRead
							radius: Theme.radiusControl
							color: Theme.accentFill
							width: badge.implicitWidth + Theme.spacingLoose
							height: badge.implicitHeight + Theme.spacingTight
							Text {
								id: badge
								anchors.centerIn: parent
								text: qsTranslate("VoicemailPage", "New")
								textFormat: Text.PlainText
								font.pixelSize: Theme.fontCaption
								font.bold: true
								color: Theme.textOnFill
							}
						}
						Icon {
							id: savedStar
							objectName: "savedStar"
							anchors.verticalCenter: parent.verticalCenter
							visible: row.isSaved
							name: "star"
							size: 14
							color: Theme.warning
						}
					}
				}
				// The details, or the player in their place: as high as
				// either.
				Item {
					Layout.fillWidth: true
					implicitHeight: Math.max(detailsText.implicitHeight, Theme.compactControlHeight)

					Text {
						id: detailsText
						objectName: "details"
						width: parent.width
						anchors.verticalCenter: parent.verticalCenter
						visible: !player.active
						text: row.details()
						textFormat: Text.PlainText
						elide: Text.ElideRight
						font.pixelSize: Theme.fontSmall
						color: Theme.textSecondary
					}
					// The player, made while the message plays or is paused.
					Loader {
						id: player
						anchors.fill: parent
						active: row.playing || row.ended
						visible: active
						Component.onCompleted: setSource(Qt.resolvedUrl("VoicemailPlayer.qml"), { page: row.page })
					}
				}
			}
			RowButtons {
				visible: !row.confirming
				spacing: Theme.spacingLoose

				RowButton {
					objectName: "callBackButton"
					visible: row.callerNumber !== ""
					diameter: 34
					iconName: "phone"
					name: qsTranslate("VoicemailPage", "Call back")
					whose: row.caller
					tipped: true
					onClicked: Voicemail.callBack(row.callerNumber, row.line)
				}
				RowButton {
					id: keep
					objectName: "keepButton"
					diameter: 34
					iconName: "star"
					active: row.isSaved
					name: row.isSaved ? qsTranslate("VoicemailPage", "Don't keep")
							  : qsTranslate("VoicemailPage", "Keep")
					whose: row.caller
					tipped: true
					onClicked: Voicemail.setSaved(row.msgId, !row.isSaved)
				}
				RowButton {
					id: del
					objectName: "deleteButton"
					diameter: 34
					iconName: "trash"
					name: qsTranslate("VoicemailPage", "Delete")
					whose: row.caller
					tipped: true
					onClicked: row.askDelete(false)
				}
			}
			// The question before a delete, made while it is asked.
			Loader {
				id: question
				visible: active
				active: row.confirming
				Component.onCompleted: setSource(Qt.resolvedUrl("VoicemailDeleteQuestion.qml"), { row: row })
			}
		}

		Component {
			id: actionsMenu

			NamedMenu {
				id: menu

				required property VoicemailMessageRow messageRow

				objectName: "messageActions"
				title: qsTranslate("VoicemailPage", "Message from %1").arg(menu.messageRow.caller)
				// Closed without an answer or after one, the keys go back
				// to the list, unless the delete's question has them.
				onClosed: if (!menu.messageRow.confirming) menu.messageRow.backToList()

				MenuEntry {
					objectName: "messageAction"
					text: menu.messageRow.playButton.name
					onTriggered: Voicemail.play(menu.messageRow.msgId)
				}
				MenuEntry {
					objectName: "messageAction"
					visible: menu.messageRow.callerNumber !== ""
					height: visible ? implicitHeight : 0
					text: qsTranslate("VoicemailPage", "Call back")
					onTriggered: Voicemail.callBack(menu.messageRow.callerNumber, menu.messageRow.line)
				}
				MenuEntry {
					objectName: "messageAction"
					text: menu.messageRow.saveButton.name
					onTriggered: Voicemail.setSaved(menu.messageRow.msgId, !menu.messageRow.isSaved)
				}
				MenuEntry {
					objectName: "messageAction"
					text: menu.messageRow.deleteButton.name
					onTriggered: menu.messageRow.askDelete(true)
				}
			}
		}

	}
}
