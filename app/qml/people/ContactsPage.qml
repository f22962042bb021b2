// Page 1: people. The user's own contacts (which can be starred, edited
// and deleted here), the contacts of shared address books and the company
// directory in one list, favourites first, with a search as you type, the
// reminder of numbers worth saving, and a call button on every row. A
// contact is deleted once the user says so.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageScaffold {
	id: page

	property string filter: ""

	signal messageRequested(string number)
	// contactId: the row's, for a contact without a number.
	signal personRequested(string number, string contactId)

	function createFor(number) {
		toSave.close()
		const { name } = Core.person(number)
		editor.openFor(Core.newContact(number, name || ""))
	}
	function firstEdit() {
		for (let i = 0; i < list.count; ++i) {
			const row = list.itemAtIndex(i) as ContactRow
			if (row && row.visible && row.editButton.visible)
				return Probe.centreOf(row.editButton)
		}
		return null
	}
	// The name column of the first row shown.
	function firstWho() {
		const row = list.itemAtIndex(0) as ContactRow
		return row ? Probe.centreOf(row.whoArea) : null
	}

	title: qsTr("Contacts")
	actions: TextButton {
		id: newButton
		objectName: "newContact"
		text: qsTr("New contact")
		icon.source: Theme.icons + "plus.svg"
		palette.button: Theme.buttonBg
		palette.buttonText: Theme.buttonText
		onClicked: editor.openFor({})
	}
	emptyArea: list
	emptyStates: [
		PageEmpty {
			line.objectName: "noContacts"
			visible: Core.contacts.count === 0
			text: qsTr("No contacts")
		},
		// A search that matches nobody says so, with the way back to the list.
		PageEmpty {
			line.objectName: "noMatch"
			action.objectName: "clearSearch"
			visible: page.filter !== "" && list.count === 0 && Core.contacts.count > 0
			text: qsTr("No contact matches “%1”").arg(page.filter.trim())
			actionText: qsTr("Clear the search")
			onActionClicked: {
				search.clear()
				search.forceActiveFocus()
			}
		}
	]

	// The rows that match the search; the others take no room.
	onFilterChanged: ContactsShown.filter = filter
	Component.onCompleted: ContactsShown.filter = filter

	ProbeTimer {
		tag: "contacts-page"
		active: page.visible && !editor.visible
		report: () => ({
			rows: Core.contacts.count,
			newContact: Probe.centreOf(newButton),
			firstEdit: page.firstEdit(),
			toSave: toSaveCard.visible ? toSaveCard.count : 0,
			toSaveList: Core.memoToSave(),
			toSaveCard: Probe.centreOf(toSaveCard),
			search: Probe.centreOf(search),
			shown: list.count,
			firstWho: page.firstWho()
		})
	}

	TextField {
		id: search
		objectName: "search"
		Layout.fillWidth: true
		placeholderText: qsTr("Search a name or number")
		color: Theme.inputText
		placeholderTextColor: Theme.inputPlaceholder
		background: Rectangle {
			implicitHeight: Theme.controlHeight
			radius: Theme.radiusChip
			color: Theme.inputBg
			border.color: search.activeFocus ? Theme.inputBorderFocus : Theme.inputBorder
		}
		onTextChanged: page.filter = text
		Accessible.name: placeholderText
	}

	PlainButton {
		id: toSaveCard
		objectName: "toSaveCard"

		readonly property int count: toSave.numbers.length

		Layout.fillWidth: true
		Layout.preferredHeight: Theme.largeControlHeight
		visible: page.filter === "" && count > 0
		text: qsTr("%n number(s) to save", "", toSaveCard.count)
		hoverEnabled: true
		onClicked: toSave.open()

		background: Rectangle {
			radius: Theme.radius
			color: toSaveCard.hovered ? Theme.surfaceHover : Theme.accentSoft

			FocusRing {
				shown: toSaveCard.visualFocus
				itemRadius: Theme.radius
			}
		}
		contentItem: RowLayout {
			spacing: Theme.spacingRow

			Item { implicitWidth: Theme.spacingHair }
			Icon {
				name: "plus"
				size: Theme.iconMedium
				color: Theme.accentSoftText
			}
			Text {
				Layout.fillWidth: true
				text: toSaveCard.text
				textFormat: Text.PlainText
				font.bold: true
				color: Theme.accentSoftText
				elide: Text.ElideRight
			}
		}
	}

	ReadText {
		objectName: "directoryLine"
		visible: Core.directoryName !== ""
		text: qsTr("Includes the directory: %1").arg(Core.directoryName)
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontSmall
		color: Theme.textSecondary
	}

	// Tab stops here; Enter or Space opens the card of the row chosen,
	// from which the person is called.
	RowList {
		id: list
		objectName: "contactList"
		Layout.fillWidth: true
		Layout.fillHeight: true
		clip: true
		model: ContactsShown
		// Rows are made as they scroll in, not ahead, so that a step of a
		// scroll binds only the rows it shows; a row scrolled out is kept
		// for the next one scrolled in.
		cacheBuffer: 0
		reuseItems: true
		boundsBehavior: Flickable.StopAtBounds

		onActivated: (row) => page.personRequested(row.number, row.contactId)

		WheelScroll {
			flickable: list
		}

		delegate: ContactRow {
			id: contactRow
			width: ListView.view.width
			onPersonRequested: (number) => page.personRequested(number, contactRow.contactId)
			onMessageRequested: (number) => page.messageRequested(number)
			onEditRequested: (contact) => editor.openFor(contact)
			onDeleteRequested: (contactId, name) => deleteQuestion.openFor(contactId, name)
		}

		Accessible.name: page.title
	}

	// Under the list, so that nothing moves when it shows.
	Text {
		objectName: "contactsFault"
		Layout.fillWidth: true
		visible: text !== ""
		text: Core.contactsFault
		textFormat: Text.PlainText
		wrapMode: Text.Wrap
		font.pixelSize: Theme.fontSmall
		color: Theme.danger
	}

	ContactEditor {
		id: editor
	}
	ContactDeleteQuestion {
		id: deleteQuestion
	}
	ToSaveDialog {
		id: toSave
		onCreateRequested: (number) => page.createFor(number)
	}
}
