// The number a new call shows, as a chip under the call button; a click
// opens the menu of the line's outside numbers, the shown one in bold.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

TextButton {
	id: chip

	/* The line's outside numbers and the one the call shows. */
	property var callerIds: []
	property string shown: ""
	readonly property string label:
		qsTr("Call with: %1").arg(Core.prettyNumber(shown))
	readonly property alias menu: menu

	signal picked(string number)
	signal menuOpened()
	signal menuClosed()

	/* The number as shown, then what it is: the main number or its label. */
	function title(c) {
		const extra = c.main ? qsTr("Main number") : c.label || ""
		const pretty = Core.prettyNumber(c.number)
		return extra !== "" ? pretty + "  ·  " + extra : pretty
	}

	objectName: "callerIdChip"
	visible: callerIds.length > 0
	implicitHeight: 30
	implicitWidth: content.implicitWidth + 24
	leftPadding: Theme.spacingLoose
	rightPadding: Theme.spacingLoose
	topPadding: 0
	bottomPadding: 0
	hoverEnabled: true
	// Reached with Tab; a click leaves the focus in the number field.
	focusPolicy: Qt.TabFocus
	ringRadius: height / 2
	Accessible.name: label
	onClicked: menu.popup(0, height)

	background: Rectangle {
		radius: 15
		color: chip.hovered ? Theme.surfaceHover : Theme.accentSoft
	}
	// The content is the chip's child rather than its contentItem: its id,
	// which the chip's width reads, could not be deferred.
	contentItem: null
	Row {
		id: content
		anchors.centerIn: parent
		spacing: Theme.spacingTight
		Text {
			anchors.verticalCenter: parent.verticalCenter
			text: chip.label
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontBody
			font.bold: true
			color: Theme.accentSoftText
		}
		Text {
			anchors.verticalCenter: parent.verticalCenter
			text: "▾"
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontSmall
			color: Theme.accentSoftText
		}
	}

	Menu {
		id: menu
		objectName: "callerIdMenu"
		/* As wide as its longest title, so that no number is cut. */
		width: {
			let widest = 200
			for (let i = 0; i < count; ++i)
				widest = Math.max(widest, itemAt(i).implicitWidth)
			return widest + leftPadding + rightPadding
		}
		onOpened: chip.menuOpened()
		onClosed: chip.menuClosed()

		Instantiator {
			model: chip.callerIds
			delegate: MenuEntry {
				id: item
				required property var modelData
				text: chip.title(modelData)
				font.bold: modelData.number === chip.shown
				// The dot drawn between its parts said as a pause.
				Accessible.name: Theme.spoken([text])
				onTriggered: chip.picked(modelData.number)
				contentItem: Text {
					text: item.text
					textFormat: Text.PlainText
					font: item.font
					color: Theme.text
					verticalAlignment: Text.AlignVCenter
					elide: Text.ElideRight
				}
			}
			onObjectAdded: (index, item) => menu.insertItem(index, item)
			onObjectRemoved: (index, item) => menu.removeItem(item)
		}
	}
}
