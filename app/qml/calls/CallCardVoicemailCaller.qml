// On a call to the user's own voicemail box: whose message is playing, as
// the phone system reports it, with a button that calls that person back.
import QtQuick
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: bar

	// The call's row; null once the calls column's row has gone, which
	// takes the row's object with it a moment before the card goes.
	required property var call
	readonly property alias callBackButton: callBack
	readonly property string number: String(call?.display_number || "").replace(/[^0-9+*#]/g, "")
	readonly property string name: {
		const n = String(call?.display_name || "")
		return n !== "" || number === "" ? n : facts.name
	}
	readonly property string callerText: name !== "" && number !== "" && name !== number
					     ? name + "  ·  " + number
					     : name !== "" ? name : number

	visible: call?.voicemail === true && call.state !== "ended" && callerText !== ""
	implicitHeight: row.implicitHeight + 16
	radius: Theme.radiusControl
	color: Theme.accentSoft

	NumberFacts {
		id: facts
		number: bar.number
	}

	RowLayout {
		id: row
		anchors.fill: parent
		anchors.margins: Theme.spacingNormal
		anchors.leftMargin: Theme.spacingLoose
		spacing: Theme.spacingRow

		ColumnLayout {
			Layout.fillWidth: true
			spacing: 0

			Text {
				text: qsTranslate("CallCard", "Message from")
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontCaption
				color: Theme.accentSoftText
			}
			Text {
				objectName: "vmCaller"
				Layout.fillWidth: true
				text: bar.callerText
				textFormat: Text.PlainText
				elide: Text.ElideRight
				font.pixelSize: Theme.fontButton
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
