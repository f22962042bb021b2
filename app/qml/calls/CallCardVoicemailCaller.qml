// On a call to the user's own voicemail box: whose message is playing, as
// the phone system reports it, with a button that calls that person back.
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: bar

	required property var call
	readonly property alias callBackButton: callBack
	readonly property string number: String(call.display_number || "").replace(/[^0-9+*#]/g, "")
	readonly property string name: {
		const n = String(call.display_name || "")
		if (n !== "" || number === "")
			return n
		Core.contacts.count
		return Core.displayFor(number, "")
	}
	readonly property string callerText: name !== "" && number !== "" && name !== number
					     ? name + "  ·  " + number
					     : name !== "" ? name : number

	visible: call.voicemail === true && call.state !== "ended" && callerText !== ""
	implicitHeight: row.implicitHeight + 16
	radius: 8
	color: Theme.accentSoft

	RowLayout {
		id: row
		anchors.fill: parent
		anchors.margins: 8
		anchors.leftMargin: 12
		spacing: 10

		ColumnLayout {
			Layout.fillWidth: true
			spacing: 0

			Text {
				text: qsTranslate("CallCard", "Message from")
				textFormat: Text.PlainText
				font.pixelSize: 11
				color: Theme.accentSoftText
			}
			Text {
				objectName: "vmCaller"
				Layout.fillWidth: true
				text: bar.callerText
				textFormat: Text.PlainText
				elide: Text.ElideRight
				font.pixelSize: 14
				font.bold: true
				color: Theme.text
			}
		}
		PrimaryButton {
			id: callBack
			objectName: "vmCallBack"
			visible: bar.number.length >= 2
			text: qsTranslate("CallCard", "Call back")
			onClicked: Core.callBackFrom(String(bar.call.call), bar.number)
		}
	}
}
