// The history page over the real bridge: the empty texts of both views,
// a call held back by do-not-disturb, the service's call list with its
// outcomes, clips kept elsewhere and rows not confirmed yet, older calls
// loaded at the end of the list, deleting and clearing; and that the list
// draws the calls it lists, and nothing else, through the filter, a call
// back and a visit to another page; the times it draws move on with the
// clock; this computer's line is named one way by its number and its
// extension.
#include "core_double.h"
#include "quick_texts.h"
#include "reader_tree.h"
#include "screen_test.h"
#include "shifted_wallclock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

double nowMs()
{
	return double(QDateTime::currentMSecsSinceEpoch());
}

QJsonObject entry(const QString &id, double atMs, const QJsonObject &extra = {})
{
	QJsonObject e{{"id", id}, {"number", "5145550100"}, {"dir", "in"}, {"at", atMs},
		      {"outcome", "answered"}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		e.insert(it.key(), it.value());
	return e;
}

/* A call of this computer that ended: "out" or "in", talked or not, with
 * that end code. */
void endedCall(const QString &id, const QString &number, const QString &dir, bool talked,
	       int code = 0)
{
	const QJsonObject peer{{"peer", "sip:" + number + "@pbx"}, {"dir", dir}};
	callState(id, dir == "out" ? "outgoing" : "incoming", peer);
	if (talked)
		callState(id, "established", peer);
	QJsonObject ended = peer;
	if (code)
		ended.insert("code", code);
	callState(id, "ended", ended);
}

/* What the list draws, top to bottom: each visible row inside the list's
 * view as "day|title" ("|title" under no day header), read from the items
 * on screen, not from the model; and whether two of them overlap. */
struct Drawn {
	QStringList rows;
	bool overlap = false;
};

Drawn drawnRows(QQuickItem *list)
{
	const auto contentItem = list->property("contentItem").value<QQuickItem *>();
	QList<QQuickItem *> shown;
	for (QQuickItem *row : contentItem->childItems()) {
		const QRectF at = row->mapRectToItem(list, row->boundingRect());
		if (row->isVisible() && row->opacity() > 0 && at.height() > 0 && at.bottom() > 0 &&
		    at.top() < list->height() && ScreenTest::itemUnder(row, "title"))
			shown << row;
	}
	std::sort(shown.begin(), shown.end(),
		  [](const QQuickItem *a, const QQuickItem *b) { return a->y() < b->y(); });
	Drawn drawn;
	qreal end = -1;
	for (const QQuickItem *row : shown) {
		const QQuickItem *day = ScreenTest::itemUnder(const_cast<QQuickItem *>(row), "dayHeader");
		drawn.rows << (day->isVisible() ? day->property("text").toString() : QString()) + "|" +
				      ScreenTest::itemUnder(const_cast<QQuickItem *>(row), "title")
					      ->property("text")
					      .toString();
		drawn.overlap = drawn.overlap || (end >= 0 && row->y() < end);
		end = row->y() + row->height();
	}
	return drawn;
}

/* The times the list draws, top to bottom: each visible row's. */
QStringList drawnTimes(QQuickItem *list)
{
	const auto contentItem = list->property("contentItem").value<QQuickItem *>();
	QList<QQuickItem *> shown;
	for (QQuickItem *row : contentItem->childItems())
		if (row->isVisible() && ScreenTest::itemUnder(row, "time"))
			shown << row;
	std::sort(shown.begin(), shown.end(),
		  [](const QQuickItem *a, const QQuickItem *b) { return a->y() < b->y(); });
	QStringList times;
	for (QQuickItem *row : shown) {
		const QQuickItem *time = ScreenTest::itemUnder(row, "time");
		times << (time->isVisible() && time->opacity() > 0 ? time->property("text").toString()
								     : QString("<hidden>"));
	}
	return times;
}

/* The service's call list switched on with these entries. */
void callList(const QJsonArray &entries, bool older = false)
{
	deliver("calllog.changed");
	CoreDouble::answer("calllog.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"enabled", true}, {"older", older},
						 {"device", "dev-me"}, {"entries", entries}}}});
}

} // namespace

