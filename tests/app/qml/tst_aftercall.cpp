// The after-call panel: what it tells of the ended call, which actions it
// offers for the number, what each asks of Core, the note for a number
// nobody knows, its closing 10 s after it was shown unless touched (and
// not while the page beside it would widen under the pointer), and when
// the main window shows it; its time moves on with the clock, and this
// computer's own line is named by the line.
#include "core_double.h"
#include "quick_texts.h"
#include "screen_test.h"
#include "shifted_wallclock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

const QString outside = "5145550123";

qint64 now()
{
	return QDateTime::currentSecsSinceEpoch();
}

/* The history row of an ended call with an outside number. */
QVariantMap ended(const QString &dir, int duration, QVariantMap extra = {})
{
	QVariantMap row{{"id", "c7:" + QString::number(now() * 1000)},
			{"number", outside},
			{"name", outside},
			{"dir", dir},
			{"missed", false},
			{"elsewhere", false},
			{"declined", false},
			{"started", now() - duration},
			{"duration", duration},
			{"account", "l1"},
			{"did", ""}};
	row.insert(extra);
	return row;
}

/* The probe's action buttons that are shown. */
QStringList shownButtons(const QJsonObject &report)
{
	QStringList shown;
	for (const char *name : {"callBack", "sms", "chat", "contact", "unmark", "report"})
		if (report.value(name).isArray())
			shown << name;
	return shown;
}

} // namespace

class TestAfterCall : public ScreenTest
{
	Q_OBJECT

private slots:
	void statusAndWhen_data();
	void statusAndWhen();
	void titleAndName_data();
	void titleAndName();
	void ownLineIsNamedByTheLine_data();
	void ownLineIsNamedByTheLine();
	void whenMovesOnWithTheClock();
	void frenchTexts();
	void actionsForTheNumber_data();
	void actionsForTheNumber();
	void callAgainWhereItCanGo_data();
	void callAgainWhereItCanGo();
	void noteIsAsked_data();
	void noteIsAsked();
	void callBackLine_data();
	void callBackLine();
	void textAndMessageLeave_data();
	void textAndMessageLeave();
	void contactAndSpamTouch();
	void savedContactTakesTheQuestionAway();
	void savedContactNamesTheNumber();
	void noteIsKept();
	void noteWrittenOnTheCardIsKept();
	void clipOfTheCallPlays();
	void idleClose_data();
	void idleClose();
	void restingPointerDoesNotTouch();
	void pageBesideItKeepsItsPlaceUnderThePointer();
	void mainShowsEndedCalls_data();
	void mainShowsEndedCalls();
	void touchedPanelComesBackAfterMissedCall();
	void textOpensMessages();

private:
	QObject *showPanel(const QVariantMap &row);
	QObject *panel_ = nullptr;
};

QObject *TestAfterCall::showPanel(const QVariantMap &row)
{
	if (!window_) {
		if (!show("Window { width: 420; height: 900\n"
			  " AfterCallPanel { objectName: \"panel\"; width: 380; height: parent.height;"
			  " visible: number !== \"\" }\n"
			  " PersonCard { objectName: \"card\" } }"))
			return nullptr;
		panel_ = item("panel");
	}
	QMetaObject::invokeMethod(panel_, "show", Q_ARG(QVariant, row));
	return panel_;
}

void TestAfterCall::statusAndWhen_data()
{
	QTest::addColumn<QVariantMap>("row");
	QTest::addColumn<QString>("status");
	QTest::addColumn<QString>("when");

	QTest::newRow("outgoing, never answered") << ended("out", 0) << "No answer" << "just now";
	QTest::newRow("answered") << ended("in", 3723) << "Call ended" << "  ·  1:02:03";
	QTest::newRow("answered a minute") << ended("out", 61) << "Call ended" << "  ·  1:01";
	QTest::newRow("declined") << ended("in", 0, {{"declined", true}}) << "You declined the call" << "just now";
	QTest::newRow("number not found") << ended("out", 0, {{"code", 404}}) << "Number not found" << "just now";
	QTest::newRow("busy") << ended("out", 0, {{"code", 486}}) << "Busy" << "just now";
	QTest::newRow("cancelled by the user") << ended("out", 0, {{"code", 487}}) << "Cancelled" << "just now";
	QTest::newRow("no answer in time") << ended("out", 0, {{"code", 408}}) << "No answer" << "just now";
	QTest::newRow("no start time") << ended("out", 0, {{"started", 0}}) << "No answer" << "";
}

