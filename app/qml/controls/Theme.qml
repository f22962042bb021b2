// The screens' one source of colours and sizes: the token set that the
// appearance object (the singleton AppTheme) has applied, by token
// name, the type scale, the spacing steps and the common sizes. Screens
// write no colour value of their own, and a size that several screens
// share is a token here.
pragma Singleton
import QtQuick
import SvIlo

QtObject {
	readonly property var t: AppTheme.tokens
	readonly property bool dark: AppTheme.dark

	readonly property color bg: t.bg || "transparent"
	readonly property color surface: t.surface || "transparent"
	readonly property color surfaceHover: t.surfaceHover || "transparent"
	readonly property color surfaceSunken: t.surfaceSunken || "transparent"
	readonly property color text: t.text || "transparent"
	readonly property color textSecondary: t.textSecondary || "transparent"
	readonly property color textOnFill: t.textOnFill || "transparent"
	readonly property color accent: t.accent || "transparent"
	readonly property color accentFill: t.accentFill || "transparent"
	readonly property color accentSoft: t.accentSoft || "transparent"
	readonly property color accentSoftText: t.accentSoftText || "transparent"
	readonly property color activeFill: t.activeFill || "transparent"
	readonly property color rail: t.rail || "transparent"
	readonly property color railHover: t.railHover || "transparent"
	readonly property color railActive: t.railActive || "transparent"
	readonly property color railText: t.railText || "transparent"
	readonly property color railTextActive: t.railTextActive || "transparent"
	readonly property color railSuccess: t.railSuccess || "transparent"
	readonly property color railDanger: t.railDanger || "transparent"
	readonly property color railWarning: t.railWarning || "transparent"
	readonly property color divider: t.divider || "transparent"
	readonly property color success: t.success || "transparent"
	readonly property color successFill: t.successFill || "transparent"
	readonly property color danger: t.danger || "transparent"
	readonly property color dangerFill: t.dangerFill || "transparent"
	readonly property color warning: t.warning || "transparent"
	readonly property color warningFill: t.warningFill || "transparent"
	readonly property color textOnWarningFill: t.textOnWarningFill || "transparent"
	readonly property color offline: t.offline || "transparent"
	readonly property color keypadBg: t.keypadBg || "transparent"
	readonly property color keypadBgHover: t.keypadBgHover || "transparent"
	readonly property color keypadBgDown: t.keypadBgDown || "transparent"
	readonly property color keypadText: t.keypadText || "transparent"
	readonly property color keypadSubtext: t.keypadSubtext || "transparent"
	readonly property color inputBg: t.inputBg || "transparent"
	readonly property color inputText: t.inputText || "transparent"
	readonly property color inputPlaceholder: t.inputPlaceholder || "transparent"
	readonly property color inputBorder: t.inputBorder || "transparent"
	readonly property color inputBorderFocus: t.inputBorderFocus || "transparent"
	readonly property color buttonBg: t.buttonBg || "transparent"
	readonly property color buttonText: t.buttonText || "transparent"
	readonly property color selection: t.selection || "transparent"
	readonly property color selectionText: t.selectionText || "transparent"
	readonly property color overlayBg: t.overlayBg || "transparent"
	readonly property color overlayText: t.overlayText || "transparent"
	readonly property color overlayTextSecondary: t.overlayTextSecondary || "transparent"

	// Disabled controls are faded as a whole.
	readonly property real disabledOpacity: 0.4
	// The keyboard focus ring (FocusRing): the accent, which stands out on
	// every page, card and field ground of both sets (4.7:1 and more).
	readonly property color focusRing: accent
	readonly property int focusWidth: 2

	readonly property color transparent: "transparent"
	readonly property string logo: "qrc:/qt/qml/SvIlo/assets/" + (t._logo || "")
	readonly property string icons: "qrc:/qt/qml/SvIlo/assets/icons/"
	readonly property string font: "Inter, Noto Sans, Cantarell, sans-serif"

	// The type scale (font.pixelSize), smallest first.
	readonly property int fontTiny: 9 // the letters under the keypad's digits, counts in chips
	readonly property int fontMini: 10 // labels of the rail's buttons, status marks
	readonly property int fontCaption: 11 // captions, lock labels, figures
	readonly property int fontSmall: 12 // hints and secondary lines
	readonly property int fontBody: 13 // body text set apart from the default
	readonly property int fontButton: 14 // buttons and emphasised lines
	readonly property int fontSectionTitle: 15 // titles of sections and panels
	readonly property int fontDialogTitle: 16 // titles of dialogs
	readonly property int fontHeading: 18 // headings within a page, names on cards
	readonly property int fontDisplay: 20 // large numbers and names
	readonly property int fontPageTitle: 22 // titles of pages

	// The spacing steps: between items of a row or column, margins and
	// paddings.
	readonly property int spacingHair: 2 // a label and its hint
	readonly property int spacingTight: 4
	readonly property int spacingSmall: 6
	readonly property int spacingNormal: 8 // controls of one row
	readonly property int spacingRow: 10 // rows of a section
	readonly property int spacingLoose: 12
	readonly property int spacingSection: 14 // sections of a page
	readonly property int spacingWide: 16
	readonly property int spacingPage: 20 // a page's or dialog's edge to its content
	readonly property int spacingLarge: 24

	// Corners.
	readonly property int radiusSmall: 4 // bars and marks
	readonly property int radiusChip: 6 // chips, badges, small buttons
	readonly property int radiusControl: 8 // buttons, fields, lists and small cards
	readonly property int radius: 10 // cards, dialogs and panels
	readonly property int radiusPill: 20 // pills and toasts

	// Icons (Icon.size).
	readonly property int iconInline: 12 // beside a line of small text
	readonly property int iconSmall: 16
	readonly property int iconMedium: 18
	readonly property int iconDefault: 20
	readonly property int iconButton: 22 // icon buttons and the rail

	// Rows and controls.
	readonly property int controlHeight: 40 // buttons, fields, list rows
	readonly property int compactControlHeight: 32

	// The parts of a line that are not empty, a middle dot between them.
	function joined(parts) {
		return parts.filter((part) => part !== "").join("  ·  ")
	}

	// The same texts as a screen reader says them, one after the other,
	// with a pause where the screen draws a separator (joined).
	function spoken(parts) {
		return parts.filter((part) => part !== "").join(", ").replace(/  ·  /g, ", ")
	}

	// A text as a screen reader gets it: without the marks that keep a
	// text from the network from reordering what is drawn around it
	// (Core.isolated), which a reader needs not and may say.
	function unmarked(text) {
		return text.replace(/[\u2068\u2069]/g, "")
	}

	// A length in seconds as "m:ss", or "h:mm:ss" from an hour on.
	function duration(seconds) {
		const s = Math.max(0, Math.floor(Number(seconds) || 0))
		const h = Math.floor(s / 3600)
		const m = Math.floor((s % 3600) / 60)
		const ss = String(s % 60).padStart(2, "0")
		if (h === 0)
			return m + ":" + ss
		return h + ":" + String(m).padStart(2, "0") + ":" + ss
	}

	// The filter chips over a list and the small pill buttons.
	readonly property int chipHeight: 26
	// The title of a list's open item beside the list (a notice, a
	// conversation's peer, a step of the assistant).
	readonly property int fontPaneTitle: 17
	// The list column of a page that shows the open item beside it.
	readonly property int listPaneWidth: 280
	// The bubbles of a thread's posts and messages.
	readonly property int radiusBubble: 12
	// The dots that mark a state (unread, a line's status).
	readonly property int dotSize: 8
	// The round icon buttons of a list row (IconButton.diameter), and the
	// smaller ones beside a row's main actions.
	readonly property int rowButton: 34
	readonly property int rowButtonSmall: 30
	// Wide buttons that lead a page or a list, and the rows of a card's
	// list.
	readonly property int largeControlHeight: 44
}