class TestHistoryPage : public ScreenTest
{
	Q_OBJECT

private slots:
	void emptyViews();
	void heldBackCall();
	void callsThatNeverGotThroughSaySo();
	void keysChooseACallAndNeverCall();
	void rowsSayTheirKeysAndTheMenuKeyOpensTheMenu();
	void callsWithAnotherLineAreNamedByIt();
	void aLineIsNamedAlikeByItsExtension();
	void aFeatureCodeIsNoOnesToAdd();
	void timesMoveOnWithTheClock();
	void aCallReadsAlikeInTheListAndBesideIt();
	void callListRows();
	void olderCallsAtTheEnd();
	void deleteAndClear();
	void frenchTexts();
	void rowTextsFollowTheLanguageAtOnce();
	void rowsLieOnThePageGround();
	void narrowRowsKeepTheirTextsApart();
	void drawnRowsAreTheListedOnes_data();
	void drawnRowsAreTheListedOnes();

private:
	bool showPage();
	QJsonArray rows() { return nextProbe("history").value("rows").toArray(); }
};

bool TestHistoryPage::showPage()
{
	return showFilled(QStringLiteral("HistoryPage"), 760, 560);
}

void TestHistoryPage::emptyViews()
{
	QVERIFY(showPage());
	QCOMPARE(textOf("emptyHistory"), QString("No calls yet"));
	/* Nothing to clear: no Clear button, and nothing moves when it
	 * comes. */
	QVERIFY(!item("clearHistory")->isVisible());
	QVERIFY(nextProbe("history").value("clear").isNull());
	const QPoint chips = pointOf(nextProbe("history").value("all"));
	QVERIFY(clickAt(nextProbe("history").value("missed")));
	QTRY_VERIFY(nextProbe("history").value("missedOnly").toBool());
	QCOMPARE(textOf("emptyHistory"), QString("No calls yet"));

	/* An answered call: the missed view has nothing to show. */
	callList({entry("e1", nowMs())});
	QTRY_COMPARE(textOf("emptyHistory"), QString("No missed calls"));
	QVERIFY(item("emptyHistory")->isVisible());
	QVERIFY(clickAt(nextProbe("history").value("all")));
	QTRY_VERIFY(!item("emptyHistory")->isVisible());
	QCOMPARE(rows().size(), 1);
	QVERIFY(item("clearHistory")->isVisible());
	QCOMPARE(pointOf(nextProbe("history").value("all")), chips);
}

/* This computer's calls that never got through say how, as the service's
 * outcomes do, and their arrow is not that of a call that was talked. */
void TestHistoryPage::callsThatNeverGotThroughSaySo()
{
	const QJsonObject out{{"dir", "out"}};
	callState("o1", "outgoing", out);
	callState("o1", "ended", {{"dir", "out"}, {"code", 486}});
	callState("o2", "outgoing", out);
	callState("o2", "ended", {{"dir", "out"}, {"code", 487}});
	callState("o3", "outgoing", out);
	callState("o3", "ended", out);
	callState("o4", "outgoing", out);
	callState("o4", "established", out);
	callState("o4", "ended", {{"dir", "out"}, {"code", 200}});
	callState("i1", "incoming");
	core_->decline("i1");
	callState("i1", "ended");
	QVERIFY(showPage());
	QStringList second;
	for (const QJsonValue &r : rows())
		second << r.toObject().value("second").toString();
	QCOMPARE(second, (QStringList{"Declined", "", "No answer", "Cancelled", "Busy"}));
}

void TestHistoryPage::heldBackCall()
{
	deliver("call.dnd", {{"peer", "sip:5145550123@pbx"}, {"account", "a"},
			     {"at", QDateTime::currentSecsSinceEpoch()}});
	QVERIFY(showPage());
	const QJsonObject row = rows().at(0).toObject();
	QCOMPARE(row.value("title").toString(), QString("(514) 555-0123"));
	QCOMPARE(row.value("day").toString(), QString("Today"));
	const QStringList texts = visibleTexts(item("historyList"));
	QVERIFY2(texts.contains("Missed (Do not disturb)"), qPrintable(texts.join('|')));
	QCOMPARE(textOf("missedTab"), QString("Missed (1)"));
}

/* Tab reaches the list after the chips; Up and Down pass the calls that
 * the Missed view hides; Enter or Space opens the card of the call chosen,
 * never a call. */
