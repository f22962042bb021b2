// One file of a message: a picture shown in a box, any other file as a
// chip with its name and size. A click opens it with the desktop.
import QtQuick
import QtQuick.Layouts
import SvIlo

Item {
	id: item

	required property var file
	/* The width the thread gives a bubble's content. */
	property real maxWidth: 260

	readonly property string url: file.url !== undefined && file.url !== null ? String(file.url) : ""
	readonly property string path: file.path !== undefined && file.path !== null ? String(file.path) : ""
	readonly property url link: Core.attachmentUrl(url, path)
	readonly property bool picture: /^image\/(png|jpeg|gif|webp)$/.test(String(file.type || ""))
	readonly property real boxWidth: Math.min(260, maxWidth)

	implicitWidth: picture ? boxWidth : chip.width
	implicitHeight: picture
		? Math.max(40, Math.min(200, image.implicitHeight * boxWidth / Math.max(1, image.implicitWidth)))
		: 40
	Accessible.role: Accessible.Link
	Accessible.name: String(file.name || "")

	HoverHandler { cursorShape: Qt.PointingHandCursor }
	TapHandler { onTapped: Core.openAttachment(item.url, item.path) }

	Image {
		id: image
		visible: item.picture
		anchors.fill: parent
		source: item.picture ? item.link : ""
		asynchronous: true
		fillMode: Image.PreserveAspectFit
		horizontalAlignment: Image.AlignLeft
	}
	Rectangle {
		id: chip
		visible: !item.picture
		width: chipRow.implicitWidth + 20
		height: 40
		radius: 8
		color: Theme.surfaceSunken
		Row {
			id: chipRow
			x: 10
			anchors.verticalCenter: parent.verticalCenter
			spacing: 8
			Icon {
				name: "file"
				size: 18
				color: Theme.text
				anchors.verticalCenter: parent.verticalCenter
			}
			Text {
				width: Math.min(implicitWidth, item.maxWidth - 56)
				anchors.verticalCenter: parent.verticalCenter
				text: String(item.file.name || "") + "  ·  " + Core.formatSize(Number(item.file.size) || 0)
				textFormat: Text.PlainText
				elide: Text.ElideMiddle
				font.pixelSize: 13
				color: Theme.text
			}
		}
	}
}
