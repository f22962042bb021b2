// The notices page and the notice banner over the real bridge on the
// scripted core: the empty page, the list and the open notice, the read
// mark, a closed notice, the logs request, the answer box, bad texts, the
// banner in the main window with its Details, the open row's texts as
// drawn on its selection, and the page beside a call card.
#include "core_double.h"
#include "ink_contrast.h"
#include "screen_test.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

// The members in extra go in last, so they can replace a default such as the time as well as add
// new ones.
QJsonObject post(int seq, const QString &from, const QJsonValue &text, const QJsonObject &extra = {})
{
	QJsonObject p{{"seq", seq}, {"from", from}, {"text", text}, {"at", 0}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		p.insert(it.key(), it.value());
	return p;
}

// The event replaces the whole list. The unread count is fixed at 0, whatever the posts and read
// marks say.
void setNotices(const QJsonArray &notices)
{
	deliver("notices.changed", {{"notices", notices}, {"unread", 0}});
}

// In seconds since the epoch, as the notices carry their times; a negative number of hours gives a
// time in the past.
qint64 inHours(int hours)
{
	return QDateTime::currentSecsSinceEpoch() + hours * 3600;
}

// Without dates: the tests that need a start or an end add them to a copy.
const QJsonObject maintenance{{"id", "m1"}, {"kind", "maintenance"}, {"status", "open"},
			      {"title", QJsonObject{{"en", "Phone system upgrade"}, {"fr", "Mise à niveau"}}},
			      {"posts", QJsonArray{}}};
// Has no title, so the banner must take its words from the first line of the post.
const QJsonObject incident{{"id", "i1"}, {"kind", "incident"}, {"status", "open"},
			   {"posts", QJsonArray{post(1, "sulvan", "Calls to Europe fail\nWe are on it")}}};
// The highest seq is 5, from Sulvan, and nothing is read yet: showing this notice must send a read
// mark of 5.
const QJsonObject askingLogs{{"id", "q1"}, {"kind", "message"}, {"status", "open"}, {"title", "Your line"},
			     {"logs", "asked"}, {"replies", true}, {"read_seq", 0},
			     {"posts", QJsonArray{post(3, "sulvan", "Do calls drop?"), post(4, "me", "Yes"),
						  post(5, "sulvan", "Please send the logs")}}};
// The logs are still marked as asked though the notice is closed, so the closed state has to win
// and hide the request.
const QJsonObject closedMessage{{"id", "c1"}, {"kind", "message"}, {"status", "closed"}, {"title", "Old question"},
				{"logs", "asked"}, {"posts", QJsonArray{post(1, "sulvan", "Solved")}}};

} // namespace

// The screens are real QML. deliver() plays an event of the core, clicks and typing play the user,
// and countOf() and argsOf() tell which commands reached the scripted core.
class TestNoticesPage : public ScreenTest
{
	Q_OBJECT

private slots:
	void emptyPage();
	void firstNoticeOpenAndRead();
	void closedNoticeTakesNoAnswer();
	void logsRequest();
	void answerBox();
	void badTexts();
	void bannerTexts_data();
	void bannerTexts();
	void bannerOpensTheNotice();
	void openRowReadsWell_data();
	void openRowReadsWell();
	void narrowPageKeepsTheAnswerWide();

private:
	// With shown false the page is loaded but counts as not in view, the state in which it must
	// not mark anything as read.
	QQuickWindow *showPage(bool shown = true)
	{
		deliver("core.ready");
		return show(QByteArray("Window { width: 684; height: 560; color: Theme.bg\n"
				       "  NoticesPage { objectName: 'page'; anchors.fill: parent; shown: ") +
			    (shown ? "true" : "false") + " } }");
	}
	// Saves a picture of the window only when SHOTS_DIR is set; an ordinary run writes nothing.
	void shoot(const QString &name) const
	{
		const QString dir = qEnvironmentVariable("SHOTS_DIR");
		if (!dir.isEmpty())
			window_->grabWindow().save(dir + "/" + name + ".png");
	}
};

void TestNoticesPage::emptyPage()
{
	QVERIFY(showPage());
	QVERIFY(item("empty")->isVisible());
	QCOMPARE(textOf("empty"), QString("No message from Sulvan."));
	QVERIFY(!item("main")->isVisible());
	click(item("checkNow"));
	QCOMPARE(countOf("notices.sync"), 1);
}