void TestHistoryPage::keysChooseACallAndNeverCall()
{
	addLine();
	const double t = nowMs();
	callList({entry("e1", t, {{"number", "5145550101"}, {"outcome", "missed"}}),
		  entry("e2", t - 1000, {{"number", "5145550102"}}),
		  entry("e3", t - 2000, {{"number", "5145550103"}, {"outcome", "missed"}})});
	QVERIFY(showPage());
	QSignalSpy person(item("page"), SIGNAL(personRequested(QString)));
	QVERIFY(clickAt(nextProbe("history").value("missed")));
	QTRY_VERIFY(nextProbe("history").value("missedOnly").toBool());
	QQuickItem *list = item("historyList");
	for (int i = 0; i < 6 && !list->hasActiveFocus(); ++i)
		QTest::keyClick(window_, Qt::Key_Tab);
	QVERIFY(list->hasActiveFocus());
	QCOMPARE(list->property("currentIndex").toInt(), 0);
	QTest::keyClick(window_, Qt::Key_Down);
	/* The Missed view lists the missed calls alone: the next one is
	 * its second row. */
	QCOMPARE(list->property("currentIndex").toInt(), 1);
	QCOMPARE(list->property("currentItem").value<QQuickItem *>()->property("number").toString(),
		 QString("5145550103"));
	QTest::keyClick(window_, Qt::Key_Space);
	QTest::keyClick(window_, Qt::Key_Up);
	QTest::keyClick(window_, Qt::Key_Return);
	QCOMPARE(person.count(), 2);
	QCOMPARE(person.at(0).at(0).toString(), QString("5145550103"));
	QCOMPARE(person.at(1).at(0).toString(), QString("5145550101"));
	QCOMPARE(countOf("caller_id.suggest"), 0);
}

/* A call row says its keys to a screen reader, as a voicemail row does;
 * the Menu key opens the row's menu of its other actions, named by who
 * the call was with, the keys on its first item that can be chosen; and
 * so does Shift+F10 once that one is closed. */
void TestHistoryPage::rowsSayTheirKeysAndTheMenuKeyOpensTheMenu()
{
	addLine();
	callList({entry("e1", nowMs(), {{"number", "5145550101"}})});
	QVERIFY(showPage());
	screenReaderStarts();
	QQuickItem *list = item("historyList");
	for (int i = 0; i < 6 && !list->hasActiveFocus(); ++i)
		QTest::keyClick(window_, Qt::Key_Tab);
	QVERIFY(list->hasActiveFocus());
	QQuickItem *row = list->property("currentItem").value<QQuickItem *>();
	QVERIFY(row);
	QTRY_VERIFY2(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Description)
			     .endsWith("Enter opens its card; the Menu key offers its other actions."),
		     qPrintable(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Description)));
	QTest::keyClick(window_, Qt::Key_Menu);
	QObject *menu = nullptr;
	QTRY_VERIFY((menu = row->property("menu").value<QObject *>()) && menu->property("opened").toBool());
	const auto keysOnTheFirstEntry = [&] {
		QQuickItem *popup = menu->property("contentItem").value<QQuickItem *>()->parentItem();
		QCOMPARE(QAccessible::queryAccessibleInterface(popup)->text(QAccessible::Name),
			 "Call with " + row->property("titleText").toString());
		QQuickItem *spam = item("spamItem", popup);
		QQuickItem *first = spam && spam->isEnabled() ? spam : item("deleteItem", popup);
		QVERIFY(first);
		QTRY_COMPARE(window_->activeFocusItem(), first);
	};
	keysOnTheFirstEntry();
	QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY(!menu->property("visible").toBool());
	QTRY_VERIFY(list->hasActiveFocus());
	QTest::keyClick(window_, Qt::Key_F10, Qt::ShiftModifier);
	QTRY_VERIFY(menu->property("opened").toBool());
	keysOnTheFirstEntry();
}

/* A call between two lines of this computer carried the user's own name:
 * its row is named by the other line, and says which line took it. */