void TestAfterCall::statusAndWhen()
{
	QFETCH(QVariantMap, row);
	QFETCH(QString, status);
	QFETCH(QString, when);

	/* The answer of an hour-long call lies an hour back; it ended just
	 * now, which the time counts from. */
	if (row.value("duration").toInt() > 0)
		row.insert("started", now() - row.value("duration").toInt() - 10);
	QVERIFY(showPanel(row));
	QCOMPARE(nextProbe("after-call").value("status").toString(), status);
	const QString shown = item("when")->property("text").toString();
	if (row.value("duration").toInt() > 0)
		QCOMPARE(shown, "just now" + when);
	else
		QCOMPARE(shown, when);
}

void TestAfterCall::titleAndName_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("title");
	QTest::addColumn<QString>("avatar");
	QTest::addColumn<bool>("numberLine");

	QTest::newRow("a name") << outside << "élise Tremblay" << "élise Tremblay" << "É" << true;
	QTest::newRow("the number as its name") << outside << outside << "(514) 555-0123" << "#" << false;
	QTest::newRow("no name") << "201" << "" << "201" << "#" << false;
}

void TestAfterCall::titleAndName()
{
	QFETCH(QString, number);
	QFETCH(QString, name);
	QFETCH(QString, title);
	QFETCH(QString, avatar);
	QFETCH(bool, numberLine);

	QVERIFY(showPanel(ended("out", 5, {{"number", number}, {"name", name}})));
	const QJsonObject report = nextProbe("after-call");
	QCOMPARE(report.value("number").toString(), number);
	QCOMPARE(report.value("title").toString(), title);
	QCOMPARE(item("avatar")->property("text").toString(), avatar);
	QCOMPARE(item("numberLine")->isVisible(), numberLine);
	if (numberLine)
		QCOMPARE(item("numberLine")->property("text").toString(), QString("(514) 555-0123"));
}

void TestAfterCall::ownLineIsNamedByTheLine_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("name");

	QTest::newRow("its number") << "5145550101" << "Alice Martin";
	QTest::newRow("its extension") << "101" << "Alice Martin";
	QTest::newRow("its address") << "alice" << "";
}

/* A call with this computer's own line, by its number, its extension (of
 * the directory entry of its number) or its address, is named by the
 * line, as History names it. */
void TestAfterCall::ownLineIsNamedByTheLine()
{
	QFETCH(QString, number);
	QFETCH(QString, name);

	listAccounts({QJsonObject{{"id", "prov:a"}, {"aor", "sip:alice@127.0.0.1"}, {"line", 1},
				  {"display_name", "Alice Martin"}, {"caller_id", "+15145550101"}}});
	setDirectory({QJsonObject{{"name", "Alice Martin"}, {"number", "+1 (514) 555-0101"},
				  {"extension", "101"}}});
	QVERIFY(showPanel(ended("out", 5, {{"number", number}, {"name", name}})));
	/* Touched: it stays however slowly the test runs. */
	panel_->setProperty("touched", true);
	auto *panel = qobject_cast<QQuickItem *>(panel_);
	QTRY_COMPARE(textOf("title", panel), QString("Alice Martin (alice)"));
	QVERIFY(visibleTexts(panel).contains("Alice Martin (alice)"));
}

/* A call of the minute's start reads "just now", then "1 min ago" once the
 * minute has turned while the panel shows; a window hidden meanwhile
 * shows the time of when it shows again. */
