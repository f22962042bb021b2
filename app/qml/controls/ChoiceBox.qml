// A combo box whose shown choice ends in an ellipsis where the box is too
// narrow for it (a long line name, a French label), the whole text then
// in a tool tip. Its open list reads in both themes (ChoiceItem), the
// current item in bold; the keyboard focus shows as a ring, and Return or
// Enter opens the list as Space does. A screen reader gets what it asks
// for (label) and the shown choice in its name, as Qt names its own combo
// boxes by their current text ("Output, DeskSpeaker (default)"): a new
// choice changes the name, which the reader is told of; once its list
// closed, the reader hears the box again.
//
// The items of the list exist only while it shows. The box's own model
// makes them, and deletes those it still holds when the box goes, at
// once, while they still hang in the list: each one taken out of its
// hidden list turns visible again, in the middle of its deletion, and its
// bindings and a screen reader's accessibility events reach an item half
// gone (a TypeError, then a crash at the program's end or when a row that
// holds a box is made again). A list given back to the model as it closes
// has the model let go of its items as it should. The program's end
// closes an open list first: the window's teardown deletes the box, its
// list and the window's overlay in an order of its own, no binding runs
// any more, and the items still held would go as above.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import SvIlo

ComboBox {
	id: root

	// What the box asks for ("Output"), said before the shown choice.
	property string label: ""
	// The key that opened the list is down: its release, which the box
	// takes as a choice, leaves the list open.
	property bool opening: false
	// The items of the list exist (below).
	property bool listItemsMade: false

	// Return or Enter on the closed box opens its list; in the open list
	// the box takes them itself, as the choice of the highlighted entry.
	// A list opened with no entry current has none highlighted until an
	// arrow key moves: Return then closes it and chooses nothing (the box
	// would tell a choice of no entry).
	function openOnKey(event) {
		if (popup.visible) {
			if (highlightedIndex < 0)
				popup.close()
			else
				event.accepted = false
			return
		}
		popup.open()
		opening = true
	}

	hoverEnabled: true
	Accessible.name: Theme.spoken([label, displayText])
	Keys.onReturnPressed: (event) => openOnKey(event)
	Keys.onEnterPressed: (event) => openOnKey(event)
	Keys.onReleased: (event) => {
		event.accepted = opening && !event.isAutoRepeat
			&& (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
		if (event.accepted)
			opening = false
	}
	// The shown text is the contentItem below.
	ToolTip.visible: hovered && (contentItem as Text).truncated
	ToolTip.delay: 600
	ToolTip.text: displayText

	contentItem: Text {
		objectName: "choiceText"
		leftPadding: root.mirrored ? 1 : 12
		rightPadding: root.mirrored ? 12 : 1
		text: root.displayText
		textFormat: Text.PlainText
		font: root.font
		color: root.palette.buttonText
		verticalAlignment: Text.AlignVCenter
		elide: Text.ElideRight
	}
	// The style's background less its thin border in the selection
	// colour: the focus ring marks the focus.
	background: Rectangle {
		implicitWidth: 140
		implicitHeight: Theme.controlHeight
		color: root.down ? root.palette.mid : root.palette.button
		visible: !root.flat || root.down
	}
	Connections {
		target: Qt.application
		function onAboutToQuit() { root.popup.close() }
	}
	popup: T.Popup {
		y: root.height
		width: root.width
		height: Math.min(contentItem.implicitHeight, root.Window.height - topMargin - bottomMargin)
		topMargin: 6
		bottomMargin: 6
		// The items made and laid out as the list is about to show,
		// before the box scrolls it to the highlighted one: made in their
		// order, the order a reader walks them in, and none made again.
		onAboutToShow: {
			root.listItemsMade = true
			const list = contentItem as ListView
			list.forceLayout()
		}
		onVisibleChanged: if (!visible) root.listItemsMade = false
		onClosed: if (root.activeFocus) ReaderFocus.tell(root)

		contentItem: ListView {
			clip: true
			implicitHeight: contentHeight
			model: root.listItemsMade ? root.delegateModel : null
			// Each item made at once as it comes into view: one made ahead
			// in the background would, when the list closes, be deleted
			// half made, which with a screen reader crashes.
			cacheBuffer: 0
			currentIndex: root.highlightedIndex
			highlightMoveDuration: 0

			Rectangle {
				z: 10
				width: parent.width
				height: parent.height
				color: Theme.transparent
				border.color: root.palette.mid
			}
			ScrollIndicator.vertical: ScrollIndicator {}
		}
		background: Rectangle {
			color: root.palette.window
		}
	}
	delegate: ChoiceItem {
		id: choice

		box: root
		text: root.textAt(choice.index)
		contentItem: Text {
			text: root.textAt(choice.index)
			textFormat: Text.PlainText
			font.family: root.font.family
			font.pixelSize: root.font.pixelSize
			font.weight: root.currentIndex === choice.index ? Font.DemiBold : Font.Normal
			color: choice.textColor
			elide: Text.ElideRight
			verticalAlignment: Text.AlignVCenter
		}
	}

	FocusRing {}
}