void TestHistoryPage::callsWithAnotherLineAreNamedByIt()
{
	listAccounts({QJsonObject{{"id", "prov:a"}, {"aor", "sip:alice@127.0.0.1"}, {"line", 1},
				  {"display_name", "Alice Martin"}},
		      QJsonObject{{"id", "prov:s"}, {"aor", "sip:support@127.0.0.1"}, {"line", 2},
				  {"display_name", "Support (Demo Inc.)"}}});
	const QJsonObject fromAlice{{"dir", "in"}, {"account", "prov:s"}, {"peer", "sip:alice@127.0.0.1"},
				    {"peer_name", "Alice Martin"}};
	callState("c1", "incoming", fromAlice);
	callState("c1", "ended", fromAlice);
	const QJsonObject toSupport{{"dir", "out"}, {"account", "prov:a"},
				    {"peer", "sip:support@127.0.0.1;transport=udp"}};
	callState("c2", "outgoing", toSupport);
	callState("c2", "ended", toSupport);
	QVERIFY(showPage());
	QQuickItem *list = item("historyList");
	QTRY_COMPARE(drawnRows(list).rows, (QStringList{"Today|Support (Demo Inc.) (support)",
							"|Alice Martin (alice)"}));
	const QJsonArray shown = rows();
	QCOMPARE(shown.at(0).toObject().value("second").toString(),
		 QString("support  ·  No answer  ·  Alice Martin (alice)"));
	QCOMPARE(shown.at(1).toObject().value("second").toString(),
		 QString("alice  ·  Missed  ·  Support (Demo Inc.) (support)"));
}

/* The directory gives this computer's line its number and its extension:
 * a call to either is a call with the line, named by it. */
void TestHistoryPage::aLineIsNamedAlikeByItsExtension()
{
	listAccounts({QJsonObject{{"id", "prov:a"}, {"aor", "sip:alice@127.0.0.1"}, {"line", 1},
				  {"display_name", "Alice Martin"}, {"caller_id", "+15145550101"}},
		      QJsonObject{{"id", "prov:s"}, {"aor", "sip:support@127.0.0.1"}, {"line", 2},
				  {"display_name", "Support (Demo Inc.)"}}});
	setDirectory({QJsonObject{{"name", "Alice Martin"}, {"number", "+1 (514) 555-0101"},
				  {"extension", "101"}}});
	for (const QString number : {"101", "5145550101"}) {
		const QJsonObject toAlice{{"dir", "out"}, {"account", "prov:a"},
					  {"peer", "sip:" + number + "@127.0.0.1"}};
		callState("c" + number, "outgoing", toAlice);
		QJsonObject refused = toAlice;
		refused.insert("code", 403);
		callState("c" + number, "ended", refused);
	}
	QVERIFY(showPage());
	QTRY_COMPARE(drawnRows(item("historyList")).rows,
		     (QStringList{"Today|Alice Martin (alice)", "|Alice Martin (alice)"}));
}

/* A feature code dialled (a forward set from the keypad) is no one's
 * number: its row offers no "Add to contacts", an unknown number's does. */
void TestHistoryPage::aFeatureCodeIsNoOnesToAdd()
{
	endedCall("c1", "5145550123", "out", true);
	endedCall("c2", "**102#200", "out", true);
	QVERIFY(showPage());
	QTRY_COMPARE(rows().size(), 2);
	const QJsonArray shown = rows();
	QCOMPARE(shown.at(0).toObject().value("title").toString(), QString("**102#200"));
	QVERIFY(shown.at(0).toObject().value("add").isNull());
	QVERIFY(shown.at(1).toObject().value("add").isArray());
}

/* A call of the minute's start reads "just now", then "1 min ago" on the
 * screen once the minute has turned, while the page shows; a window
 * hidden meanwhile shows the times of when it shows again. */
void TestHistoryPage::timesMoveOnWithTheClock()
{
	const QDateTime minute(QDate::currentDate(), QTime(12, 0));
	ShiftedWallClock clock;
	clock.setBefore(minute.addSecs(60), 1500);
	const double startMs = double(minute.toMSecsSinceEpoch());
	callList({entry("e1", startMs), entry("e2", startMs - 2 * 60000)});
	QVERIFY(showPage());
	QQuickItem *list = item("historyList");
	QTRY_COMPARE(drawnTimes(list), (QStringList{"just now", "2 min ago"}));
	QTRY_COMPARE_WITH_TIMEOUT(drawnTimes(list), (QStringList{"1 min ago", "3 min ago"}), 30000);

	QVERIFY(clock.setWhileHidden(window_, minute.addSecs(12 * 60 + 5)));
	QTRY_COMPARE(drawnTimes(list), (QStringList{"12 min ago", "14 min ago"}));
}

/* A call reads the same in the list and in the after-call panel beside
 * it, counted from its end; both move on when its count of minutes turns,
 * before the clock's minute does. */
