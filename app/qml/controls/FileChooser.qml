// The toolkit's file dialog (the desktop's own where it has one), opening
// in the user's home folder unless the caller sets another. Where the
// toolkit draws the dialog itself, its drawing is brought to the program's
// themes as it opens: this Qt's dialog wrote the chosen row and the items
// of the open filter list in the selection's text colour (white) on a pale
// ground, drew its path bar white in the dark theme too, and cut a filter's
// name in its box; the box now names the filter without its patterns. Its
// rows wrote their times in the locale's own form ("5:55 P.M."): they
// now write them as every list does (Core.formatMoment).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import QtQuick.Templates as T
import SvIlo

FileDialog {
	id: dialog

	// The parts that the toolkit drew, found as it opens; null where the
	// desktop's own dialog shows.
	property Item fileList: null
	property Item pathBar: null
	property T.ComboBox filterBox: null
	property T.DialogButtonBox buttons: null

	// The first item under from (from included) that test accepts.
	function itemUnder(from, test) {
		if (test(from))
			return from
		for (let i = 0; i < from.children.length; ++i) {
			const found = itemUnder(from.children[i], test)
			if (found)
				return found
		}
		return null
	}
	// The label that shows a row's time: in the toolkit's form only, or in
	// either form; null when none.
	function timeLabel(row, ownForm) {
		const modified = row ? row.fileModified : undefined
		if (!(modified instanceof Date))
			return null
		const forms = [Qt.formatDateTime(modified)]
		if (ownForm)
			forms.push(Core.formatMoment(modified.getTime() / 1000, false, Core.language))
		return itemUnder(row, (item) => item instanceof Text && forms.includes(item.text))
	}
	// The time of each row that the list holds, as the lists write one.
	function dressRows() {
		const list = dialog.fileList as ListView
		if (!list)
			return
		const rows = list.contentItem.children
		for (let i = 0; i < rows.length; ++i) {
			const row = rows[i]
			const label = timeLabel(row, false)
			if (label)
				label.text = Qt.binding(() => Core.formatMoment(row.fileModified.getTime() / 1000, false,
										 Core.language))
		}
	}
	// The time its first row shows, for the probe.
	function firstRowTime() {
		const list = dialog.fileList as ListView
		const label = list ? timeLabel(list.itemAtIndex(0), true) : null
		return label ? label.text : ""
	}
	// The highlighted row is the one that "Open" takes. This Qt's dialog
	// highlighted the first row of a folder without choosing it, and
	// "Open" then did nothing (nor went into a highlighted folder).
	function takeCurrent() {
		const list = dialog.fileList as ListView
		dialog.choose(list ? list.currentItem : null)
	}
	// row: a row of the drawn list, with the toolkit's dialog and file.
	function choose(row) {
		if (row && row.dialog && row.file && String(row.dialog.selectedFile) !== String(row.file))
			row.dialog.selectedFile = row.file
	}
	// A filter's name without its patterns: "WAV audio" of
	// "WAV audio (*.wav)".
	function filterName(filter) {
		return String(filter).replace(/\s*\([^()]*\)\s*$/, "") || filter
	}
	function dress() {
		const window = dialog.parentWindow as Window
		if (!window || !dialog.visible)
			return
		// The overlay, where the drawn dialog lies, is a child of the
		// window's root item.
		let root = window.contentItem
		while (root.parent)
			root = root.parent
		let list = null
		for (let i = 0; i < root.children.length && !list; ++i)
			if (String(root.children[i]).startsWith("QQuickOverlay"))
				list = itemUnder(root.children[i], (item) => item.objectName === "fileDialogListView")
		if (!list)
			return
		const drawn = list.parent
		drawn.palette.highlightedText = Qt.binding(() => Theme.text)
		pathBar = itemUnder(drawn, (item) => /FolderBreadcrumbBar/.test(String(item)))
		const ground = pathBar ? (pathBar as T.Control).background as Rectangle : null
		if (ground)
			ground.color = Qt.binding(() => Theme.inputBg)
		filterBox = itemUnder(drawn, (item) => item instanceof T.ComboBox) as T.ComboBox
		if (filterBox) {
			const box = filterBox
			box.displayText = Qt.binding(() => dialog.filterName(box.currentText))
			// Its list's items take their colours from the box, which
			// takes nothing from the dialog's.
			box.palette.highlightedText = Qt.binding(() => Theme.text)
		}
		buttons = itemUnder(drawn, (item) => item instanceof T.DialogButtonBox) as T.DialogButtonBox
		if (fileList !== list) {
			list.contentItem.childrenChanged.connect(dialog.dressRows)
			list.currentItemChanged.connect(dialog.takeCurrent)
		}
		fileList = list
		dressRows()
		takeCurrent()
	}

	currentFolder: Core.homeFolder()
	// The drawn list is the toolkit's, and goes after the chooser when the
	// program ends: it no longer calls the chooser once the chooser goes.
	Component.onDestruction: {
		const list = dialog.fileList as ListView
		if (list) {
			list.contentItem.childrenChanged.disconnect(dialog.dressRows)
			list.currentItemChanged.disconnect(dialog.takeCurrent)
		}
	}
	// Dressed once the toolkit has put its dialog on the overlay. Qt.callLater
	// is a function; 6.4's type file calls it a property.
	onVisibleChanged: {
		if (visible)
			Qt.callLater(dialog.dress) // qmllint disable type
	}

	// The test probe: where the drawn dialog's parts are.
	ProbeTimer {
		tag: "file-dialog"
		interval: 300
		active: dialog.visible && dialog.fileList !== null
		report: () => {
			const list = dialog.fileList as ListView
			const box = dialog.filterBox
			const openList = box && box.popup.visible ? box.popup.contentItem : null
			return {
				title: dialog.title,
				folder: String(dialog.currentFolder),
				pathBar: Probe.boxOf(dialog.pathBar),
				list: Probe.boxOf(list),
				firstRow: list ? Probe.boxOf(list.itemAtIndex(0)) : [],
				current: list ? Probe.boxOf(list.currentItem) : [],
				filter: Probe.centreOf(box),
				filterText: box ? box.displayText : "",
				firstRowTime: dialog.firstRowTime(),
				filterList: Probe.boxOf(openList),
				open: Probe.centreOf(dialog.buttons ? dialog.buttons.standardButton(T.Dialog.Open) : null)
			}
		}
	}
}