void TestAfterCall::whenMovesOnWithTheClock()
{
	const QDateTime minute(QDate::currentDate(), QTime(12, 0));
	ShiftedWallClock clock;
	clock.set(minute.addSecs(5));
	const auto drawn = [this] {
		QQuickItem *when = item("when", qobject_cast<QQuickItem *>(panel_));
		return when && when->isVisible() ? when->property("text").toString() : QString();
	};
	QVERIFY(showPanel(ended("out", 0, {{"started", minute.toSecsSinceEpoch()}})));
	panel_->setProperty("touched", true);
	QTRY_COMPARE(drawn(), QString("just now"));

	/* Shown again just before the minute turns: the turn comes while it
	 * shows. */
	QVERIFY(clock.setWhileHidden(window_, minute.addSecs(60).addMSecs(-1500)));
	QTRY_COMPARE_WITH_TIMEOUT(drawn(), QString("1 min ago"), 30000);
	QVERIFY(visibleTexts(qobject_cast<QQuickItem *>(panel_)).contains("1 min ago"));

	QVERIFY(clock.setWhileHidden(window_, minute.addSecs(12 * 60 + 5)));
	QTRY_COMPARE(drawn(), QString("12 min ago"));
}

void TestAfterCall::frenchTexts()
{
	core_->setLanguageMode("fr");
	setSpam(outside, "mine");
	QVERIFY(showPanel(ended("in", 42, {{"did", "5145550100"}})));
	QCOMPARE(item("status")->property("text").toString(), QString("Appel terminé"));
	QCOMPARE(item("ownNumber")->property("text").toString(), QString("Votre numéro\u00a0: (514) 555-0100"));
	QCOMPARE(item("unmark")->property("caption").toString(), QString("Ce n’est pas un spam"));
	QCOMPARE(item("contact")->property("caption").toString(), QString("Ajouter un contact"));
	QCOMPARE(item("note")->property("placeholderText").toString(),
		 QString("Ex.\u00a0: Jean, plombier, rappeler lundi"));
	QCOMPARE(item("spamBadge")->childItems().at(0)->property("text").toString(), QString("Spam signalé"));
}

void TestAfterCall::actionsForTheNumber_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<bool>("contact");
	QTest::addColumn<QString>("spam");
	QTest::addColumn<QStringList>("buttons");
	QTest::addColumn<QString>("caption");
	QTest::addColumn<QString>("badge");

	QTest::newRow("unknown outside number")
		<< outside << false << "" << QStringList{"callBack", "sms", "contact", "report"}
		<< "Add contact" << "";
	QTest::newRow("9 digits: no text, no spam")
		<< "514555012" << false << "" << QStringList{"callBack", "contact"} << "Add contact" << "";
	QTest::newRow("an extension: a message, never unknown")
		<< "2042" << false << "" << QStringList{"callBack", "chat", "contact"} << "Contact" << "";
	QTest::newRow("7 digits: no extension")
		<< "5550123" << false << "" << QStringList{"callBack", "contact"} << "Add contact" << "";
	QTest::newRow("marked by the user")
		<< outside << false << "mine" << QStringList{"callBack", "sms", "contact", "unmark"}
		<< "Add contact" << "Reported spam";
	QTest::newRow("listed by the service, still reportable")
		<< outside << false << "confirmed" << QStringList{"callBack", "sms", "contact", "report"}
		<< "Add contact" << "Likely spam";
	QTest::newRow("a contact's number")
		<< outside << true << "" << QStringList{"callBack", "sms", "contact"} << "Contact" << "";
	QTest::newRow("a feature code: no one's number to keep, nor to call again")
		<< "**100#200" << false << "" << QStringList{} << "Add contact" << "";
}

void TestAfterCall::actionsForTheNumber()
{
	QFETCH(QString, number);
	QFETCH(bool, contact);
	QFETCH(QString, spam);
	QFETCH(QStringList, buttons);
	QFETCH(QString, caption);
	QFETCH(QString, badge);

	setMessaging(true, true);
	if (contact)
		setContacts({contactRecord("c1", "Plomberie Roy", {number})});
	setSpam(number, spam);
	QVERIFY(showPanel(ended("in", 30, {{"number", number}, {"name", ""}})));
	const QJsonObject report = nextProbe("after-call");
	QCOMPARE(shownButtons(report), buttons);
	QCOMPARE(report.value("spam").toString(), spam);
	QCOMPARE(item("contact")->property("caption").toString(), caption);
	QCOMPARE(item("spamBadge")->isVisible(), !badge.isEmpty());
	if (!badge.isEmpty())
		QCOMPARE(item("spamBadge")->childItems().at(0)->property("text").toString(), badge);
}

