// The manual set-up form as a screen reader gets it, through Qt's
// accessibility interface: each of its fields, the transport's choice
// included, named by the label beside it, the password's too, and the
// labels read; and the password, typed, never read as it was typed: the
// field gives only its masked echo.
#include "maskedpasswordfield.h"
#include "reader_tree.h"
#include "screen_test.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

class TestManualFormRead : public ScreenTest
{
	Q_OBJECT

private slots:
	void initTestCase();
	void fieldsAreNamedByTheirLabels();
	void typedPasswordReadsOnlyMasked();
};

void TestManualFormRead::initTestCase()
{
	/* As the program does when it starts. */
	installMaskedPasswordFields();
}

void TestManualFormRead::fieldsAreNamedByTheirLabels()
{
	/* The reader is there first, as it is for the person who needs it:
	 * Qt clears the name of a password field that a reader comes to
	 * later. */
	screenReaderStarts();
	QVERIFY(show("Window { width: 600; height: 420\n"
		     "  ManualForm { anchors.fill: parent } }"));
	QStringList fields;
	for (QAccessibleInterface *o : shownOfRole(window_, QAccessible::EditableText))
		fields << o->text(QAccessible::Name) + (o->state().passwordEdit ? QStringLiteral(" (hidden)") : QString());
	QCOMPARE(fields, (QStringList{"User", "Domain", "Authentication ID", "Password (hidden)", "Proxy", "Display name"}));
	QAccessibleInterface *transport = shownObject(window_, QAccessible::ComboBox, "Transport, tcp");
	QVERIFY2(transport, qPrintable(readOut(window_)));
	/* Its label reads just before it. */
	const QList<QAccessibleInterface *> shown = shownObjects(window_);
	qsizetype password = -1;
	for (qsizetype i = 0; i < shown.size(); ++i)
		if (shown.at(i)->state().passwordEdit)
			password = i;
	QVERIFY(password > 0);
	QCOMPARE(roleName(shown.at(password - 1)->role()), QStringLiteral("StaticText"));
	QCOMPARE(shown.at(password - 1)->text(QAccessible::Name), QStringLiteral("Password"));
}

void TestManualFormRead::typedPasswordReadsOnlyMasked()
{
	screenReaderStarts();
	QVERIFY(show("Window { width: 600; height: 420\n"
		     "  ManualForm { anchors.fill: parent } }"));
	QQuickItem *field = item("mPass");
	QVERIFY(field);
	/* The keys reach the field as a reader moves the focus there. */
	item("mUser")->forceActiveFocus();
	QAccessibleInterface *read = QAccessible::queryAccessibleInterface(field);
	QVERIFY(read && read->actionInterface());
	read->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
	QTRY_VERIFY(field->hasActiveFocus());
	const QString typed = QStringLiteral("hunter2");
	for (const QChar key : typed)
		QTest::keyClick(window_, key.toLatin1());
	QTRY_COMPARE(field->property("text").toString(), typed);

	read = QAccessible::queryAccessibleInterface(field);
	QVERIFY(read);
	QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Password"));
	QCOMPARE(read->role(), QAccessible::EditableText);
	QVERIFY(read->state().passwordEdit);
	QVERIFY(read->state().focused);
	QAccessibleTextInterface *text = read->textInterface();
	QVERIFY(text);
	QCOMPARE(text->characterCount(), typed.size());
	QCOMPARE(text->cursorPosition(), typed.size());
	int start = 0;
	int end = 0;
	/* Every text that a reader can ask the field for: the masked echo
	 * only, or nothing. */
	const QString mask = field->property("passwordCharacter").toString();
	const QList<std::pair<const char *, QString>> reads{
		{"value", read->text(QAccessible::Value)},
		{"description", read->text(QAccessible::Description)},
		{"help", read->text(QAccessible::Help)},
		{"whole text", text->text(0, text->characterCount())},
		{"a part", text->text(2, 5)},
		{"the word at the start",
		 text->textAtOffset(0, QAccessible::WordBoundary, &start, &end)},
		{"the line", text->textAtOffset(0, QAccessible::LineBoundary, &start, &end)},
		{"before the end", text->textBeforeOffset(typed.size(), QAccessible::CharBoundary, &start, &end)},
	};
	for (const auto &[what, got] : reads) {
		QString left = got;
		left.remove(mask);
		QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1: \"%2\"").arg(what, got)));
	}
	QCOMPARE(text->text(0, typed.size()), QString(typed.size(), mask.front()));
}

QTEST_MAIN(TestManualFormRead)
#include "tst_manualformread.moc"
