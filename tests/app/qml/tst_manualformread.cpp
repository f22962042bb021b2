// The manual set-up form as a screen reader gets it, through Qt's
// accessibility interface: each of its fields, the transport's choice
// included, named by the label beside it, the password's too, and the
// labels read.
#include "reader_tree.h"
#include "screen_test.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

class TestManualFormRead : public ScreenTest
{
	Q_OBJECT

private slots:
	void fieldsAreNamedByTheirLabels();
};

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
	QAccessibleInterface *transport = shownObject(window_, QAccessible::ComboBox, "Transport");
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

QTEST_MAIN(TestManualFormRead)
#include "tst_manualformread.moc"
