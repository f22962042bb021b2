// The dialog that reports a number as spam. Not built yet: opening it
// tells the user so, and it never stands open.
import QtQml
import QtQuick
import SvIlo

QtObject {
	readonly property bool opened: false
	readonly property Item yes: null

	function openFor(number) {
		Core.notice(qsTranslate("NotBuilt", "This isn't available in this version yet."))
	}
}
