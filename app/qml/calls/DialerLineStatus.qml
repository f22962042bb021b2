// The lines' state where the user dials: a dot in the colour of the
// registration and the status text; with several working lines, the
// chooser of the line this call goes out on in place of the text.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

RowLayout {
	id: row

	/* Core.lines as the dialer read it, and the line the call goes out on. */
	property var lines: []
	property string callLine: ""
	readonly property bool choosing: lines.length > 1 && Core.lineOk
	readonly property alias linePick: linePick

	signal lineChosen(string account)

	function indexOfLine(account) {
		for (let i = 0; i < lines.length; ++i)
			if (lines[i].account === account)
				return i
		return -1
	}

	spacing: Theme.spacingSmall

	Rectangle {
		objectName: "statusDot"
		implicitWidth: 8
		implicitHeight: 8
		radius: Theme.radiusSmall
		color: Core.lineOk ? Theme.success
		     : Core.registration === "failed" ? Theme.danger
		     : Theme.warning
	}
	ReadText {
		id: statusText
		objectName: "statusText"
		visible: !row.choosing
		Layout.fillWidth: true
		Layout.maximumWidth: implicitWidth
		text: (Core.language, Core.lineStatus)
		textFormat: Text.PlainText
		elide: Text.ElideRight
		font.pixelSize: Theme.fontBody
		color: Core.lineOk ? Theme.textSecondary : Theme.text

		HoverHandler { id: statusHover }
		ToolTip.visible: statusText.truncated && statusHover.hovered
		ToolTip.text: statusText.text
	}
	ReadText {
		objectName: "callFrom"
		visible: row.choosing
		text: qsTr("Call from")
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontBody
		color: Theme.textSecondary
	}
	ChoiceBox {
		id: linePick
		objectName: "linePick"
		visible: row.choosing
		// Narrower where the calls column leaves the page less room.
		Layout.fillWidth: true
		Layout.minimumWidth: 120
		Layout.maximumWidth: 220
		Layout.preferredHeight: Theme.compactControlHeight
		focusPolicy: Qt.TabFocus
		model: row.lines
		textRole: "label"
		valueRole: "account"
		currentIndex: row.indexOfLine(row.callLine)
		label: qsTr("Line for this call")
		onActivated: (index) => row.lineChosen(row.lines[index].account)
	}
}
