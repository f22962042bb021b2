// The person card beside the history page, over the bridge on the scripted
// core: a call reads alike on both, counted from its end (a call of 100 s
// that ended 10 s ago is "just now", not the start's "2 min ago"), and
// both count on as the minutes turn.
#include "core_double.h"
#include "quick_texts.h"
#include "screen_test.h"
#include "shifted_wallclock.h"

#include <QJsonArray>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

class TestPersonCardTimes : public ScreenTest
{
	Q_OBJECT

private slots:
	void aCallReadsAsInTheHistory();
};

void TestPersonCardTimes::aCallReadsAsInTheHistory()
{
	const QString number = QStringLiteral("5145550100");
	const QDateTime minute(QDate::currentDate(), QTime(12, 0));
	ShiftedWallClock clock;
	/* A call of 100 s that ended at 12:00:30, seen at 12:00:40. */
	const qint64 ended = minute.addSecs(30).toSecsSinceEpoch();
	clock.set(minute.addSecs(40));
	deliver("calllog.changed");
	CoreDouble::answer("calllog.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"enabled", true}, {"older", false}, {"device", "dev-me"},
						 {"entries", QJsonArray{QJsonObject{
								     {"id", "e1"}, {"number", number}, {"dir", "in"},
								     {"at", double(ended - 100) * 1000},
								     {"outcome", "answered"}, {"talk_s", 100}}}}}}});
	QVERIFY(show("Window { width: 1240; height: 640; visible: true\n"
		     " HistoryPage { objectName: 'page'; width: 760; height: parent.height }\n"
		     " Item { x: 760; width: 480; height: parent.height\n"
		     "  PersonCard { objectName: 'card' } } }"));
	QObject *card = window_->findChild<QObject *>("card");
	QVERIFY(card);
	QMetaObject::invokeMethod(card, "openFor", Q_ARG(QVariant, number), Q_ARG(QVariant, QString()));
	QTRY_VERIFY(card->property("opened").toBool());
	const auto both = [this] {
		return QStringList{textOf("time", item("historyList")),
				   visibleTexts(item("activity")).value(0).section("  ·  ", 0, 0)};
	};
	QTRY_COMPARE(both(), (QStringList{"just now", "just now"}));
	/* Seen again at 12:02:00, 90 s after its end: both count a minute. */
	QVERIFY(clock.setWhileHidden(window_, minute.addSecs(120)));
	QTRY_COMPARE_WITH_TIMEOUT(both(), (QStringList{"1 min ago", "1 min ago"}), 30000);
}

QTEST_MAIN(TestPersonCardTimes)
#include "tst_personcardtimes.moc"