void TestAfterCall::callAgainWhereItCanGo_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<int>("code");
	QTest::addColumn<bool>("offered");

	QTest::newRow("busy") << outside << 486 << true;
	QTest::newRow("no answer") << outside << 408 << true;
	QTest::newRow("not allowed") << "101" << 403 << false;
	QTest::newRow("a feature code") << "**102#200" << 0 << false;
}

/* "Call again" only where a new call may go: never for a feature code,
 * nor for a call the phone system does not allow; the keys land on
 * Close then. */
void TestAfterCall::callAgainWhereItCanGo()
{
	QFETCH(QString, number);
	QFETCH(int, code);
	QFETCH(bool, offered);

	QVERIFY(showPanel(ended("out", 0, {{"number", number}, {"name", ""}, {"code", code}})));
	QCOMPARE(nextProbe("after-call").value("callBack").isArray(), offered);
	QCOMPARE(item("callBack")->isVisible(), offered);
	QMetaObject::invokeMethod(panel_, "takeFocus", Q_ARG(QVariant, true));
	QCOMPARE(window_->activeFocusItem()->objectName(), QString(offered ? "callBack" : "close"));
}

void TestAfterCall::noteIsAsked_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<bool>("memoAsk");
	QTest::addColumn<QString>("note");
	QTest::addColumn<bool>("clip");
	QTest::addColumn<bool>("asking");

	QTest::newRow("unknown number") << outside << true << "" << false << true;
	QTest::newRow("not asked") << outside << false << "" << false << false;
	QTest::newRow("not asked, a note kept") << outside << false << "plumber" << false << true;
	QTest::newRow("not asked, a clip of the call") << outside << false << "" << true << true;
	QTest::newRow("an extension") << "2042" << true << "" << false << false;
	QTest::newRow("a feature code") << "**100#200" << true << "" << false << false;
}

void TestAfterCall::noteIsAsked()
{
	QFETCH(QString, number);
	QFETCH(bool, memoAsk);
	QFETCH(QString, note);
	QFETCH(bool, clip);
	QFETCH(bool, asking);

	/* An extension is never unknown to the bridge. */
	setMemos(clip ? QJsonArray{memoClip("m1", "c7", number, double(now()))} : QJsonArray(),
		 note.isEmpty() ? QJsonArray() : QJsonArray{QJsonObject{{"number", number}, {"text", note}}});
	deliver("settings.changed",
		{{"settings", QJsonObject{{"calls.memo_ask", QJsonObject{{"v", memoAsk}, {"src", "user"}}}}}});
	QVERIFY(showPanel(ended("in", 30, {{"number", number}})));
	const QJsonObject report = nextProbe("after-call");
	QCOMPARE(report.value("asking").toBool(), asking);
	QCOMPARE(report.value("noteField").isArray(), asking);
	QCOMPARE(report.value("note").toString(), note);
	QCOMPARE(report.value("clip").toString(), QString(clip ? "m1" : ""));
}

void TestAfterCall::callBackLine_data()
{
	QTest::addColumn<QVariantMap>("row");
	QTest::addColumn<QString>("account");
	/* Whom the user calls: back the one who called, again the one the
	 * user called. */
	QTest::addColumn<QString>("caption");

	QTest::newRow("incoming: its own line") << ended("in", 30, {{"account", "l2"}}) << "l2"
						<< "Call back";
	QTest::newRow("incoming without a line") << ended("in", 30, {{"account", QVariant()}}) << ""
						 << "Call back";
	QTest::newRow("outgoing: the line it last called in on") << ended("out", 30) << "l2"
								  << "Call again";
	QTest::newRow("outgoing to a number that never called in")
		<< ended("out", 30, {{"number", "5145559999"}}) << "" << "Call again";
}

