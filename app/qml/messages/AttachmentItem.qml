// One file of a message: a picture shown in a box, any other file as a
// chip with its name and size. A click opens it with the desktop. A picture
// loads by itself only from the user's own files or the service over
// HTTPS at its own addresses (host and port), decoded at the size of its
// box; any other, and one redirected elsewhere, waits for a click.
// Until a picture is drawn its box says what it is: its name while it
// loads, and when it did not come, its name, why, and a retry (a click).
import QtQuick
import SvIlo

Item {
	id: item

	required property var file
	/* The width the thread gives a bubble's content. */
	property real maxWidth: 260
	/* The keyboard focus mark's colour: it must stand out on the bubble. */
	property color ringColor: Theme.focusRing

	readonly property string url: file.url !== undefined && file.url !== null ? String(file.url) : ""
	readonly property string path: file.path !== undefined && file.path !== null ? String(file.path) : ""
	readonly property url link: Core.attachmentUrl(url, path)
	readonly property bool picture: /^image\/(png|jpeg|gif|webp)$/.test(String(file.type || ""))
	readonly property real boxWidth: Math.min(pictureMaxWidth, maxWidth)
	/* The largest box a picture gets, the size it is decoded at. */
	readonly property int pictureMaxWidth: 260
	readonly property int pictureMaxHeight: 200
	/* A picture from elsewhere than the service shows once asked for:
	 * loading it would tell its server who looks. */
	property bool shown: picture && Core.pictureLoads(url, path)
	readonly property string name: String(file.name || "")
	/* The picture is asked for again: its address is let go for a turn. */
	property bool reloading: false
	readonly property bool asked: picture && shown
	readonly property bool drawn: asked && image.status === Image.Ready
	/* It was sent on to where a picture waits for a click: it waits,
	 * shown as not asked for yet. */
	readonly property bool held: asked && image.status === Image.Error && Core.pictureHeld(link)
	readonly property bool failed: asked && !reloading && !held
		&& (String(link) === "" || image.status === Image.Error)
	/* Why the picture did not come, read once it failed. */
	readonly property string problem: failed ? Core.pictureProblem(link) : ""
	onHeldChanged: if (held) Qt.callLater(() => { item.shown = false }) // qmllint disable type

	function activate() {
		if (picture && !shown) {
			Core.askForPicture(link)
			shown = true
		}
		else if (failed)
			retry()
		else if (!picture || drawn)
			Core.openAttachment(url, path)
	}
	/* Qt.callLater is a function; qmllint 6.4's type file calls it a
	 * property. */
	function retry() {
		reloading = true
		Qt.callLater(() => { item.reloading = false }) // qmllint disable type
	}

	implicitWidth: picture ? boxWidth : chip.width
	implicitHeight: drawn
		? Math.max(40, Math.min(pictureMaxHeight, image.implicitHeight * boxWidth / Math.max(1, image.implicitWidth)))
		: chip.height
	activeFocusOnTab: true
	Accessible.role: Accessible.Link
	Accessible.name: !asked ? (picture ? qsTr("Show the picture %1").arg(Core.isolated(name)) : name)
		: failed ? qsTr("Try the picture %1 again").arg(Core.isolated(name)) : name
	Accessible.description: problem
	Keys.onReturnPressed: activate()
	Keys.onEnterPressed: activate()
	Keys.onSpacePressed: activate()

	HoverHandler { cursorShape: Qt.PointingHandCursor }
	TapHandler { onTapped: item.activate() }

	Image {
		id: image
		objectName: "picture"
		/* Decoded to fit the largest box (both sides of sourceSize, with
		 * a stretching fill: the fitting fills would decode more), then
		 * drawn fitted into this box, proportions kept, at its left. */
		readonly property real fit: Math.min(item.width / Math.max(1, implicitWidth),
						     item.height / Math.max(1, implicitHeight))
		visible: item.drawn
		anchors.verticalCenter: parent.verticalCenter
		width: implicitWidth * fit
		height: implicitHeight * fit
		source: item.asked && !item.reloading ? item.link : ""
		sourceSize.width: item.pictureMaxWidth
		sourceSize.height: item.pictureMaxHeight
		asynchronous: true
		fillMode: Image.Stretch
	}
	Rectangle {
		id: chip
		objectName: "fileChip"
		visible: !item.drawn
		width: item.picture ? item.boxWidth : chipRow.implicitWidth + 20
		height: Math.max(40, chipRow.implicitHeight + 16)
		radius: 8
		color: Theme.surfaceSunken
		Row {
			id: chipRow
			/* What the texts may take in a picture's box. */
			readonly property real textRoom: item.boxWidth - 46 - (retryLabel.visible ? retryLabel.width + spacing : 0)
			x: 10
			anchors.verticalCenter: parent.verticalCenter
			spacing: 8
			Icon {
				name: item.picture && !item.shown ? "eye-off" : "file"
				size: 18
				color: Theme.text
				anchors.verticalCenter: parent.verticalCenter
			}
			Column {
				anchors.verticalCenter: parent.verticalCenter
				spacing: 2
				Text {
					objectName: "chipName"
					width: Math.min(implicitWidth, item.picture ? chipRow.textRoom : item.maxWidth - 56)
					text: !item.picture ? Core.isolated(item.name) + "  ·  " + Core.formatSize(Number(item.file.size) || 0)
						: !item.shown ? qsTr("Show the picture") : Core.isolated(item.name)
					textFormat: Text.PlainText
					elide: Text.ElideMiddle
					font.pixelSize: 13
					color: Theme.text
				}
				Text {
					objectName: "chipState"
					visible: item.asked
					width: Math.min(implicitWidth, chipRow.textRoom)
					text: item.failed ? item.problem : qsTr("Loading…")
					textFormat: Text.PlainText
					wrapMode: Text.WordWrap
					font.pixelSize: 11
					color: Theme.textSecondary
				}
			}
			Text {
				id: retryLabel
				objectName: "retry"
				visible: item.failed
				anchors.verticalCenter: parent.verticalCenter
				text: qsTr("Retry")
				textFormat: Text.PlainText
				font.pixelSize: 13
				font.underline: true
				color: Theme.accent
			}
		}
	}
	FocusRing {
		objectName: "focusMark"
		border.color: item.ringColor
		shown: item.activeFocus
	}
}
