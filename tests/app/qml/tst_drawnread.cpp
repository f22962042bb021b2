// What a control draws as its value, as a screen reader gets it through
// Qt's accessibility interface: the answer and decline key buttons named
// by what they set and read with the keys they draw ("None" once turned
// off, the call to press them while recording); the keypad's suggestions
// named by whom they match (a number no one names: by the number) and
// read with the number in the form they draw, as the lists' rows are.
#include "core_double.h"
#include "reader_tree.h"
#include "screen_test.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

class TestDrawnRead : public ScreenTest
{
	Q_OBJECT

private slots:
	void keyButtonsReadTheKeys_data();
	void keyButtonsReadTheKeys();
	void suggestionsReadWhoAndTheNumber();
};

void TestDrawnRead::keyButtonsReadTheKeys_data()
{
	QTest::addColumn<QJsonValue>("stored");
	QTest::addColumn<bool>("recording");
	QTest::addColumn<QString>("reads");

	QTest::newRow("nothing stored") << QJsonValue() << false << "Ctrl+Alt+A";
	QTest::newRow("stored") << QJsonValue("Ctrl+Shift+F5") << false << "Ctrl+Shift+F5";
	QTest::newRow("turned off") << QJsonValue("") << false << "None";
	QTest::newRow("recording") << QJsonValue() << true << "Press the keys…";
}

void TestDrawnRead::keyButtonsReadTheKeys()
{
	QFETCH(QJsonValue, stored);
	QFETCH(bool, recording);
	QFETCH(QString, reads);

	if (!stored.isNull())
		coreSettings({{"ui.answer_shortcut", stored}});
	QVERIFY(show("Window { width: 600; height: 120\n"
		     "  ShortcutField { objectName: 'field'; width: parent.width; key: 'ui.answer_shortcut';"
		     "    fallback: 'Ctrl+Alt+A'; label: 'Answer key' } }"));
	QQuickItem *button = item("keysButton");
	QTRY_COMPARE(button->property("text").toString(), recording ? QStringLiteral("Ctrl+Alt+A") : reads);
	if (recording)
		click(button);
	QCOMPARE(button->property("text").toString(), reads);
	screenReaderStarts();

	QAccessibleInterface *read = shownObject(window_, QAccessible::Button, "Answer key");
	QVERIFY2(read, qPrintable(readOut(window_)));
	QCOMPARE(read->text(QAccessible::Description), reads);
}

void TestDrawnRead::suggestionsReadWhoAndTheNumber()
{
	QVERIFY(show("Window { width: 400; height: 200\n"
		     "  DialerMatches { objectName: 'matches'; width: parent.width;"
		     "    suggestions: [{ name: 'Bob Tremblay', number: '+15145550102' },"
		     "                  { name: 'Bob Roy', number: '102' }, { name: '', number: '5145550199' }] } }"));
	screenReaderStarts();

	const QList<QAccessibleInterface *> rows = shownOfRole(window_, QAccessible::ListItem);
	QStringList read;
	for (QAccessibleInterface *row : rows)
		read << row->text(QAccessible::Name) + " | " + row->text(QAccessible::Description);
	QCOMPARE(read, (QStringList{"Bob Tremblay | (514) 555-0102", "Bob Roy | 102", "(514) 555-0199 | "}));
}

QTEST_MAIN(TestDrawnRead)
#include "tst_drawnread.moc"