void TestHistoryPage::aCallReadsAlikeInTheListAndBesideIt()
{
	const QDateTime minute(QDate::currentDate(), QTime(12, 0));
	ShiftedWallClock clock;
	/* A call of 100 s that ended at 12:00:30, seen at 12:00:40. */
	const qint64 ended = minute.addSecs(30).toSecsSinceEpoch();
	clock.set(minute.addSecs(40));
	callList({entry("e1", double(ended - 100) * 1000, {{"talk_s", 100}})});
	QVERIFY(show("Window { width: 1140; height: 600; visible: true\n"
		     " HistoryPage { objectName: 'page'; width: 760; height: parent.height }\n"
		     " AfterCallPanel { objectName: 'panel'; x: 760; width: 380; height: parent.height;"
		     " visible: number !== '' } }"));
	QObject *panel = item("panel");
	const QVariantMap row{{"id", "e1"},	      {"number", "5145550100"}, {"dir", "in"},
			      {"started", ended - 100}, {"duration", 100},	      {"account", "a"}};
	QMetaObject::invokeMethod(panel, "show", Q_ARG(QVariant, row));
	panel->setProperty("touched", true);
	QQuickItem *list = item("historyList");
	const auto both = [&] {
		return QStringList{drawnTimes(list).value(0),
				   textOf("when", qobject_cast<QQuickItem *>(panel))};
	};
	QTRY_COMPARE(both(), (QStringList{"just now", "just now  ·  1:40"}));
	/* Seen again at 12:01:20: a minute after its end, both count it. */
	QVERIFY(clock.setWhileHidden(window_, minute.addSecs(80)));
	QTRY_COMPARE_WITH_TIMEOUT(both(), (QStringList{"1 min ago", "1 min ago  ·  1:40"}), 30000);
	/* The count turned, not the clock's minute. */
	QVERIFY(wallclock::now() < minute.addSecs(120));
}

void TestHistoryPage::callListRows()
{
	setContacts({contactRecord("c1", "Front Desk", {"204"})});
	const double t = nowMs();
	callList({entry("e1", t, {{"answered_on", QJsonObject{{"device", "dev-me"}}}, {"talk_s", 125}}),
		  entry("e2", t - 1000, {{"outcome", "elsewhere"},
					  {"answered_by", QJsonObject{{"extension", "204"}}}}),
		  entry("e3", t - 2000, {{"outcome", "elsewhere"}}),
		  entry("e4", t - 3000, {{"clips", QJsonArray{QJsonObject{{"clip", "k"}, {"device", "d2"},
									    {"kind", "web"}}}}}),
		  entry("p_c9", t - 4000, {{"dir", "out"}, {"pending", true}})});
	QVERIFY(showPage());
	const QJsonArray shown = rows();
	QCOMPARE(shown.size(), 5);
	QCOMPARE(shown.at(0).toObject().value("outcome").toString(), QString("Answered on this computer"));
	QCOMPARE(shown.at(0).toObject().value("second").toString(),
		 QString("2:05  ·  Answered on this computer"));
	QCOMPARE(shown.at(1).toObject().value("outcome").toString(), QString("Answered by 204 (Front Desk)"));
	QCOMPARE(shown.at(2).toObject().value("outcome").toString(), QString("Answered by someone else"));
	QCOMPARE(shown.at(3).toObject().value("clipNote").toString(), QString("Clip on the web"));
	QVERIFY(shown.at(4).toObject().value("pending").toBool());
	QVERIFY(shown.at(4).toObject().value("second").toString().endsWith("  ·  syncing"));
	/* One day header, on the top row. */
	QCOMPARE(shown.at(0).toObject().value("day").toString(), QString("Today"));
	QCOMPARE(shown.at(1).toObject().value("day").toString(), QString());
	window_->grabWindow().save(QDir::temp().filePath("history-call-list.png"));

	/* A row button's name shows as its tooltip while the pointer rests
	 * on it. */
	QVERIFY(!visibleTexts(window_->contentItem()).contains("Add to contacts"));
	QTest::mouseMove(window_, pointOf(shown.at(0).toObject().value("add")));
	QTRY_VERIFY(visibleTexts(window_->contentItem()).contains("Add to contacts"));
	/* Made only for the rows that show it, it still opens the new
	 * contact's card. */
	QVERIFY(clickAt(shown.at(0).toObject().value("add")));
	QTRY_VERIFY(visibleTexts(window_->contentItem()).contains("New contact"));
}

