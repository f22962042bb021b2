// What the user is told when a change of forward didn't happen, from the
// error word of Core.forwardResult: the dialog and the banner say it the
// same way.
import QtQml

QtObject {
	function text(word) {
		if (word === "busy")
			return qsTranslate("ForwardDialog", "Finish the current call first.")
		if (word === "self")
			return qsTranslate("ForwardDialog", "You can't forward a line to itself.")
		if (word === "invalid_number")
			return qsTranslate("ForwardDialog", "This number isn't valid.")
		if (word === "refused")
			return qsTranslate("ForwardDialog", "The server refused this change: the forward is as it was.")
		if (word === "unreachable")
			return qsTranslate("ForwardDialog", "The server didn't answer: the forward is as it was.")
		return qsTranslate("ForwardDialog", "The forward couldn't be changed (%1).").arg(word)
	}
}
