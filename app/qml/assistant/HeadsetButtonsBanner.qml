// The bar that offers, once per headset name, to let the program read a
// connected headset's call and mute buttons when the system keeps them
// closed. The answer is stored under "headset/asked/<name>".
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

AnswerBar {
	id: root

	// Set by the host: false hides the bar.
	property bool shown: true
	// "Not now" was pressed: hidden for the rest of the run.
	property bool dismissed: false
	// The headsets object, when this program has one: a context property
	// of the host, which qmllint cannot see.
	readonly property var headsets: typeof Headsets !== "undefined" ? Headsets : null // qmllint disable unqualified
	readonly property string name: headsets ? headsets.name : ""
	readonly property string key: "headset/asked/" + name

	// The stored answer is read afresh at each change of the headsets.
	visible: shown && !dismissed && headsets !== null && headsets.state === "needs_access" &&
		 !Core.pref(key, false)
	text: qsTr("%1 has call and mute buttons: let Sulvan Ilo use them? The system asks for your password once.").arg(name)

	TextButton {
		id: laterButton
		objectName: "laterButton"
		flat: true
		text: qsTr("Not now")
		onClicked: {
			Core.setPref(root.key, true)
			root.dismissed = true
		}
	}
	PrimaryButton {
		id: enableButton
		objectName: "enableButton"
		text: qsTr("Enable the buttons")
		onClicked: {
			Core.setPref(root.key, true)
			root.headsets.enableButtons()
		}
	}

	ProbeTimer {
		tag: "headset-buttons"
		active: root.visible
		report: () => ({ text: root.text, enable: Probe.centreOf(enableButton),
				  later: Probe.centreOf(laterButton) })
	}
}