void TestHistoryPage::olderCallsAtTheEnd()
{
	QJsonArray page;
	const double t = nowMs();
	for (int i = 0; i < 40; ++i)
		page.append(entry(QStringLiteral("e%1").arg(i), t - i * 60000.0));
	callList(page, true);
	QVERIFY(showPage());
	QCOMPARE(countOf("calllog.more"), 0);
	auto *list = item("historyList");
	QMetaObject::invokeMethod(list, "positionViewAtEnd");
	QTRY_COMPARE(countOf("calllog.more"), 1);
	QTRY_VERIFY(list->property("atYEnd").toBool());
	QCOMPARE(argsOf("calllog.list").value("limit").toInt(), 200);

	for (int i = 40; i < 60; ++i)
		page.append(entry(QStringLiteral("e%1").arg(i), t - i * 60000.0));
	CoreDouble::answer("calllog.list",
			   {{"ok", true}, {"data", QJsonObject{{"enabled", true}, {"older", false},
							       {"entries", page}}}});
	QCOMPARE(core_->history()->count(), 60);
	QStringList ids;
	for (const QJsonObject &row : core_->history()->rows())
		ids << row.value("id").toString();
	QCOMPARE(ids.first(), QString("e0"));
	QCOMPARE(ids.last(), QString("e59"));
	QCOMPARE(ids.removeDuplicates(), 0);
}

void TestHistoryPage::deleteAndClear()
{
	callList({entry("e1", nowMs()), entry("e2", nowMs() - 1000)});
	QVERIFY(showPage());
	/* The last row, so that no other row comes under the pointer. */
	const QJsonValue del = rows().at(1).toObject().value("del");
	QTest::mouseMove(window_, pointOf(del));
	QTRY_VERIFY(visibleTexts(window_->contentItem()).contains("Delete this call"));
	QVERIFY(clickAt(del));
	QCOMPARE(argsOf("calllog.delete"), (QJsonObject{{"entry", "e2"}}));
	QTRY_COMPARE(rows().size(), 1);
	/* The deleted row's tooltip went with it. */
	QTRY_VERIFY(!visibleTexts(window_->contentItem()).contains("Delete this call"));

	/* The row's menu: a number nobody knows can be reported; the call
	 * deleted. */
	QTest::mouseClick(window_, Qt::RightButton, {}, pointOf(rows().at(0).toObject().value("who")));
	QQuickItem *spamItem = nullptr;
	QTRY_VERIFY((spamItem = item("spamItem")) && spamItem->isVisible());
	QCOMPARE(spamItem->property("text").toString(), QString("Report as spam"));
	QVERIFY(spamItem->isEnabled());
	click(item("deleteItem"));
	QCOMPARE(argsOf("calllog.delete"), (QJsonObject{{"entry", "e1"}}));
	QTRY_COMPARE(rows().size(), 0);
	callList({entry("e1", nowMs()), entry("e2", nowMs() - 1000)});
	QTRY_COMPARE(rows().size(), 2);

	QVERIFY(clickAt(nextProbe("history").value("clear")));
	const QJsonObject report = nextProbe("history");
	QVERIFY(report.value("confirm").isArray());
	QVERIFY(visibleTexts(window_->contentItem())
			.contains("Every call in the call list is deleted, here and on your other devices."));
	QVERIFY(clickAt(report.value("confirm")));
	QTRY_COMPARE(countOf("calllog.clear"), 1);
	QTRY_COMPARE(textOf("emptyHistory"), QString("No calls yet"));
	QImage shot = window_->grabWindow();
	shot.save(QDir::temp().filePath("history-empty.png"));
}