void TestAfterCall::callBackLine()
{
	QFETCH(QVariantMap, row);
	QFETCH(QString, account);
	QFETCH(QString, caption);

	addLine("l1");
	addLine("l2");
	/* The number called in on l2 earlier (a call held back by
	 * do-not-disturb is such a history row). */
	deliver("call.dnd", {{"peer", "sip:" + outside + "@127.0.0.1"}, {"account", "l2"}, {"at", 100}});
	QVERIFY(showPanel(row));
	QCOMPARE(item("callBack")->property("caption").toString(), caption);
	CoreDouble::clearCommands();
	QVERIFY(clickAt(nextProbe("after-call").value("callBack")));
	QVERIFY(!item("panel")->isVisible());
	const QJsonObject ask = CoreDouble::lastCommand("caller_id.suggest");
	QCOMPARE(ask.value("to").toString(), row.value("number").toString());
	QCOMPARE(ask.value("account").toString(), account);
	QCOMPARE(countOf("memo.stop"), 1);
}

void TestAfterCall::textAndMessageLeave_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("button");
	QTest::addColumn<QByteArray>("signal");

	QTest::newRow("text") << outside << "sms" << QByteArray(SIGNAL(smsRequested(QString)));
	QTest::newRow("message") << "2042" << "chat" << QByteArray(SIGNAL(chatRequested(QString)));
}

void TestAfterCall::textAndMessageLeave()
{
	QFETCH(QString, number);
	QFETCH(QString, button);
	QFETCH(QByteArray, signal);

	setMessaging(true, true);
	QVERIFY(showPanel(ended("out", 30, {{"number", number}})));
	QSignalSpy requested(panel_, signal.constData());
	QVERIFY(clickAt(nextProbe("after-call").value(button)));
	QCOMPARE(requested.count(), 1);
	QCOMPARE(requested.at(0).at(0).toString(), number);
	QVERIFY(!panel_->property("visible").toBool());
}

void TestAfterCall::contactAndSpamTouch()
{
	QVERIFY(showPanel(ended("in", 30)));
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	QJsonObject report = nextProbe("after-call");
	QCOMPARE(report.value("touched").toBool(), false);
	QVERIFY(clickAt(report.value("contact")));
	QVERIFY(panel_->property("touched").toBool());
	/* The panel's contact editor opens on the number. */
	QObject *editor = panel_->findChild<QObject *>("contactEditor");
	QTRY_VERIFY(editor->property("opened").toBool());
	QCOMPARE(notices.count(), 0);
	QMetaObject::invokeMethod(editor, "close");

	setSpam(outside, "mine");
	QVERIFY(showPanel(ended("in", 30)));
	QVERIFY(!panel_->property("touched").toBool());
	QVERIFY(clickAt(nextProbe("after-call").value("unmark")));
	QVERIFY(panel_->property("touched").toBool());
	QCOMPARE(argsOf("spam.unmark"), (QJsonObject{{"number", outside}}));
	QCOMPARE(nextProbe("after-call").value("spamYes"), QJsonValue());
}

void TestAfterCall::savedContactTakesTheQuestionAway()
{
	QVERIFY(showPanel(ended("in", 30, {{"name", "Plomberie Roy"}})));
	QJsonObject report = nextProbe("after-call");
	QVERIFY(report.value("asking").toBool());
	QVERIFY(report.value("report").isArray());

	/* The contact is saved: the contacts reload, the number is known. */
	setContacts({contactRecord("c1", "Plomberie Roy", {outside})});
	report = nextProbe("after-call");
	QCOMPARE(item("contact")->property("caption").toString(), QString("Contact"));
	QVERIFY(!report.value("report").isArray());
	QVERIFY(!report.value("asking").toBool());
	QCOMPARE(report.value("title").toString(), QString("Plomberie Roy"));
}

