// The screens' one source of colours: the token set that the appearance
// object (context property "AppTheme") has applied, by token name, and a
// few shared constants. Screens write no colour value of their own.
pragma Singleton
import QtQuick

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
	readonly property int radius: 10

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
}