void TestNoticesPage::firstNoticeOpenAndRead()
{
	QVERIFY(showPage(false));
	setNotices({askingLogs, maintenance});
	QCOMPARE(textOf("detailTitle"), QString("Your line"));
	// The notice is open but the page isn't in view, so it doesn't count as read.
	QCOMPARE(countOf("notice.read"), 0);
	item("page")->setProperty("shown", true);
	QCOMPARE(argsOf("notice.read"), (QJsonObject{{"notice", "q1"}, {"seq", 5}}));
	// A function written in QML takes its arguments as QVariant, so the argument must be passed as
	// one or the call wouldn't match.
	QMetaObject::invokeMethod(item("page"), "openNotice", Q_ARG(QVariant, "m1"));
	QCOMPARE(textOf("detailTitle"), QString("Phone system upgrade"));
	/* The chosen notice leaves the list: the first one opens. */
	setNotices({askingLogs});
	QCOMPARE(textOf("detailTitle"), QString("Your line"));
	shoot("notices-page");
}

void TestNoticesPage::closedNoticeTakesNoAnswer()
{
	QVERIFY(showPage());
	setNotices({closedMessage});
	QVERIFY(item("closedLine")->isVisible());
	QCOMPARE(textOf("closedLine"), QString("This message takes no more answers."));
	QCOMPARE(textOf("detailSubtitle"), QString("Message · Closed"));
	QVERIFY(!item("logsBlock")->isVisible());
	QVERIFY(!item("reply")->isVisible());
	// Made after the page has its list, so it holds just what the refused answer causes.
	QSignalSpy told(core_.get(), &CoreBridge::notice);
	deliver("notice.answered", {{"id", "c1"}, {"ok", false}, {"error", "notice_closed"}});
	QCOMPARE(noticesOf(told), QStringList{"This message is closed: it takes no more answers"});
}

void TestNoticesPage::logsRequest()
{
	theme_->setMode("dark");
	core_->setLanguageMode("fr");
	QVERIFY(showPage());
	setNotices({askingLogs});
	QVERIFY(item("logsBlock")->isVisible());
	shoot("notices-dark-fr");
	// Back to English before the button texts are compared, since the expected words are English.
	core_->setLanguageMode("en");
	QQuickItem *decline = item("declineLogs");
	click(decline);
	// The second click must send nothing: the count below stays at 1.
	click(decline);
	QCOMPARE(countOf("notice.logs"), 1);
	QCOMPARE(argsOf("notice.logs"), (QJsonObject{{"notice", "q1"}}));

	// Having declined doesn't lock the other choice: the logs can still be sent.
	click(item("sendLogs"));
	QCOMPARE(item("sendLogs")->property("text").toString(), QString("Sending…"));
	QVERIFY(!decline->isEnabled());
	// The report carries the notice's id in its note, which ties the logs to the question that
	// asked for them.
	QCOMPARE(argsOf("diag.report").value("info").toObject().value("note").toString(), QString("notice q1"));
	// A report that failed must free both buttons again, or the user would be stuck at "Sending…".
	CoreDouble::answer("diag.report", {{"ok", false}, {"error", "write_failed"}});
	QVERIFY(decline->isEnabled());
	QCOMPARE(item("sendLogs")->property("text").toString(), QString("Send the logs"));
}

void TestNoticesPage::answerBox()
{
	QVERIFY(showPage());
	setNotices({askingLogs});
	QQuickItem *send = item("replyButton");
	// With nothing typed there is nothing to send.
	QVERIFY(!send->isEnabled());
	click(item("reply"));
	type("It works now");
	click(send);
	QCOMPARE(argsOf("notice.answer"), (QJsonObject{{"notice", "q1"}, {"text", "It works now"}}));
	// The answer to another notice leaves the typed text alone. Only the event for q1 empties the
	// box, so a text isn't lost before its sending is confirmed.
	deliver("notice.answered", {{"id", "other"}, {"ok", true}});
	QCOMPARE(item("reply")->property("text").toString(), QString("It works now"));
	deliver("notice.answered", {{"id", "q1"}, {"ok", true}});
	QCOMPARE(item("reply")->property("text").toString(), QString());
}

