// Signing in with the Sulvan account to choose one of the softphones given
// to the person; every step is the bridge's sign-in state.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

ColumnLayout {
	id: root

	objectName: "signinPart"
	spacing: Theme.spacingLoose

	readonly property string state_: Core.signinState
	readonly property bool busy: state_ === "login" || state_ === "loading" || state_ === "enrolling"

	function nameOf(entry) {
		if (entry.display_name)
			return entry.display_name
		const lines = entry.lines || []
		if (lines.length > 0 && lines[0].display_name)
			return lines[0].display_name
		return entry.endpoint_id || ""
	}

	function detailsOf(entry) {
		const parts = [entry.enterprise_id || ""]
		for (const line of (entry.lines || []))
			parts.push(line.username || "")
		return parts.join(" · ")
	}

	function stateText() {
		switch (state_) {
		case "login": return qsTr("Finish signing in in your browser, then come back here.")
		case "loading": return qsTr("Looking for your softphones…")
		case "enrolling": return qsTr("Activating…")
		case "error": return Core.signinError
		}
		if (Core.signinSoftphones.length === 0)
			return qsTr("No softphone is given to %1 yet. Ask your administrator, or use the activation code.").arg(Core.iamEmail)
		return qsTr("Signed in as %1. Choose the softphone to use on this computer:").arg(Core.iamEmail)
	}

	// The centres of the choices for the test probe, in their order.
	function choiceCentres() {
		// The choices in their order, the Repeater that makes them aside.
		const out = []
		for (let i = 0; i < choices.children.length; ++i) {
			const choice = choices.children[i]
			if (!(choice instanceof Repeater))
				out.push(Probe.centreOf(choice))
		}
		return out
	}

	ReadText {
		heading: true
		Layout.fillWidth: true
		text: qsTr("Sign in with Sulvan")
		textFormat: Text.PlainText
		color: Theme.text
		font.pixelSize: Theme.fontHeading
		font.bold: true
		horizontalAlignment: Text.AlignHCenter
	}
	ReadText {
		objectName: "signinText"
		Layout.fillWidth: true
		text: root.stateText()
		textFormat: Text.PlainText
		color: root.state_ === "error" ? Theme.warning : Theme.textSecondary
		wrapMode: Text.Wrap
		horizontalAlignment: Text.AlignHCenter
	}
	// The browser didn't take the sign-in address: the person opens it by
	// hand, and the panel waits for that rather than for the browser.
	LinkFallback {
		Layout.fillWidth: true
		url: root.state_ === "login" ? Core.signinLink : ""
		textColor: Theme.warning
	}
	BusyIndicator {
		objectName: "signinBusy"
		Layout.alignment: Qt.AlignHCenter
		Layout.preferredWidth: 32
		Layout.preferredHeight: Theme.compactControlHeight
		visible: root.busy && !(root.state_ === "login" && Core.signinLink !== "")
		running: visible
	}
	ModelRows {
		id: choices

		model: root.state_ === "list" ? Core.signinSoftphones : []
		spacing: root.spacing

		delegate: Rectangle {
			id: choice

			required property var modelData
			required property int index

			objectName: "softphone_" + index
			implicitHeight: 56
			radius: Theme.radius
			border.color: Theme.divider
			color: area.containsMouse ? Theme.surfaceHover : Theme.surfaceSunken
			activeFocusOnTab: true
			Accessible.role: Accessible.Button
			Accessible.name: root.nameOf(choice.modelData)
			Keys.onSpacePressed: Core.signinEnroll(choice.modelData.endpoint_id)
			Keys.onReturnPressed: Core.signinEnroll(choice.modelData.endpoint_id)
			Keys.onEnterPressed: Core.signinEnroll(choice.modelData.endpoint_id)

			Column {
				anchors.verticalCenter: parent.verticalCenter
				anchors.left: parent.left
				anchors.right: parent.right
				anchors.leftMargin: Theme.spacingSection
				anchors.rightMargin: Theme.spacingSection
				spacing: Theme.spacingHair

				Text {
					width: parent.width
					text: Core.isolated(root.nameOf(choice.modelData))
					textFormat: Text.PlainText
					color: Theme.text
					font.bold: true
					elide: Text.ElideRight
				}
				Text {
					width: parent.width
					text: Core.isolated(root.detailsOf(choice.modelData))
					textFormat: Text.PlainText
					color: Theme.textSecondary
					font.pixelSize: Theme.fontSmall
					elide: Text.ElideRight
				}
			}
			MouseArea {
				id: area

				anchors.fill: parent
				hoverEnabled: true
				cursorShape: Qt.PointingHandCursor
				onClicked: Core.signinEnroll(choice.modelData.endpoint_id)
			}
			FocusRing {
				shown: choice.activeFocus
				itemRadius: choice.radius
			}
		}
	}
	TextButton {
		objectName: "signinRetry"
		Layout.alignment: Qt.AlignHCenter
		visible: root.state_ === "error"
		text: qsTr("Try again")
		onClicked: Core.signinStart()
	}
}
