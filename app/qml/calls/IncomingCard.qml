// The card of a ringing call: who calls, the number and where it was
// assigned, the keys that answer and decline, and the two buttons. It
// knows nothing of calls: its owner fills the texts and acts on the
// signals.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: card

	property string display: ""
	property string number: ""
	property string place: ""
	property string keysText: ""
	// The line that rings, where there is more than one; empty hides it.
	property string lineText: ""

	signal answer()
	signal decline()

	// The two buttons, for the host's probe report.
	readonly property Item answerControl: answerButton
	readonly property Item declineControl: declineButton

	// The number (unless the name line already shows it) and the place.
	readonly property string numberPlace: Theme.joined([display !== number ? number : "", place])

	// Summed here rather than read from the layout, which updates only at
	// its next polish: the host sizes and stacks the windows right after
	// filling the texts.
	implicitHeight: 32 + Math.max(14, headerText.implicitHeight) + nameLine.implicitHeight
		+ Math.max(declineButton.implicitHeight, answerButton.implicitHeight)
		+ (numberPlace !== "" ? numberLine.implicitHeight + column.spacing : 0)
		+ (keysText !== "" ? keysLine.implicitHeight + column.spacing : 0)
		+ 2 * column.spacing
	radius: 14
	color: Theme.overlayBg
	border.color: Theme.accent

	ColumnLayout {
		id: column
		anchors.fill: parent
		anchors.margins: Theme.spacingWide
		spacing: Theme.spacingRow

		RowLayout {
			Layout.fillWidth: true
			spacing: Theme.spacingSmall
			Icon {
				name: "phone"
				size: 14
				color: Theme.overlayTextSecondary
			}
			Text {
				id: headerText
				text: qsTr("Incoming call")
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontBody
				color: Theme.overlayText
				Accessible.role: Accessible.StaticText
				Accessible.name: text
			}
			Text {
				objectName: "lineLine"
				Layout.fillWidth: true
				visible: card.lineText !== ""
				text: "·  " + card.lineText
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontBody
				color: Theme.overlayTextSecondary
				elide: Text.ElideRight
				Accessible.role: Accessible.StaticText
				Accessible.name: Theme.unmarked(card.lineText)
			}
		}
		// The name wraps onto a second line rather than lose its end; it
		// takes the column's width at once (not at the layout's next
		// polish), so that its height is in the card's sum.
		Item {
			Layout.fillWidth: true
			implicitHeight: nameLine.implicitHeight

			Text {
				id: nameLine
				objectName: "nameLine"
				width: column.width
				text: card.display
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontDisplay
				font.bold: true
				color: Theme.overlayText
				wrapMode: Text.Wrap
				maximumLineCount: 2
				elide: Text.ElideRight
				Accessible.role: Accessible.Heading
				Accessible.name: Theme.unmarked(text)
			}
		}
		Text {
			id: numberLine
			objectName: "numberLine"
			Layout.fillWidth: true
			visible: text !== ""
			text: card.numberPlace
			textFormat: Text.PlainText
			color: Theme.overlayTextSecondary
			elide: Text.ElideRight
			Accessible.role: Accessible.StaticText
			Accessible.name: Theme.unmarked(text)
		}
		Text {
			id: keysLine
			objectName: "keysLine"
			Layout.fillWidth: true
			visible: text !== ""
			text: card.keysText
			textFormat: Text.PlainText
			font.pixelSize: Theme.fontCaption
			color: Theme.overlayTextSecondary
			elide: Text.ElideRight
			Accessible.role: Accessible.StaticText
			Accessible.name: text
		}
		RowLayout {
			Layout.alignment: Qt.AlignRight
			spacing: Theme.spacingRow
			TextButton {
				id: declineButton
				objectName: "declineButton"
				text: qsTr("Decline")
				focusPolicy: Qt.NoFocus
				palette.button: Theme.dangerFill
				palette.buttonText: Theme.textOnFill
				onClicked: card.decline()
			}
			TextButton {
				id: answerButton
				objectName: "answerButton"
				text: qsTr("Answer")
				focusPolicy: Qt.NoFocus
				palette.button: Theme.successFill
				palette.buttonText: Theme.textOnFill
				onClicked: card.answer()
			}
		}
	}
}
