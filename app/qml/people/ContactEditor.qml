// The dialog that creates or edits an address-book contact. Not built
// yet: opening it tells the user so.
import QtQml
import SvIlo

QtObject {
	function openFor(contact) {
		Core.notice(qsTranslate("NotBuilt", "This isn't available in this version yet."))
	}
}
