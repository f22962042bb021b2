// Creates a contact of the user's address book or edits one as a whole
// record: what the form does not show goes back as it came, so that what
// other devices wrote survives. Each screen that offers it holds its own
// instance; only the one that is open and saving takes Core's answer.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

PageDialog {
	id: dialog

	property var contact: ({})
	property var phones: []
	property var emails: []
	property bool saving: false
	property string error: ""
	// Bumped on every keystroke in a number or address, which the rows
	// write into the working lists in place.
	property int revision: 0
	readonly property var phoneTypes: [
		{ value: "work", label: qsTr("Work") },
		{ value: "mobile", label: qsTr("Mobile") },
		{ value: "home", label: qsTr("Home") },
		{ value: "fax", label: qsTr("Fax") },
		{ value: "other", label: qsTr("Other") }
	]
	readonly property var emailTypes: [
		{ value: "work", label: qsTr("Work") },
		{ value: "home", label: qsTr("Home") },
		{ value: "other", label: qsTr("Other") }
	]
	// The form as it stands, and as it was opened: Escape asks before it
	// drops what changed.
	readonly property string typed: {
		revision
		return JSON.stringify([firstName.text, lastName.text, company.text, jobTitle.text, note.text,
				       favorite.checked, phones, emails])
	}
	property string typedAtOpen: ""
	readonly property bool empty: {
		revision
		if (firstName.text.trim() !== "" || lastName.text.trim() !== ""
				|| company.text.trim() !== "")
			return false
		for (const p of phones)
			if (String(p.number || "").trim() !== "")
				return false
		for (const e of emails)
			if (String(e.address || "").trim() !== "")
				return false
		return true
	}

	function text(record, field) {
		const v = record[field]
		return v === undefined || v === null ? "" : String(v)
	}
	function copy(list) {
		return (list || []).map((entry) => Object.assign({}, entry))
	}
	function openFor(c) {
		contact = c || {}
		firstName.text = text(contact, "first_name")
		lastName.text = text(contact, "last_name")
		company.text = text(contact, "company")
		jobTitle.text = text(contact, "title")
		note.text = text(contact, "note")
		favorite.checked = contact.favorite === true
		const numbers = copy(contact.phones)
		phones = numbers.length > 0 ? numbers : [{ type: "mobile", number: "" }]
		emails = copy(contact.emails)
		error = ""
		saving = false
		typedAtOpen = typed
		open()
		firstName.forceActiveFocus()
	}
	function save() {
		if (empty || saving)
			return
		const record = Object.assign({}, contact)
		delete record.name
		const first = firstName.text.trim()
		const last = lastName.text.trim()
		if (first !== text(contact, "first_name") || last !== text(contact, "last_name"))
			record.display_name = null
		record.first_name = first
		record.last_name = last
		record.company = company.text.trim()
		record.title = jobTitle.text.trim()
		record.note = note.text.trim()
		record.favorite = favorite.checked
		record.phones = phones.filter((p) => String(p.number || "").trim() !== "")
			.map((p) => Object.assign({}, p, { number: String(p.number).trim() }))
		record.emails = emails.filter((e) => String(e.address || "").trim() !== "")
			.map((e) => Object.assign({}, e, { address: String(e.address).trim() }))
		saving = true
		Core.saveContact(record)
	}
	function failureText(code) {
		if (code === "invalid")
			return qsTr("Enter a name, a company, a number or an email.")
		if (code === "read_only")
			return qsTr("This contact belongs to a shared address book.")
		if (code === "too_large")
			return qsTr("This computer keeps no more contacts: this one couldn't be saved.")
		return qsTr("The contact couldn't be saved (%1).").arg(code)
	}
	function probeRows() {
		// The number rows in their order, the Repeater that makes them
		// aside.
		const rows = []
		for (let i = 0; i < phoneRows.children.length; ++i) {
			const row = phoneRows.children[i]
			if (row instanceof ContactEditorRow)
				rows.push({ type: Probe.centreOf(row.typeBox), number: Probe.centreOf(row.textField),
					    remove: Probe.centreOf(row.removeButton) })
		}
		return rows
	}

	objectName: "contactEditor"
	preferredWidth: 560
	height: Math.min(implicitHeight, parent ? parent.height - 2 * Theme.spacingPage : 640)
	padding: Theme.spacingPage
	// A press outside does not throw the form away, nor does Escape what
	// was typed without asking.
	closePolicy: typed === typedAtOpen ? Popup.CloseOnEscape : Popup.NoAutoClose
	title: text(contact, "id") !== "" ? qsTr("Edit contact") : qsTr("New contact")

	Shortcut {
		sequence: "Escape"
		enabled: dialog.visible && dialog.typed !== dialog.typedAtOpen
		onActivated: discardQuestion.open()
	}
	ContactDiscardQuestion {
		id: discardQuestion
		onAccepted: dialog.close()
	}

	Connections {
		target: Core
		function onContactSaved(ok, code) {
			if (!dialog.visible || !dialog.saving)
				return
			dialog.saving = false
			if (ok)
				dialog.close()
			else
				dialog.error = dialog.failureText(code)
		}
	}

	ProbeTimer {
		tag: "contact-editor"
		active: dialog.visible
		report: () => ({
			id: dialog.text(dialog.contact, "id"),
			empty: dialog.empty,
			error: dialog.error,
			first: firstName.text,
			last: lastName.text,
			emails: dialog.emails.length,
			labelColor: String(firstLabel.color),
			background: String(dialog.background.color),
			firstName: Probe.centreOf(firstName),
			lastName: Probe.centreOf(lastName),
			company: Probe.centreOf(company),
			addNumber: Probe.centreOf(addNumber),
			addEmail: Probe.centreOf(addEmail),
			favorite: Probe.centreOf(favorite),
			save: Probe.centreOf(saveButton),
			phones: dialog.probeRows()
		})
	}

	Flickable {
		anchors.fill: parent
		id: form
		implicitHeight: column.implicitHeight
		contentHeight: column.implicitHeight
		clip: true
		boundsBehavior: Flickable.StopAtBounds

		WheelScroll {
			flickable: form
		}
		FocusInView {
			flickable: form
		}

		ColumnLayout {
			id: column
			width: form.width
			spacing: Theme.spacingRow

			GridLayout {
				Layout.fillWidth: true
				columns: 2
				columnSpacing: Theme.spacingLoose
				rowSpacing: Theme.spacingTight

				FieldLabel { id: firstLabel; text: qsTr("First name") }
				FieldLabel { id: lastLabel; text: qsTr("Last name") }
				TextField {
					id: firstName
					objectName: "firstName"
					Layout.fillWidth: true
					Accessible.name: firstLabel.text
					onAccepted: dialog.save()
				}
				TextField {
					id: lastName
					objectName: "lastName"
					Layout.fillWidth: true
					Accessible.name: lastLabel.text
					onAccepted: dialog.save()
				}
				FieldLabel { id: companyLabel; text: qsTr("Company"); Layout.topMargin: Theme.spacingSmall }
				FieldLabel { id: titleLabel; text: qsTr("Title"); Layout.topMargin: Theme.spacingSmall }
				TextField {
					id: company
					objectName: "company"
					Layout.fillWidth: true
					Accessible.name: companyLabel.text
					onAccepted: dialog.save()
				}
				TextField {
					id: jobTitle
					objectName: "jobTitle"
					Layout.fillWidth: true
					Accessible.name: titleLabel.text
					onAccepted: dialog.save()
				}
			}

			FieldLabel { text: qsTr("Numbers"); Layout.topMargin: Theme.spacingSmall }
			ModelRows {
				id: phoneRows
				model: dialog.phones
				spacing: column.spacing

				ContactEditorRow {
					list: dialog.phones
					types: dialog.phoneTypes
					field: "number"
					typeName: qsTr("Number type")
					fieldName: qsTr("Number")
					removeName: qsTr("Remove this number")
					hints: Qt.ImhDialableCharactersOnly
					onEdited: dialog.revision++
					onAccepted: dialog.save()
					onRemoved: (at) => dialog.phones = dialog.phones.filter((p, i) => i !== at)
				}
			}
			TextButton {
				id: addNumber
				objectName: "addNumber"
				flat: true
				text: qsTr("Add a number")
				icon.source: Theme.icons + "plus.svg"
				onClicked: dialog.phones = dialog.phones.concat([{ type: "mobile", number: "" }])
			}

			FieldLabel { text: qsTr("Emails"); Layout.topMargin: Theme.spacingSmall }
			ModelRows {
				model: dialog.emails
				spacing: column.spacing

				ContactEditorRow {
					list: dialog.emails
					types: dialog.emailTypes
					field: "address"
					typeName: qsTr("Email type")
					fieldName: qsTr("Email")
					removeName: qsTr("Remove this email")
					hints: Qt.ImhEmailCharactersOnly
					onEdited: dialog.revision++
					onAccepted: dialog.save()
					onRemoved: (at) => dialog.emails = dialog.emails.filter((e, i) => i !== at)
				}
			}
			TextButton {
				id: addEmail
				objectName: "addEmail"
				flat: true
				text: qsTr("Add an email")
				icon.source: Theme.icons + "plus.svg"
				onClicked: dialog.emails = dialog.emails.concat([{ type: "work", address: "" }])
			}

			FieldLabel { id: noteLabel; text: qsTr("Note"); Layout.topMargin: Theme.spacingSmall }
			MultiLineField {
				id: note
				objectName: "note"
				Layout.fillWidth: true
				Layout.minimumHeight: 60
				wrapMode: TextEdit.Wrap
				Accessible.name: noteLabel.text
			}

			ToggleSwitch {
				id: favorite
				objectName: "favorite"
				text: qsTr("Favorite")
			}

			Text {
				objectName: "error"
				Layout.fillWidth: true
				visible: dialog.error !== ""
				text: dialog.error
				textFormat: Text.PlainText
				wrapMode: Text.Wrap
				font.pixelSize: Theme.fontBody
				color: Theme.danger
			}
		}
	}

	footer: Item {
		implicitHeight: buttons.implicitHeight + Theme.spacingPage

		RowLayout {
			id: buttons
			anchors.left: parent.left
			anchors.right: parent.right
			anchors.bottom: parent.bottom
			anchors.leftMargin: Theme.spacingPage
			anchors.rightMargin: Theme.spacingPage
			anchors.bottomMargin: Theme.spacingPage
			spacing: Theme.spacingNormal

			Item { Layout.fillWidth: true }
			TextButton {
				objectName: "cancel"
				flat: true
				text: qsTr("Cancel")
				onClicked: dialog.close()
			}
			PrimaryButton {
				id: saveButton
				objectName: "save"
				text: dialog.saving ? qsTr("Saving…") : qsTr("Save")
				enabled: !dialog.empty && !dialog.saving
				onClicked: dialog.save()
			}
		}
	}
}
