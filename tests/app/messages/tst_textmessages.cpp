// The text conversations' list over a fake link: however many events come
// while an "sms.list" is asked for, one more round follows it and shows
// the latest list; a round the link drops does not stop later ones; a
// row follows its box's new label; a list again keeps one copy of each
// row that did not change, shared by the texts and the list shown; a
// contact renamed while a long list is made names its row in it.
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
	void renameWhileALongListIsMade();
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
	QCOMPARE(a.texts.rows().first()->peer().toString(), QStringLiteral("15145550102"));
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
	QCOMPARE(a.texts.rows().first()->asExt(), QStringLiteral("Sales"));
	a.texts.refresh();
	answerRound(a, convs, "Front desk");
	QCOMPARE(a.texts.rows().first()->asExt(), QStringLiteral("Front desk"));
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
	QCOMPARE(after.at(0)->peer().toString(), QStringLiteral("15145550102"));
	QVERIFY(after.at(0) != before.at(1));
	QCOMPARE(after.at(1), before.at(0));
	QCOMPARE(after.at(2), before.at(2));
	QCOMPARE(a.conversations.list()->rows(), after);
}

/* A list again of more rows than one turn makes: a contact that comes
 * meanwhile names the rows of its number, one made already and one not
 * yet, and every row keeps its own id, number and last message. */
void TestTextMessages::renameWhileALongListIsMade()
{
	MessageAreas a;
	const auto remote = [](int i) { return QStringLiteral("1514555%1").arg(i, 4, 10, QLatin1Char('0')); };
	QJsonArray convs;
	for (int i = 0; i < 1000; ++i)
		convs.append(smsConv(remote(i), 5000 - i));
	a.texts.refresh();
	answerRound(a, convs);
	QTRY_COMPARE(a.texts.rows().size(), 1000);

	a.texts.refresh();
	answerRound(a, convs);
	QVERIFY(a.link.speak({{"ev", "contacts.changed"},
			      {"contacts", QJsonArray{contactOfNumber("k1", "Zoé Roy", "514-555-0010"),
						      contactOfNumber("k2", "Luc Ba", "514-555-0900")}}}));
	QTRY_VERIFY(a.texts.rows().size() == 1000 && a.texts.rows().at(900)->name() == u"Luc Ba");
	const QList<ConversationRow> &rows = a.texts.rows();
	for (int i = 0; i < rows.size(); ++i) {
		const ConversationFields &row = *rows.at(i);
		QCOMPARE(row.id().toString(), "sms:" + box + "/" + remote(i));
		QCOMPARE(row.peer().toString(), remote(i));
		QCOMPARE(row.lastBody().toString(), QStringLiteral("text"));
	}
	QCOMPARE(rows.at(10)->name().toString(), QStringLiteral("Zoé Roy"));
	QCOMPARE(rows.at(11)->name().toString(), QStringLiteral("(514) 555-0011"));
}

QTEST_GUILESS_MAIN(TestTextMessages)
#include "tst_textmessages.moc"
