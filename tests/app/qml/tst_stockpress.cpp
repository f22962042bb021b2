// The stock controls of Qt Quick Controls on the screens (buttons, check
// boxes, radio buttons, menu items, list items), pressed through the
// accessibility interface as a screen reader presses them: the press does
// what a click does, on a page, in a dialog, in a menu; a checkable one
// takes its next state and says so; a disabled one does nothing.
#include "accessible_action.h"
#include "core_double.h"
#include "screen_test.h"

#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <functional>

namespace {

/* Presses the item through its accessibility interface; false when it
 * offers no press. */
bool press(QQuickItem *item)
{
	return doAccessibleAction(item, QAccessibleActionInterface::pressAction());
}

bool checked(QQuickItem *item)
{
	return item && item->property("checked").toBool();
}

QJsonObject callLogEntry(const QString &id)
{
	return {{"id", id}, {"number", "5145550100"}, {"dir", "in"},
		{"at", double(QDateTime::currentMSecsSinceEpoch())}, {"outcome", "answered"}};
}

} // namespace

class TestStockPress : public ScreenTest
{
	Q_OBJECT

private slots:
	void pressDoesWhatAClickDoes_data();
	void pressDoesWhatAClickDoes();

private:
	/* The history page with one call of the call list. */
	bool showHistory();
	/* The forwarding dialog of line l1, open, its line forwarded to
	 * extension 200. */
	bool showForwarding();
	QObject *dialog() const { return root_->findChild<QObject *>("dlg"); }
	/* The item of that name is there and shown. */
	bool shown(const char *name) const { return item(name) && item(name)->isVisible(); }
};

bool TestStockPress::showHistory()
{
	if (!showFilled(QStringLiteral("HistoryPage"), 760, 560))
		return false;
	deliver("calllog.changed");
	CoreDouble::answer("calllog.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"enabled", true}, {"older", false}, {"device", "dev-me"},
						 {"entries", QJsonArray{callLogEntry("e1")}}}}});
	return QTest::qWaitFor([this] { return shown("clearHistory"); }, 20000);
}

bool TestStockPress::showForwarding()
{
	addLine("l1");
	deliver("forward.state", {{"account", "l1"}, {"mode", "internal"}, {"to", "200"},
				  {"confirm", false}, {"supported", true}});
	if (!show("Window { width: 800; height: 700\n ForwardDialog { objectName: 'dlg' } }"))
		return false;
	QMetaObject::invokeMethod(dialog(), "openNow", Q_ARG(QVariant, QString("l1")));
	return QTest::qWaitFor([this] { return dialog()->property("opened").toBool(); }, 20000);
}

void TestStockPress::pressDoesWhatAClickDoes_data()
{
	QTest::addColumn<int>("row");
	int row = 0;
	for (const char *name :
	     {"page's Button: Clear asks first", "dialog box's Button: the question's Clear clears",
	      "MenuItem: the row's Delete deletes", "RadioButton: another forwarding is chosen",
	      "RadioButton: the chosen one stays chosen", "CheckBox: ticked, then cleared",
	      "dialog box's Button: Cancel closes", "ItemDelegate: the photo is sent as a link",
	      "checkable AbstractButton: a day is switched on", "disabled AbstractButton: nothing"})
		QTest::newRow(name) << row++;
}

void TestStockPress::pressDoesWhatAClickDoes()
{
	QFETCH(int, row);
	/* In the order of the rows above. */
	const std::function<void()> cases[] = {
		[this] {
			QVERIFY(showHistory());
			QVERIFY(press(item("clearHistory")));
			QTRY_VERIFY(shown("confirmClearOk"));
			QCOMPARE(countOf("calllog.clear"), 0);
		},
		[this] {
			QVERIFY(showHistory());
			QVERIFY(press(item("clearHistory")));
			QTRY_VERIFY(shown("confirmClearOk"));
			QVERIFY(press(item("confirmClearOk")));
			QTRY_COMPARE(countOf("calllog.clear"), 1);
		},
		[this] {
			QVERIFY(showHistory());
			const QJsonArray rows = nextProbe("history").value("rows").toArray();
			QVERIFY(!rows.isEmpty());
			QTest::mouseClick(window_, Qt::RightButton, {}, pointOf(rows.at(0).toObject().value("who")));
			QTRY_VERIFY(shown("deleteItem"));
			QVERIFY(press(item("deleteItem")));
			QCOMPARE(argsOf("calllog.delete"), (QJsonObject{{"entry", "e1"}}));
			QTRY_VERIFY(!shown("deleteItem"));
		},
		[this] {
			QVERIFY(showForwarding());
			QVERIFY(checked(item("optInternal")));
			QVERIFY(press(item("optExternal")));
			QCOMPARE(dialog()->property("mode").toString(), QString("external"));
			QVERIFY(checked(item("optExternal")));
			QVERIFY(!checked(item("optInternal")));
		},
		[this] {
			QVERIFY(showForwarding());
			QVERIFY(press(item("optInternal")));
			QCOMPARE(dialog()->property("mode").toString(), QString("internal"));
			QVERIFY(checked(item("optInternal")));
		},
		[this] {
			QVERIFY(showForwarding());
			QVERIFY(press(item("optExternal")));
			QTRY_VERIFY(shown("confirmKey"));
			QVERIFY(!checked(item("confirmKey")));
			QSignalSpy toggled(item("confirmKey"), SIGNAL(toggled()));
			QVERIFY(press(item("confirmKey")));
			QVERIFY(checked(item("confirmKey")));
			QVERIFY(press(item("confirmKey")));
			QVERIFY(!checked(item("confirmKey")));
			QCOMPARE(toggled.count(), 2);
		},
		[this] {
			QVERIFY(showForwarding());
			QVERIFY(press(item("cancel")));
			QTRY_VERIFY(!dialog()->property("opened").toBool());
			QCOMPARE(countOf("forward.set"), 0);
		},
		[this] {
			QVERIFY(show("Window { width: 800; height: 600\n SendAsDialog { objectName: 'dlg' } }"));
			QSignalSpy chosen(dialog(), SIGNAL(chosen(QString, QVariant)));
			QMetaObject::invokeMethod(dialog(), "openFor", Q_ARG(QVariant, QStringList{"a.jpg"}));
			QTRY_VERIFY(dialog()->property("opened").toBool());
			QVERIFY(press(item("sendAs-link")));
			QCOMPARE(chosen.count(), 1);
			QCOMPARE(chosen.at(0).at(0).toString(), QString("link"));
			QTRY_VERIFY(!dialog()->property("opened").toBool());
		},
		[this] {
			QVERIFY(show("Window { width: 200; height: 100\n"
				     " DayChip { objectName: 'day'; text: 'Mon'; property int toggles: 0\n"
				     "  onToggled: toggles++ } }"));
			QVERIFY(press(item("day")));
			QVERIFY(checked(item("day")));
			QCOMPARE(item("day")->property("toggles").toInt(), 1);
		},
		[this] {
			QVERIFY(show("Window { width: 200; height: 100\n"
				     " DayChip { objectName: 'day'; text: 'Mon'; enabled: false; property int toggles: 0\n"
				     "  onToggled: toggles++; onClicked: toggles++ } }"));
			/* Disabled, it offers nothing to press. */
			QVERIFY(!press(item("day")));
			QVERIFY(!checked(item("day")));
			QCOMPARE(item("day")->property("toggles").toInt(), 0);
		},
	};
	QVERIFY(row >= 0 && row < int(std::size(cases)));
	cases[row]();
}

QTEST_MAIN(TestStockPress)
#include "tst_stockpress.moc"
