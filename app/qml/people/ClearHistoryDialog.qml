// The question before the history page clears every call: from this
// computer, or from the call list shared with the user's other devices.
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

ConfirmDialog {
	readonly property alias okButton: ok

	objectName: "confirmClear"
	preferredWidth: 420
	title: qsTranslate("HistoryPage", "Clear the history?")
	message: Core.callLogEnabled
		 ? qsTranslate("HistoryPage", "Every call in the call list is deleted, here and on your other devices.")
		 : qsTranslate("HistoryPage", "Every call in the history is deleted from this computer.")
	onAccepted: Core.clearHistory()

	TextButton {
		objectName: "cancelClear"
		text: qsTranslate("HistoryPage", "Cancel")
		DialogButtonBox.buttonRole: Dialog.RejectRole
	}
	DangerButton {
		id: ok
		objectName: "confirmClearOk"
		text: qsTranslate("HistoryPage", "Clear")
		DialogButtonBox.buttonRole: Dialog.AcceptRole
	}
}