void TestHistoryPage::frenchTexts()
{
	QVERIFY(showPage());
	theme_->setMode("dark");
	core_->setLanguageMode("fr");
	QTRY_COMPARE(textOf("emptyHistory"), QString("Aucun appel pour l’instant"));
	QCOMPARE(textOf("missedTab"), QString("Manqués"));
	deliver("call.dnd", {{"peer", "sip:5145550123@pbx"}, {"account", "a"},
			     {"at", QDateTime::currentSecsSinceEpoch()}});
	callList({entry("e1", nowMs(), {{"answered_on", QJsonObject{{"kind", "desk"}}}, {"talk_s", 65}}),
		  entry("e2", nowMs() - 1000, {{"outcome", "missed"}, {"pending", true}})});
	const QJsonArray shown = rows();
	QCOMPARE(shown.at(0).toObject().value("second").toString(),
		 QString("1:05  ·  Répondu sur le téléphone de bureau"));
	QCOMPARE(shown.at(1).toObject().value("second").toString(),
		 QString("Manqué  ·  synchronisation"));
	QCOMPARE(textOf("missedTab"), QString("Manqués (1)"));
	window_->grabWindow().save(QDir::temp().filePath("history-fr-dark.png"));
}

/* A row's day (in the locale's own words) and second line are in the new
 * language in the frame of the change: switched and read in one go. */
void TestHistoryPage::rowTextsFollowTheLanguageAtOnce()
{
	const QDateTime at = QDateTime::currentDateTime().addDays(-3);
	deliver("call.dnd", {{"peer", "sip:5145550123@pbx"}, {"account", "a"},
			     {"at", at.toSecsSinceEpoch()}});
	QVERIFY(showPage());
	QTRY_COMPARE(rows().size(), 1);
	QQuickItem *row = item("dayHeader")->parentItem();
	const auto month = [&](QLocale::Language language) {
		return QLocale(language, QLocale::Canada).monthName(at.date().month());
	};
	QVERIFY(textOf("dayHeader", row).contains(month(QLocale::English)));
	QCOMPARE(textOf("secondLine", row), QString("Missed (Do not disturb)"));
	core_->setLanguageMode("fr");
	QVERIFY(textOf("dayHeader", row).contains(month(QLocale::French)));
	QCOMPARE(textOf("secondLine", row), QString("Manqué (Ne pas déranger)"));
}

/* A row draws the page's ground under its parts (so that a scroll repaints
 * whole rows): where it shows nothing, under its day or beside its texts,
 * in either theme, the list looks as the page does around it. */
void TestHistoryPage::rowsLieOnThePageGround()
{
	callList({entry("e1", nowMs())});
	QVERIFY(showPage());
	QTRY_COMPARE(rows().size(), 1);
	const QQuickItem *day = item("dayHeader");
	const QQuickItem *who = item("who");
	for (const char *mode : {"dark", "light"}) {
		const QImage shot = shotInMode(mode);
		for (const QPointF &at : {day->mapToScene({day->width() - 2, 2}),
					  who->mapToScene({who->width() - 2, who->height() / 2}),
					  QPointF(2, 2)})
			QCOMPARE(shot.pixelColor(at.toPoint()).name(), themeColor("bg").name());
	}
}

/* However narrow the page, no text of a row runs into another and the name
 * keeps room for a few words: a row too narrow for the name beside the
 * time stacks them, the time at the head of the second line and the
 * buttons under them; the page widened again lays them side by side. */
void TestHistoryPage::narrowRowsKeepTheirTextsApart()
{
	setTexts(true);
	setContacts({contactRecord("c1", "Marie-Christine Beauchemin-Tremblay", {"5145550102"})});
	endedCall("c1", "5145550102", "out", true);
	endedCall("c2", "5145550103", "in", false);
	QVERIFY(showPage());
	QQuickItem *list = item("historyList");
	/* The smallest window; the page beside the after-call panel in it;
	 * the smallest window again. */
	for (const int width : {684, 304, 1124, 304}) {
		window_->setWidth(width);
		QTRY_COMPARE(list->width(), width - 40.0);
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		QTRY_COMPARE(drawnRows(list).rows.size(), 2);
		const auto contentItem = list->property("contentItem").value<QQuickItem *>();
		for (QQuickItem *row : contentItem->childItems()) {
			if (!row->isVisible() || !itemUnder(row, "title"))
				continue;
			QList<QPair<QString, QRectF>> texts;
			std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
				for (QQuickItem *child : at->childItems()) {
					if (!child->isVisible())
						continue;
					/* What a text paints: its words, cut at its
					 * width when it has one (a text of no width
					 * is not cut). */
					const qreal words = child->implicitWidth();
					const qreal painted = child->width() > 0 ? qMin(child->width(), words) : words;
					const QString text = child->property("text").toString();
					if (!text.isEmpty() && child->inherits("QQuickText"))
						texts.append({text, child->mapRectToScene(
									    QRectF(0, 0, painted, child->height()))});
					walk(child);
				}
			};
			walk(row);
			for (qsizetype i = 0; i < texts.size(); ++i)
				for (qsizetype j = i + 1; j < texts.size(); ++j)
					QVERIFY2(!texts[i].second.intersects(texts[j].second),
						 qPrintable(texts[i].first + " | " + texts[j].first));
			/* The name keeps room for a few words. */
			QQuickItem *title = item("title", row);
			QVERIFY2(title->width() >= qMin(title->implicitWidth(), 80.0),
				 qPrintable(title->property("text").toString()));
			QCOMPARE(textOf("secondLine", row).startsWith("just now"), width < 400);
		}
		window_->grabWindow().save(QDir::temp().filePath("history-narrow-%1.png").arg(width));
	}
}

