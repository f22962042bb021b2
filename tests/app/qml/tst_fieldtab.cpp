// The program's fields of several lines let Tab go: Tab moves the focus to
// the control after the field and Shift+Tab back, and neither writes a
// tab into the text.
#include "core_double.h"
#include "screen_test.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

// Runs one scenario over a table of screens: each data row gives the QML of a host, how to open
// it, the object name of its field and that of the control expected next. The test builds the host
// in a window, opens it, types into the field, then sends Tab and both forms of Shift+Tab and
// checks the focus and the text.
class TestFieldTab : public ScreenTest
{
	Q_OBJECT

private slots:
	void tabLeavesTheField_data();
	void tabLeavesTheField();
};

void TestFieldTab::tabLeavesTheField_data()
{
	QTest::addColumn<QByteArray>("host");
	QTest::addColumn<QByteArray>("opening");
	QTest::addColumn<QString>("field");
	QTest::addColumn<QString>("next");

	QTest::newRow("after-call note")
		<< QByteArray("AfterCallPanel { objectName: 'host'; width: 380; height: parent.height }")
		<< QByteArray("show") << "note" << "close";
	QTest::newRow("contact's note")
		<< QByteArray("ContactEditor { objectName: 'host' }") << QByteArray("openFor") << "note"
		<< "favorite";
	// The empty opening means that nothing is invoked: the field has to show as soon as the page
	// does.
	QTest::newRow("problem description")
		<< QByteArray("DiagnosticsPage { objectName: 'host'; anchors.fill: parent }") << QByteArray()
		<< "note" << "reportButton";
	QTest::newRow("message")
		<< QByteArray("MessageComposer { objectName: 'host'; width: parent.width }") << QByteArray("openChat")
		<< "input" << "sendButton";
	QTest::newRow("suggestion's details")
		<< QByteArray("SuggestionsDialog { objectName: 'host' }") << QByteArray("openNow")
		<< "bodyField" << "sendButton";
}

void TestFieldTab::tabLeavesTheField()
{
	QFETCH(QByteArray, host);
	QFETCH(QByteArray, opening);
	QFETCH(QString, field);
	QFETCH(QString, next);
	deliver("core.ready");
	QVERIFY(show("Window { width: 700; height: 900\n " + host + " }"));
	QObject *hosted = root_->findChild<QObject *>("host");
	QVERIFY(hosted);
	const QVariantMap row{{"number", "5145550123"}, {"dir", "out"}, {"duration", 0}};
	// "openChat" goes through the core, not the host; the empty map given to "openFor" carries no
	// note, so the text compared at the end is only what was typed.
	if (opening == "show")
		QVERIFY(QMetaObject::invokeMethod(hosted, opening, Q_ARG(QVariant, row)));
	else if (opening == "openFor")
		QVERIFY(QMetaObject::invokeMethod(hosted, opening, Q_ARG(QVariant, QVariantMap())));
	else if (opening == "openChat")
		core_->openChat(QStringLiteral("sms:1/15145550199"));
	else if (!opening.isEmpty())
		QVERIFY(QMetaObject::invokeMethod(hosted, opening));
	QQuickItem *area = nullptr;
	// Looked up anew at each try, as the field may show only some time after the opening.
	QTRY_VERIFY((area = item(field)) && area->isVisible());
	/* The button after the suggestion's details wants a title. */
	if (QQuickItem *title = item("titleField"))
		title->setProperty("text", "Dark theme");
	QVERIFY(QQuickTest::qWaitForPolish(window_));

	area->forceActiveFocus(Qt::TabFocusReason);
	type("Plumber");
	QTest::keyClick(window_, Qt::Key_Tab);
	QCOMPARE(window_->activeFocusItem(), item(next));
	QTest::keyClick(window_, Qt::Key_Tab, Qt::ShiftModifier);
	QCOMPARE(window_->activeFocusItem(), area);
	// Qt usually reports a real Shift+Tab as Key_Backtab, so this form is tried besides Key_Tab
	// with Shift.
	QTest::keyClick(window_, Qt::Key_Backtab, Qt::ShiftModifier);
	// The control before the field differs by host, so only the leaving is checked.
	QVERIFY(window_->activeFocusItem() != area);
	QCOMPARE(area->property("text").toString(), QString("Plumber"));
}

QTEST_MAIN(TestFieldTab)
#include "tst_fieldtab.moc"
