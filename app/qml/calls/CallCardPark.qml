// The Park button of a call card: parks the call on a park key, on the
// only one at once, or on the one chosen from a menu when there are
// several; a park that couldn't give the call back is never used.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import SvIlo

IconButton {
	id: park

	required property string callId
	// The phone keys as a script array, for its array methods.
	readonly property var lineKeys: Core.keys
	readonly property var parks: lineKeys.filter((k) => k.mode === "park")
	readonly property var key: parks.find(free) || parks[0] || null
	readonly property bool usable: key !== null && free(key)
	readonly property alias menu: menu

	// A park that holds a call takes another one beside it.
	function free(k) {
		return k.state === "idle" || k.state === "parked"
	}

	function choose() {
		if (!usable) {
			Core.notice(qsTranslate("CallCard", "The park isn't available right now, so the call stays here: a parked call couldn't be taken back."))
			return
		}
		if (parks.length === 1)
			Core.pressKey(key.slot, callId)
		else
			menu.popup()
	}

	diameter: 42
	iconName: "park"
	caption: qsTranslate("CallCard", "Park")
	opacity: usable ? 1 : 0.4
	onClicked: choose()

	ToolTip.visible: hovered
	ToolTip.delay: 300
	ToolTip.text: usable
		      ? qsTranslate("CallCard", "The call waits in the park; you or a colleague take it back from Keys")
		      : qsTranslate("CallCard", "The park isn't available: the call couldn't be taken back")

	Menu {
		id: menu
		objectName: "parkMenu"

		Instantiator {
			model: park.parks
			delegate: MenuEntry {
				id: item

				required property var modelData
				readonly property string label: modelData.label || qsTranslate("CallCard", "Park")

				text: modelData.state === "parked"
				      ? label + "  ·  " + qsTranslate("CallCard", "a call is waiting") : label
				enabled: park.free(modelData)
				onTriggered: Core.pressKey(modelData.slot, park.callId)

				contentItem: Text {
					text: item.text
					textFormat: Text.PlainText
					elide: Text.ElideRight
					verticalAlignment: Text.AlignVCenter
					color: item.enabled ? Theme.text : Theme.textSecondary
				}
			}
			onObjectAdded: (index, item) => menu.insertItem(index, item)
			onObjectRemoved: (index, item) => menu.removeItem(item)
		}
	}
}