void TestHistoryPage::drawnRowsAreTheListedOnes_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("today");
	QTest::newRow("English") << "en" << "Today";
	QTest::newRow("French") << "fr" << "Aujourd’hui";
}

/* Six calls of today, two of them missed: the Missed view draws those two
 * under one day header and nothing where the others were; back to All, a
 * call back from a row's button adds one row at the top, under the one
 * header of the day; leaving the page and coming back draws the same. */
void TestHistoryPage::drawnRowsAreTheListedOnes()
{
	QFETCH(QString, language);
	QFETCH(QString, today);
	addLine();
	core_->setLanguageMode(language);
	setContacts({contactRecord("c1", "Bob Roy", {"5145550102"})});
	endedCall("c1", "5145550101", "out", true);
	endedCall("c2", "5145550102", "out", true);
	endedCall("c3", "5145550103", "in", false);
	endedCall("c4", "5145550104", "out", false, 408);
	endedCall("c5", "5145550105", "in", false);
	endedCall("c6", "5145550106", "in", true);
	QVERIFY(showPage());
	QQuickItem *list = item("historyList");
	const QStringList all{today + "|(514) 555-0106", "|(514) 555-0105", "|(514) 555-0104",
			      "|(514) 555-0103", "|Bob Roy", "|(514) 555-0101"};
	QTRY_COMPARE(drawnRows(list).rows, all);

	QVERIFY(clickAt(nextProbe("history").value("missed")));
	const QStringList missed{today + "|(514) 555-0105", "|(514) 555-0103"};
	QTRY_COMPARE(drawnRows(list).rows, missed);
	QVERIFY(!drawnRows(list).overlap);

	QVERIFY(clickAt(nextProbe("history").value("all")));
	QTRY_COMPARE(drawnRows(list).rows, all);
	QVERIFY(!drawnRows(list).overlap);
	/* Bob Roy called back from his row's own button. */
	QQuickItem *bob = nullptr;
	for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems())
		if (row->property("number").toString() == "5145550102")
			bob = row;
	QVERIFY(bob);
	click(itemUnder(bob, "callBack"));
	QCOMPARE(argsOf("caller_id.suggest").value("to").toString(), QString("5145550102"));
	/* The call ends while the pointer rests on that button: the list
	 * waits, nothing moves under the pointer, and a second click there
	 * calls Bob Roy again, no one else. */
	const QPoint resting = centreOf(itemUnder(bob, "callBack"));
	endedCall("c7", "5145550102", "out", true);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(drawnRows(list).rows, all);
	QVERIFY(clickAt(resting));
	QCOMPARE(countOf("caller_id.suggest"), 2);
	QCOMPARE(argsOf("caller_id.suggest").value("to").toString(), QString("5145550102"));
	/* The pointer gone from the list, the call is listed at the top. */
	QTest::mouseMove(window_, QPoint(2, 2));
	QStringList called = all;
	called[0] = "|(514) 555-0106";
	called.prepend(today + "|Bob Roy");
	QTRY_COMPARE(drawnRows(list).rows, called);
	QVERIFY(!drawnRows(list).overlap);

	item("page")->setVisible(false);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	item("page")->setVisible(true);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(drawnRows(list).rows, called);
	QVERIFY(!drawnRows(list).overlap);
	window_->grabWindow().save(QDir::temp().filePath("history-drawn-%1.png").arg(language));
}

QTEST_MAIN(TestHistoryPage)
#include "tst_historypage.moc"