void TestAfterCall::savedContactNamesTheNumber()
{
	QVERIFY(showPanel(ended("in", 30)));
	QCOMPARE(nextProbe("after-call").value("title").toString(), QString("(514) 555-0123"));

	/* Saved from the panel's own contact editor: the panel names it. */
	setContacts({contactRecord("c1", "Plomberie Roy", {outside})});
	QCOMPARE(nextProbe("after-call").value("title").toString(), QString("Plomberie Roy"));
	QCOMPARE(panel_->property("name").toString(), QString("Plomberie Roy"));
}

void TestAfterCall::noteIsKept()
{
	setMemos({}, {QJsonObject{{"number", outside}, {"text", "plumber"}}});
	QVERIFY(showPanel(ended("in", 30)));
	QCOMPARE(nextProbe("after-call").value("note").toString(), QString("plumber"));
	QQuickItem *note = item("note");

	/* The same text, blanks aside, sends nothing. */
	click(note);
	QVERIFY(note->hasActiveFocus());
	QVERIFY(panel_->property("touched").toBool());
	QTest::keyClick(window_, Qt::Key_End);
	type("  ");
	note->setFocus(false);
	QCOMPARE(countOf("memo.note"), 0);

	/* A new text is kept as soon as the field loses the focus. */
	click(note);
	type(", Monday");
	note->setFocus(false);
	QCOMPARE(argsOf("memo.note"), (QJsonObject{{"number", outside}, {"text", "plumber  , Monday"}}));

	/* Cleared and closed: the note goes, and closing tells the user
	 * nothing. */
	setMemos({}, {QJsonObject{{"number", outside}, {"text", "plumber  , Monday"}}});
	note->setProperty("text", "");
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	QVERIFY(clickAt(nextProbe("after-call").value("close")));
	QCOMPARE(argsOf("memo.note"), (QJsonObject{{"number", outside}, {"text", ""}}));
	QCOMPARE(countOf("memo.note"), 2);
	QCOMPARE(panel_->property("number").toString(), QString());
	QCOMPARE(noticesOf(notices), QStringList());
}

/* The card's note of the caller, written while the panel of the call
 * still shows: neither the panel's closing by itself nor its next showing
 * writes the panel's own field over it. */
void TestAfterCall::noteWrittenOnTheCardIsKept()
{
	QVERIFY(showPanel(ended("in", 30)));
	QCOMPARE(nextProbe("after-call").value("note").toString(), QString());

	QObject *card = window_->findChild<QObject *>("card");
	QVERIFY(card);
	QMetaObject::invokeMethod(card, "openFor", Q_ARG(QVariant, outside), Q_ARG(QVariant, QString()));
	QTRY_VERIFY(card->property("opened").toBool());
	click(item("personNote"));
	type("Plumber quote");
	QTest::keyClick(window_, Qt::Key_Return);
	QCOMPARE(argsOf("memo.note"), (QJsonObject{{"number", outside}, {"text", "Plumber quote"}}));
	setMemos({}, {QJsonObject{{"number", outside}, {"text", "Plumber quote"}}});
	QCOMPARE(item("note")->property("text").toString(), QString("Plumber quote"));
	QMetaObject::invokeMethod(card, "close");

	QMetaObject::invokeMethod(panel_->findChild<QObject *>("idle"), "triggered");
	QCOMPARE(panel_->property("number").toString(), QString());
	QVERIFY(showPanel(ended("in", 30)));
	QVERIFY(showPanel(ended("out", 0)));
	QCOMPARE(countOf("memo.note"), 1);
	QCOMPARE(nextProbe("after-call").value("note").toString(), QString("Plumber quote"));
}

void TestAfterCall::clipOfTheCallPlays()
{
	setMemos({memoClip("m1", "c7", outside, double(now()), {{"seconds", 12}})});
	QVERIFY(showPanel(ended("in", 30)));
	QCOMPARE(nextProbe("after-call").value("clip").toString(), QString("m1"));
	QCOMPARE(textOf("memoLength"), QString("12 s"));
	/* The panel's row has no delete button. */
	QVERIFY(!item("memoDelete")->isVisible());

	click(item("memoPlay"));
	QCOMPARE(argsOf("memo.play"), (QJsonObject{{"clip", "m1"}, {"voices", "both"}}));
	deliver("memo.playback", {{"clip", "m1"}, {"state", "playing"}});
	QCOMPARE(item("memoPlay")->property("iconName").toString(), QString("stop"));

	/* Closing stops it, and tells the user nothing. */
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	QVERIFY(clickAt(nextProbe("after-call").value("close")));
	QCOMPARE(countOf("memo.stop"), 1);
	QCOMPARE(noticesOf(notices), QStringList());
}

