// The text conversations' list over a fake link: however many events come
// while an "sms.list" is asked for, one more round follows it and shows
// the latest list; a round the link drops does not stop later ones; a
// row follows its box's new label; a list again keeps one copy of each
// row that did not change, shared by the texts and the list shown.
#include "message_areas.h"

#include <QJsonArray>
#include <QtTest>

namespace {

const QString box = QStringLiteral("15550100");

QJsonObject smsConv(const QString &remote, double at, int unread = 0)
{
	return {{"id", "sms:" + box + "/" + remote}, {"did", box}, {"remote", remote},
		{"last_at", at}, {"unread", unread}, {"last", QJsonObject{{"body", "text"}}}};
}

QJsonArray boxes(const QString &label)
{
	return {QJsonObject{{"did", box}, {"label", label}, {"can_send", true}}};
}

int sentCount(const MessageAreas &a, const QString &cmd)
{
	return int(a.link.sentNames().count(cmd));
}

void answerRound(MessageAreas &a, const QJsonArray &convs, const QString &label = {})
{
	QVERIFY(a.link.answer("sms.state", {{"enabled", true}, {"mailboxes", boxes(label)}}));
	int unread = 0;
	for (const QJsonValue &c : convs)
		unread += c.toObject().value("unread").toInt();
	QVERIFY(a.link.answer("sms.list", {{"conversations", convs}, {"unread", unread}}));
}

} // namespace

class TestTextMessages : public QObject
{
	Q_OBJECT

private slots:
	void eventsWhileAskingMakeOneMoreRound_data();
	void eventsWhileAskingMakeOneMoreRound();
	void droppedRoundLetsTheNextGo();
	void rowsTakeTheBoxesNewLabel();
	void listAgainKeepsOneCopyOfEachRow();
};

void TestTextMessages::eventsWhileAskingMakeOneMoreRound_data()
{
	QTest::addColumn<int>("events");
	QTest::newRow("none") << 0;
	QTest::newRow("one") << 1;
	QTest::newRow("many") << 40;
}

void TestTextMessages::eventsWhileAskingMakeOneMoreRound()
{
	QFETCH(int, events);
	MessageAreas a;
	a.texts.refresh();
	for (int i = 0; i < events; ++i)
		QVERIFY(a.link.speak({{"ev", i % 2 ? "sms.state" : "sms.changed"}}));
	/* The state is small and asked at every event; the list waits. */
	QCOMPARE(sentCount(a, "sms.list"), 1);
	QCOMPARE(sentCount(a, "sms.state"), 1 + events);

	answerRound(a, {smsConv("15145550101", 10)});
	QCOMPARE(a.texts.rows().size(), 1);
	const int rounds = events ? 2 : 1;
	QCOMPARE(sentCount(a, "sms.list"), rounds);
	QCOMPARE(sentCount(a, "sms.state"), 1 + events);
	if (!events)
		return;

	/* The round after shows what came meanwhile, and asks no more. */
	answerRound(a, {smsConv("15145550102", 12, 2), smsConv("15145550101", 10)});
	QCOMPARE(a.texts.rows().size(), 2);
	QCOMPARE(a.texts.rows().first()->peer, QStringLiteral("15145550102"));
	QCOMPARE(a.texts.unread(), 2);
	QCOMPARE(sentCount(a, "sms.list"), 2);
}

void TestTextMessages::droppedRoundLetsTheNextGo()
{
	MessageAreas a;
	a.link.setRunning(false);
	a.texts.refresh();
	QCOMPARE(sentCount(a, "sms.list"), 0);
	a.link.setRunning(true);
	QVERIFY(a.link.speak({{"ev", "sms.changed"}}));
	QCOMPARE(sentCount(a, "sms.list"), 1);
	answerRound(a, {smsConv("15145550101", 10)});
	QCOMPARE(a.texts.rows().size(), 1);
	QVERIFY(a.link.speak({{"ev", "sms.changed"}}));
	QCOMPARE(sentCount(a, "sms.list"), 2);
}

/* The same conversations under a box renamed: the rows show the new
 * label, not the one they were made with. */
void TestTextMessages::rowsTakeTheBoxesNewLabel()
{
	MessageAreas a;
	const QJsonArray convs{smsConv("15145550101", 10)};
	a.texts.refresh();
	answerRound(a, convs, "Sales");
	QCOMPARE(a.texts.rows().first()->asExt, QStringLiteral("Sales"));
	a.texts.refresh();
	answerRound(a, convs, "Front desk");
	QCOMPARE(a.texts.rows().first()->asExt, QStringLiteral("Front desk"));
}

/* The same list again, one conversation with a new message: the rows of
 * the others are the very rows of before, and the list shows those same
 * rows; the changed one is a new row there too. */
void TestTextMessages::listAgainKeepsOneCopyOfEachRow()
{
	MessageAreas a;
	QJsonArray convs{smsConv("15145550101", 30), smsConv("15145550102", 20),
			 smsConv("15145550103", 10)};
	a.texts.refresh();
	answerRound(a, convs);
	const QList<ConversationRow> before = a.texts.rows();
	QCOMPARE(before.size(), 3);

	convs[1] = smsConv("15145550102", 40, 1);
	a.texts.refresh();
	answerRound(a, convs);
	const QList<ConversationRow> &after = a.texts.rows();
	QCOMPARE(after.size(), 3);
	QCOMPARE(after.at(0)->peer, QStringLiteral("15145550102"));
	QVERIFY(after.at(0) != before.at(1));
	QCOMPARE(after.at(1), before.at(0));
	QCOMPARE(after.at(2), before.at(2));
	QCOMPARE(a.conversations.list()->rows(), after);
}

QTEST_GUILESS_MAIN(TestTextMessages)
#include "tst_textmessages.moc"