void TestNoticesPage::badTexts()
{
	QVERIFY(showPage());
	// Nine characters repeated 11112 times make 100008, just over the 100000 checked below.
	const QString huge = QString("<b>x</b> ").repeated(11112);
	QVERIFY(huge.size() > 100000);
	setNotices({QJsonObject{{"id", "b1"}, {"kind", "info"}, {"status", "open"}, {"title", "<i>Hi</i>"},
				{"posts", QJsonArray{post(1, "sulvan", huge)}}}});
	QCOMPARE(textOf("detailTitle"), QString("<i>Hi</i>"));
	// As plain text the tags are shown letter by letter; read as rich text, they would format the
	// page.
	QCOMPARE(item("detailTitle")->property("textFormat").toInt(), int(Qt::PlainText));
	// The whole text reaches the item, with nothing cut off.
	QCOMPARE(textOf("postText").size(), huge.size());
	// Layout happens in the polish step, so this waits until the huge text has been laid out.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	shoot("notices-huge");
}

void TestNoticesPage::bannerTexts_data()
{
	QTest::addColumn<QJsonArray>("notices");
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("text");

	// Began an hour ago and ends in two: under way at the moment of the test.
	QJsonObject started = maintenance;
	started.insert("starts_at", inHours(-1));
	started.insert("ends_at", inHours(2));
	// Its end has passed, so it must not show even though its status is still open.
	QJsonObject ended = maintenance;
	ended.insert("ends_at", inHours(-1));
	QJsonObject closedIncident = incident;
	closedIncident.insert("status", "closed");
	QJsonObject info{{"id", "f1"}, {"kind", "info"}, {"status", "open"}, {"posts", QJsonArray{}}};
	// Neither a title nor a post: the banner has just the word for its kind to show.
	QJsonObject bare{{"id", "i2"}, {"kind", "incident"}, {"status", "open"}, {"posts", QJsonArray{}}};

	QTest::newRow("under way") << QJsonArray{started} << "en" << "Maintenance under way · Phone system upgrade";
	QTest::newRow("en cours") << QJsonArray{started} << "fr" << "Maintenance en cours · Mise à niveau";
	// Three notices qualify: the first is written out and the other two are counted.
	QTest::newRow("more") << QJsonArray{started, incident, bare} << "en"
			      << "Maintenance under way · Phone system upgrade (+2 more)";
	QTest::newRow("autres") << QJsonArray{started, incident} << "fr" << "Maintenance en cours · Mise à niveau (+1 autres)";
	QTest::newRow("incident's first line") << QJsonArray{incident} << "en" << "Incident · Calls to Europe fail";
	QTest::newRow("bare incident") << QJsonArray{bare} << "en" << "Incident";
	/* A coming maintenance says its date and its time of day as every
	 * screen writes one. */
	const QDateTime nineFifteen(QDate::currentDate().addDays(2), QTime(9, 15));
	QJsonObject coming = maintenance;
	coming.insert("starts_at", nineFifteen.toSecsSinceEpoch());
	// The date is formatted by QLocale because its short form depends on the locale data in use.
	// The time is written out here, so its form is fixed by the test.
	QTest::newRow("coming") << QJsonArray{coming} << "en"
				<< "Maintenance on " + QLocale("en_CA").toString(nineFifteen.date(), QLocale::ShortFormat) +
					   ", 9:15 AM · Phone system upgrade";
	QTest::newRow("à venir") << QJsonArray{coming} << "fr"
				 << "Maintenance le " + QLocale("fr_CA").toString(nineFifteen.date(), QLocale::ShortFormat) +
					    ", 9 h 15 · Mise à niveau";
	// One row for all that must stay out: a maintenance that is over, a closed incident, an
	// information and a message.
	QTest::newRow("none qualifies") << QJsonArray{ended, closedIncident, info, askingLogs} << "en" << "";
}

void TestNoticesPage::bannerTexts()
{
	QFETCH(QJsonArray, notices);
	QFETCH(QString, language);
	QFETCH(QString, text);

	core_->setLanguageMode(language);
	deliver("core.ready");
	QVERIFY(show("Window { width: 684; height: 200\n"
		     "  NoticeBanner { objectName: 'banner'; width: parent.width } }"));
	setNotices(notices);
	QQuickItem *banner = item("banner");
	QCOMPARE(banner->isVisible(), !text.isEmpty());
	// Height is checked as well as visibility, so that a hidden banner leaves no empty strip.
	QCOMPARE(banner->height() > 0, !text.isEmpty());
	if (!text.isEmpty())
		QCOMPARE(textOf("bannerText"), text);
}