void TestAfterCall::idleClose_data()
{
	QTest::addColumn<QString>("touch");
	QTest::addColumn<bool>("closes");

	QTest::newRow("never touched") << "" << true;
	QTest::newRow("pointer moved over it") << "hover" << false;
	QTest::newRow("note focused") << "focus" << false;
	QTest::newRow("touched, then a new row") << "reshown" << true;
}

void TestAfterCall::idleClose()
{
	QFETCH(QString, touch);
	QFETCH(bool, closes);

	QVERIFY(showPanel(ended("out", 0)));
	auto *idle = panel_->findChild<QObject *>("idle");
	QVERIFY(idle);
	QCOMPARE(idle->property("interval").toInt(), 10000);
	QCOMPARE(idle->property("repeat").toBool(), false);
	QVERIFY(idle->property("running").toBool());

	if (touch == "hover") {
		QTest::mouseMove(window_, QPoint(200, 300));
		QTest::mouseMove(window_, QPoint(210, 310));
		QTRY_VERIFY(panel_->property("touched").toBool());
		/* Leaving again doesn't untouch it. */
		QTest::mouseMove(window_, QPoint(410, 300));
	} else if (touch == "focus") {
		item("note")->forceActiveFocus();
		QVERIFY(panel_->property("touched").toBool());
	} else if (touch == "reshown") {
		panel_->setProperty("touched", true);
		idle->setProperty("running", false);
		QVERIFY(showPanel(ended("out", 0)));
		QVERIFY(idle->property("running").toBool());
	}
	QVERIFY(nextProbe("after-call").value("touched").toBool() != closes);
	/* Ten seconds went by: closing by itself stops the memo playback,
	 * without a word to the user. */
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	QMetaObject::invokeMethod(idle, "triggered");
	QCOMPARE(panel_->property("number").toString(), closes ? QString() : outside);
	QCOMPARE(panel_->property("visible").toBool(), !closes);
	QCOMPARE(countOf("memo.stop"), closes ? 1 : 0);
	QCOMPARE(noticesOf(notices), QStringList());
}

void TestAfterCall::restingPointerDoesNotTouch()
{
	/* The pointer rests where the panel appears, as after hanging up in
	 * the calls column. */
	QVERIFY(showPanel({}));
	QTest::mouseMove(window_, QPoint(200, 300));
	QVERIFY(showPanel(ended("out", 42)));
	QVERIFY(panel_->property("visible").toBool());
	QVERIFY(!nextProbe("after-call").value("touched").toBool());
	QVERIFY(!nextProbe("after-call").value("touched").toBool());
	/* It moves: the first move inside may only mark where the pointer
	 * is, the next one touches. */
	QTest::mouseMove(window_, QPoint(205, 310));
	QTest::mouseMove(window_, QPoint(210, 320));
	QTRY_VERIFY(panel_->property("touched").toBool());
}

/* Settings open beside the panel, the pointer over the window: the ten
 * seconds go by and the page's switches stay where the user saw them;
 * the panel closes once the pointer has left the window. */
