// The line that names the keys answering and declining a ringing call, as
// the desktop bound them ("Ctrl+Alt+A answers  ·  Ctrl+Alt+R declines");
// empty when no key is set. Shared by the incoming windows and the popup.
import QtQml
import SvIlo

QtObject {
	readonly property var alerts: typeof Alerts !== "undefined" ? Alerts : null
	readonly property string answerKeys: alerts ? alerts.answerKeys : ""
	readonly property string declineKeys: alerts ? alerts.declineKeys : ""

	readonly property string text: {
		Core.language
		return [answerKeys !== "" ? qsTr("%1 answers").arg(answerKeys) : "",
			declineKeys !== "" ? qsTr("%1 declines").arg(declineKeys) : ""]
			.filter((part) => part !== "").join("  ·  ")
	}
}