void TestNoticesPage::bannerOpensTheNotice()
{
	QVERIFY(showMain());
	QJsonObject coming = maintenance;
	coming.insert("starts_at", inHours(30));
	// The message comes first in the list but isn't for the banner, which must pass over it to the
	// maintenance.
	setNotices({askingLogs, coming});
	QQuickItem *banner = item("noticeBanner");
	QVERIFY(banner->isVisible());
	// The date changes with the day of the run, so only the start of the text is compared.
	QVERIFY(textOf("bannerText").startsWith("Maintenance on "));
	shoot("banner-main");
	const QJsonObject probed = probe(item("noticeBanner"), "notice-banner");
	QCOMPARE(probed.value("id").toString(), QString("m1"));
	// The click lands where the banner reports its Details to be, through the window like a real
	// one.
	QVERIFY(clickAt(probed.value("details")));
	// The page would open the first notice, q1, on its own; this title shows that the banner's
	// choice was followed.
	QCOMPARE(textOf("detailTitle"), QString("Phone system upgrade"));
}

/* The open notice's row: its date and state read on the selection (4.5:1
 * at least, as drawn), in both themes. */
void TestNoticesPage::openRowReadsWell_data()
{
	QTest::addColumn<QString>("mode");
	QTest::newRow("light") << "light";
	QTest::newRow("dark") << "dark";
}

void TestNoticesPage::openRowReadsWell()
{
	QFETCH(QString, mode);
	theme_->setMode(mode);
	QVERIFY(showPage());
	QJsonObject dated = closedMessage;
	// Three days back, as a double because JSON numbers are doubles.
	dated.insert("created_at", double(QDateTime::currentSecsSinceEpoch() - 3 * 86400));
	setNotices({dated});
	// The rows of the list may be created a little after the event, so this waits for one.
	QTRY_VERIFY(item("rowWhen"));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QImage shot = window_->grabWindow();
	for (const char *name : {"rowWhen", "rowState"}) {
		QQuickItem *text = item(name);
		QVERIFY(!text->property("text").toString().isEmpty());
		// The box is as wide as the drawn text, not as the item, so the measure isn't taken over
		// empty space.
		const QRect box = text->mapRectToScene(QRectF(0, 0, text->property("contentWidth").toReal(),
							      text->height())).toAlignedRect();
		QVERIFY2(inkContrast(shot.copy(box)) >= 4.5, name);
	}
	shoot("notices-open-row-" + mode);
}

/* Beside a call card the page is narrow: the list gives way, and the
 * answer field keeps most of the open notice's width, beside a Send as
 * wide as its word, inside the pane. */
void TestNoticesPage::narrowPageKeepsTheAnswerWide()
{
	// 532 pixels across against the 684 of the other tests.
	deliver("core.ready");
	QVERIFY(show("Window { width: 532; height: 560; color: Theme.bg\n"
		     "  NoticesPage { objectName: 'page'; anchors.fill: parent; shown: true } }"));
	setNotices({askingLogs});
	QTRY_VERIFY(item("reply")->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *reply = item("reply");
	QQuickItem *send = item("replyButton");
	QQuickItem *detail = item("detail");
	QVERIFY2(reply->width() >= 150, qPrintable(QString::number(reply->width())));
	// The minimum of 150 alone could be met while the button took the larger part, so the two
	// widths are compared too.
	QVERIFY(reply->width() > 2 * send->width());
	/* Everything inside the window. */
	const auto right = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width(), 0)).x(); };
	// Right edges are compared in scene coordinates, since the items have different parents.
	QVERIFY(right(send) <= right(detail));
	QVERIFY(right(detail) <= window_->width());
	// The list gives way but must not shrink to nothing.
	QVERIFY(item("list")->width() >= 140);
	shoot("notices-narrow");
}

// These tests open windows, so they need the full application and not the one without a GUI.
QTEST_MAIN(TestNoticesPage)
#include "tst_noticespage.moc"
