// The line that names the keys answering and declining a ringing call, as
// the desktop bound them ("Ctrl+Alt+A answers  ·  Ctrl+Alt+R declines");
// empty when no key is set. Shared by the incoming windows and the popup.
import QtQml
import SvIlo

QtObject {
	// The desktop's alerts, when this program has them: a context property
	// of the host, which qmllint cannot see.
	readonly property var alerts: typeof Alerts !== "undefined" ? Alerts : null // qmllint disable unqualified
	readonly property string answerKeys: alerts ? alerts.answerKeys : ""
	readonly property string declineKeys: alerts ? alerts.declineKeys : ""

	readonly property string text: Theme.joined([answerKeys !== "" ? qsTr("%1 answers").arg(answerKeys) : "",
						     declineKeys !== "" ? qsTr("%1 declines").arg(declineKeys) : ""])
}
