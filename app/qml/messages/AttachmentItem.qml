// One file of a message: a picture shown in a box, any other file as a
// chip with its name and size. A click opens it with the desktop. A picture
// loads by itself only from the user's own files or the service over
// HTTPS, decoded at the size of its box; any other waits for a click.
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

	function activate() {
		if (picture && !shown)
			shown = true
		else
			Core.openAttachment(url, path)
	}

	implicitWidth: picture ? boxWidth : chip.width
	implicitHeight: picture && shown
		? Math.max(40, Math.min(pictureMaxHeight, image.implicitHeight * boxWidth / Math.max(1, image.implicitWidth)))
		: 40
	activeFocusOnTab: true
	Accessible.role: Accessible.Link
	Accessible.name: picture && !shown ? qsTr("Show the picture %1").arg(Core.isolated(name)) : name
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
		visible: item.picture && item.shown
		anchors.verticalCenter: parent.verticalCenter
		width: implicitWidth * fit
		height: implicitHeight * fit
		source: item.picture && item.shown ? item.link : ""
		sourceSize.width: item.pictureMaxWidth
		sourceSize.height: item.pictureMaxHeight
		asynchronous: true
		fillMode: Image.Stretch
	}
	Rectangle {
		id: chip
		objectName: "fileChip"
		visible: !item.picture || !item.shown
		width: item.picture ? item.boxWidth : chipRow.implicitWidth + 20
		height: 40
		radius: 8
		color: Theme.surfaceSunken
		Row {
			id: chipRow
			x: 10
			anchors.verticalCenter: parent.verticalCenter
			spacing: 8
			Icon {
				name: item.picture ? "eye-off" : "file"
				size: 18
				color: Theme.text
				anchors.verticalCenter: parent.verticalCenter
			}
			Text {
				width: Math.min(implicitWidth, (item.picture ? item.boxWidth : item.maxWidth) - 56)
				anchors.verticalCenter: parent.verticalCenter
				text: item.picture ? qsTr("Show the picture")
					: Core.isolated(item.name) + "  ·  " + Core.formatSize(Number(item.file.size) || 0)
				textFormat: Text.PlainText
				elide: Text.ElideMiddle
				font.pixelSize: 13
				color: Theme.text
			}
		}
	}
	FocusRing {
		objectName: "focusMark"
		border.color: item.ringColor
		shown: item.activeFocus
	}
}