void TestAfterCall::pageBesideItKeepsItsPlaceUnderThePointer()
{
	QVERIFY(showMain());
	root_->setProperty("page", 3);
	QQuickItem *panel = item("afterCallPanel");
	emit core_->callEnded(ended("out", 42));
	QVERIFY(panel->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *settings = item("settingsPage");
	QVERIFY(settings);
	QQuickItem *toggle = nullptr;
	for (QQuickItem *child : settings->findChildren<QQuickItem *>())
		if (QString(child->metaObject()->className()).startsWith("ToggleSwitch") && child->isVisible()) {
			toggle = child;
			break;
		}
	QVERIFY(toggle);
	const QPointF seen = toggle->mapToScene(QPointF(0, 0));
	QTest::mouseMove(window_, QPoint(300, 300));
	QTest::mouseMove(window_, QPoint(302, 302));

	QMetaObject::invokeMethod(panel->findChild<QObject *>("idle"), "triggered");
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QVERIFY(panel->isVisible());
	QCOMPARE(toggle->mapToScene(QPointF(0, 0)), seen);

	QTest::mouseMove(window_, QPoint(-20, -20));
	QTRY_VERIFY(!panel->isVisible());
	QCOMPARE(panel->property("number").toString(), QString());
}

void TestAfterCall::mainShowsEndedCalls_data()
{
	QTest::addColumn<QVariantMap>("row");
	QTest::addColumn<QString>("status");

	QTest::newRow("unanswered outgoing") << ended("out", 0) << "No answer";
	QTest::newRow("answered outgoing") << ended("out", 42) << "Call ended";
	QTest::newRow("answered incoming") << ended("in", 42) << "Call ended";
	QTest::newRow("declined") << ended("in", 0, {{"declined", true}}) << "You declined the call";
	QTest::newRow("missed") << ended("in", 0, {{"missed", true}}) << "";
	QTest::newRow("answered elsewhere") << ended("in", 0, {{"elsewhere", true}}) << "";
}

void TestAfterCall::mainShowsEndedCalls()
{
	QFETCH(QVariantMap, row);
	QFETCH(QString, status);

	QVERIFY(showMain());
	QQuickItem *panel = item("afterCallPanel");
	QVERIFY(!panel->isVisible());
	emit core_->callEnded(row);
	QCOMPARE(panel->isVisible(), !status.isEmpty());
	if (status.isEmpty()) {
		QCOMPARE(panel->property("number").toString(), QString());
		return;
	}
	QCOMPARE(item("status")->property("text").toString(), status);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(panel->width(), 380.0);
	/* Down to the strip where the toast shows. */
	QVERIFY(window_->property("toastRoom").toReal() > 0);
	QCOMPARE(panel->height(), window_->height() - window_->property("toastRoom").toReal());
}

void TestAfterCall::touchedPanelComesBackAfterMissedCall()
{
	QVERIFY(showMain());
	QQuickItem *panel = item("afterCallPanel");
	emit core_->callEnded(ended("out", 42));
	QVERIFY(panel->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QPointF inside = panel->mapToScene(QPointF(panel->width() / 2, 200));
	QTest::mouseMove(window_, inside.toPoint());
	QTest::mouseMove(window_, inside.toPoint() + QPoint(10, 10));
	QTRY_VERIFY(panel->property("touched").toBool());

	/* A call comes in: the panel makes way, keeping its row. */
	const QJsonObject ringing{{"call", "c9"}, {"state", "incoming"}, {"dir", "in"},
				  {"peer", "sip:5145557777@127.0.0.1"}, {"account", "l1"}};
	deliver("call.state", ringing);
	QVERIFY(!panel->isVisible());
	/* It ends unanswered: a missed call gets no panel of its own. */
	QJsonObject gone = ringing;
	gone.insert("state", "ended");
	gone.insert("code", 487);
	deliver("call.state", gone);
	QTRY_COMPARE(core_->calls()->count(), 0);
	QVERIFY(panel->isVisible());
	QCOMPARE(panel->property("number").toString(), outside);
	QVERIFY(panel->property("touched").toBool());
}

void TestAfterCall::textOpensMessages()
{
	QVERIFY(showMain());
	setMessaging(true, false);
	emit core_->callEnded(ended("out", 42));
	QVERIFY(clickAt(nextProbe("after-call").value("sms")));
	QCOMPARE(root_->property("page").toInt(), 7);
	QVERIFY(!item("afterCallPanel")->isVisible());
}

QTEST_MAIN(TestAfterCall)
#include "tst_aftercall.moc"
