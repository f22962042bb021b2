// The manual set-up form as a screen reader gets it, through Qt's
// accessibility interface: each of its fields, the transport's choice
// included, named by the label beside it, and the labels read (Qt names
// no password field).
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
	QVERIFY(show("Window { width: 600; height: 420\n"
		     "  ManualForm { anchors.fill: parent } }"));
	screenReaderStarts();
	QStringList fields;
	for (QAccessibleInterface *o : shownOfRole(window_, QAccessible::EditableText))
		fields << (o->state().passwordEdit ? QStringLiteral("<password>") : o->text(QAccessible::Name));
	QCOMPARE(fields, (QStringList{"User", "Domain", "Authentication ID", "<password>", "Proxy", "Display name"}));
	QAccessibleInterface *transport = shownObject(window_, QAccessible::ComboBox, "Transport");
	QVERIFY2(transport, qPrintable(readOut(window_)));
	/* Qt names no password field: its label, read just before it, says
	 * what it is. */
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
