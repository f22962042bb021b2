// The twelve-key telephone keypad of the dialer and of the in-call tools.
// It only draws the keys and reports taps (a screen reader's press of a
// key is one); its keys never take the focus, so typing goes on where it
// was. A grid rather than a grid layout: its keys are a model's rows
// (see ModelRows).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import SvIlo

Grid {
	id: pad

	property int keySize: 64

	signal keyPressed(string key)
	signal zeroHeld()

	columns: 3
	rowSpacing: 10
	columnSpacing: 18

	Repeater {
		model: [["1", ""], ["2", "ABC"], ["3", "DEF"],
			["4", "GHI"], ["5", "JKL"], ["6", "MNO"],
			["7", "PQRS"], ["8", "TUV"], ["9", "WXYZ"],
			["*", ""], ["0", "+"], ["#", ""]]

		PlainButton {
			id: key

			required property var modelData
			readonly property string main: modelData[0]
			readonly property string letters: modelData[1]

			objectName: "key" + main
			implicitWidth: pad.keySize
			implicitHeight: pad.keySize
			hoverEnabled: true
			focusPolicy: Qt.NoFocus
			Accessible.name: main
			// The letters under the digit, as drawn ("ABC"; "+" under 0).
			Accessible.description: letters

			/* A held key gives no click; only a held 0 says so. */
			onClicked: pad.keyPressed(main)
			onPressAndHold: if (main === "0") pad.zeroHeld()

			background: Rectangle {
				radius: width / 2
				color: key.down ? Theme.keypadBgDown
				     : key.hovered ? Theme.keypadBgHover
				     : Theme.keypadBg
			}
			contentItem: Item {
				Column {
					anchors.centerIn: parent
					Text {
						anchors.horizontalCenter: parent.horizontalCenter
						text: key.main
						textFormat: Text.PlainText
						font.pixelSize: 24
						color: Theme.keypadText
					}
					Text {
						anchors.horizontalCenter: parent.horizontalCenter
						visible: text !== ""
						text: key.letters
						textFormat: Text.PlainText
						font.pixelSize: Theme.fontTiny
						font.letterSpacing: 1.5
						color: Theme.keypadSubtext
					}
				}
			}
		}
	}
}
