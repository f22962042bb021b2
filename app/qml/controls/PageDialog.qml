// The frame of the program's dialogs: modal on the window's overlay,
// centred as it opens, at most as wide as the window less 40 px, closed by
// Escape or a press outside, on the theme's card under its title in bold,
// the title as far from the edges as the content; once closed, the keys go
// back to the control that opened it; while open it reports itself to the
// probe every 300 ms (report() gives the fields). Once open, its top stays
// where it is while its content grows or shrinks (an option that shows its
// fields, an error under them), so that nothing moves under the pointer; it
// moves up only as far as the window needs.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import SvIlo

Dialog {
	id: dialog

	property int preferredWidth: 440
	// The title drawn at the top; a dialog that draws it its own way keeps
	// it as its name for a screen reader.
	property bool titleShown: true
	property string probeTag: ""
	property var report: () => ({})

	// The width the dialog is given, which its content may read to size
	// itself: read back from the dialog, it loops with the dialog's height.
	readonly property real givenWidth: parent ? Math.min(preferredWidth, parent.width - 40) : preferredWidth
	// Where its top stays once open; -1: centred.
	property real openTop: -1
	// The keys had brought the focus to the control that opened it.
	readonly property alias openedByKeys: openerFocus.openerRinged

	parent: T.Overlay.overlay
	x: parent ? Math.round((parent.width - width) / 2) : 0
	y: !parent ? 0 : openTop < 0 ? Math.round((parent.height - height) / 2)
					 : Math.max(0, Math.min(openTop, parent.height - height))
	width: givenWidth
	modal: true
	focus: true
	closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
	palette.window: Theme.surface
	palette.windowText: Theme.text
	palette.button: Theme.surfaceSunken
	palette.buttonText: Theme.text
	palette.base: Theme.inputBg
	palette.text: Theme.text
	onOpened: {
		openTop = y
		if (dialog.probeTag !== "" && Probe.on)
			probeTimer.start()
	}
	onClosed: {
		openTop = -1
		probeTimer.stop()
	}

	background: Rectangle {
		radius: Theme.radius
		color: Theme.surface
		border.color: Theme.divider
	}
	header: ReadText {
		visible: dialog.title !== "" && dialog.titleShown
		heading: true
		text: dialog.title
		font.pixelSize: Theme.fontDialogTitle
		font.bold: true
		color: Theme.text
		leftPadding: dialog.leftPadding
		rightPadding: dialog.rightPadding
		topPadding: dialog.topPadding
		elide: Text.ElideRight
	}

	// Not a list of tabs, as Qt has its button box: the box is left out
	// of the tree, its buttons read in the dialog.
	Binding {
		target: dialog.footer
		when: dialog.footer instanceof T.DialogButtonBox
		property: "Accessible.ignored"
		value: true
	}

	OpenerFocus {
		id: openerFocus
		popup: dialog
	}

	Timer {
		id: probeTimer
		interval: 300
		repeat: true
		// report holds a function, which qmllint 6.4 cannot tell from
		// another value in a var property.
		onTriggered: Probe.report(dialog.probeTag, dialog.report()) // qmllint disable type
	}
}
