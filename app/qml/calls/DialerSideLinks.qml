// The foot of the dialer: the new-voicemail button while there are new
// messages, and the links to call forwarding (while the bridge holds a
// forwarding state) and to the phone's features, side by side where they
// fit the column, else one under the other. Nothing here is wider than
// the column it is given. The forwarding link's place is kept from the
// moment there is a line: its state comes seconds after the start, and
// its coming does not move the features' link under the pointer.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: foot

	readonly property alias voicemailButton: voicemailBanner
	readonly property alias forwardLink: forwardLink
	readonly property alias featuresLink: featuresLink
	readonly property bool forwarding: {
		for (const f of Core.forwards)
			if (f.mode === "internal" || f.mode === "external")
				return true
		return false
	}

	/* The width that its parts may take. */
	property real room: 320
	/* The width its parts take whole: the voicemail button with its
	 * "Listen", the links side by side. */
	readonly property real wholeWidth: Math.max(voicemailBanner.visible ? voicemailBanner.wholeWidth : 0,
						    links.sideBySideWidth)

	signal voicemailClicked()
	signal featuresRequested()
	signal openForward(string account)

	spacing: 18

	component Link: TextButton {
		id: link
		property string iconName
		flat: true
		// As low as a compact control: two of them one under the other
		// still leave the column its room at the page's foot.
		implicitHeight: Theme.compactControlHeight
		focusPolicy: Qt.TabFocus
		// A click leaves the keys in the number field; a screen reader's
		// press brings them here, where they come back once the dialog
		// that the link opens closes.
		function accessiblePressAction() {
			forceActiveFocus(Qt.OtherFocusReason)
			Press.click(link)
		}
		font.pixelSize: Theme.fontBody
		contentItem: Row {
			spacing: Theme.spacingSmall
			Icon {
				anchors.verticalCenter: parent.verticalCenter
				name: link.iconName
				size: Theme.iconSmall
				color: Theme.accent
			}
			Text {
				anchors.verticalCenter: parent.verticalCenter
				text: link.text
				textFormat: Text.PlainText
				font: link.font
				color: Theme.accent
			}
		}
	}

	TextButton {
		id: voicemailBanner
		objectName: "voicemailBanner"
		readonly property string count: qsTr("%n new voicemail(s)", "", Core.voicemailNew)
		readonly property real wholeWidth: leftPadding + rightPadding + Theme.iconMedium
			+ 2 * bannerContent.spacing + countText.implicitWidth + listen.implicitWidth
		// "Listen" gives its place up to the count where both don't fit.
		readonly property bool listenShown: wholeWidth <= foot.room
		Layout.alignment: Qt.AlignHCenter
		Layout.minimumWidth: 0
		Layout.maximumWidth: foot.room
		visible: Core.voicemailNew > 0
		implicitHeight: Theme.controlHeight
		implicitWidth: bannerContent.implicitWidth + leftPadding + rightPadding
		leftPadding: Theme.spacingSection
		rightPadding: Theme.spacingSection
		topPadding: 0
		bottomPadding: 0
		hoverEnabled: true
		focusPolicy: Qt.TabFocus
		ringRadius: Theme.radiusPill
		Accessible.name: count
		onClicked: foot.voicemailClicked()

		background: Rectangle {
			radius: Theme.radiusPill
			color: voicemailBanner.hovered ? Theme.surfaceHover : Theme.accentSoft
		}
		// The content is the button's child rather than its contentItem: its
		// texts' ids, which the banner reads, could not be deferred.
		contentItem: null
		RowLayout {
			id: bannerContent
			anchors.fill: parent
			anchors.leftMargin: voicemailBanner.leftPadding
			anchors.rightMargin: voicemailBanner.rightPadding
			spacing: Theme.spacingNormal
			Icon {
				name: "voicemail"
				size: Theme.iconMedium
				color: Theme.accentSoftText
			}
			Text {
				id: countText
				Layout.fillWidth: true
				Layout.maximumWidth: implicitWidth
				text: voicemailBanner.count
				textFormat: Text.PlainText
				elide: Text.ElideRight
				font.pixelSize: Theme.fontBody
				font.bold: true
				color: Theme.accentSoftText
			}
			Text {
				id: listen
				visible: voicemailBanner.listenShown
				text: qsTr("Listen")
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontBody
				font.underline: true
				color: Theme.accentSoftText
			}
		}
		ToolTip.visible: countText.truncated && hovered
		ToolTip.text: count
	}

	GridLayout {
		id: links
		readonly property real sideBySideWidth: (forwardSlot.visible ? forwardSlot.implicitWidth + columnSpacing : 0)
			+ featuresLink.implicitWidth
		readonly property bool sideBySide: sideBySideWidth <= foot.room
		Layout.alignment: Qt.AlignHCenter
		columns: sideBySide ? 2 : 1
		columnSpacing: 4
		rowSpacing: 0

		Item {
			id: forwardSlot
			Layout.alignment: Qt.AlignHCenter
			visible: Core.lines.length > 0
			implicitWidth: forwardLink.implicitWidth
			implicitHeight: forwardLink.implicitHeight

			Link {
				id: forwardLink
				objectName: "forwardLink"
				anchors.fill: parent
				visible: Core.forwards.length > 0
				iconName: "forward"
				text: foot.forwarding ? qsTr("Forward on") : qsTr("Call forwarding")
				onClicked: foot.openForward("")
			}
		}
		Link {
			id: featuresLink
			objectName: "featuresLink"
			Layout.alignment: Qt.AlignHCenter
			iconName: "keypad"
			text: qsTr("Phone features")
			onClicked: foot.featuresRequested()
		}
	}
}
