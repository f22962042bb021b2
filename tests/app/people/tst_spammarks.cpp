// The spam marks against the scripted core: the lists the bridge mirrors
// from "spam.list" and what the screens read of them, which numbers can be
// reported, and the marks the user sends and takes back.
#include "core_double.h"
#include "bridge_test.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Serves both lists: entries of "mine" are given a "ref" here, those of "confirmed" a "label".
QJsonObject entry(const QString &number, const QString &field, const QString &value)
{
	return {{"number", number}, {field, value}};
}

/* The core announces a change and answers the list it is asked for. */
void spamLists(const QJsonArray &mine, const QJsonArray &confirmed)
{
	// The event has to come first, because it makes the bridge ask for "spam.list". The answer
	// below then has a command to reply to.
	CoreDouble::deliver(QJsonObject{{"ev", "spam.changed"}});
	CoreDouble::answer("spam.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"mine", mine}, {"confirmed", confirmed}}}});
}

} // namespace

// Each case needs a fresh bridge: revisions are compared as absolute numbers from 0, and marks of
// an earlier case would show up in the next.
class TestSpamMarks : public BridgeTest
{
	Q_OBJECT

private slots:
	void spamOf_data();
	void spamOf();
	void everyListRaisesTheRevision();
	void refusedListEmptiesBoth();
	void spamReportable_data();
	void spamReportable();
	void markWithoutACall();
	void markWithTheNewestCall();
	void unmark();
};

void TestSpamMarks::spamOf_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("label");

	// The list holds 15145550100, so a ten-digit number has to match an entry with a leading 1.
	// The "confirmed" row does the same with 14165550199.
	QTest::newRow("mine, ten digits") << "(514) 555-0100" << "mine";
	QTest::newRow("mine, with the country code") << "+1 514 555 0100" << "mine";
	QTest::newRow("confirmed") << "4165550199" << "confirmed";
	// The user's own mark wins over the confirmed one.
	QTest::newRow("on both lists") << "4385550123" << "mine";
	QTest::newRow("international, eleven digits") << "+44 207 946 0958" << "confirmed";
	QTest::newRow("seven digits") << "555-0123" << "confirmed";
	// The lists do hold 555012, but six digits are too few to match on. The seven digits of the
	// row before are enough.
	QTest::newRow("six digits, though listed") << "555012" << "";
	QTest::newRow("on no list") << "5145550199" << "";
	QTest::newRow("empty") << "" << "";
}

void TestSpamMarks::spamOf()
{
	QFETCH(QString, number);
	QFETCH(QString, label);

	// All rows share these lists, which include a number that is on both and one too short to
	// count.
	spamLists({entry("15145550100", "ref", "R1"), entry("4385550123", "ref", "")},
		  {entry("14165550199", "label", "Fraud"), entry("4385550123", "label", ""),
		   entry("442079460958", "label", ""), entry("5550123", "label", ""),
		   entry("555012", "label", "")});
	QCOMPARE(bridge_->spamOf(number), label);
}

void TestSpamMarks::everyListRaisesTheRevision()
{
	QSignalSpy changed(bridge_.get(), &CoreBridge::spamChanged);
	QCOMPARE(bridge_->spamRevision(), 0);
	// The second list is empty, and that is a valid answer: it still raises the revision.
	spamLists({entry("5145550100", "ref", "")}, {});
	QCOMPARE(bridge_->spamRevision(), 1);
	QCOMPARE(bridge_->spamOf("5145550100"), QString("mine"));
	/* The mark taken back: the same list, whole, without it. */
	spamLists({}, {});
	// An answer replaces both lists whole, so a number missing from the new ones loses its mark
	// with no event of its own.
	QCOMPARE(bridge_->spamRevision(), 2);
	QCOMPARE(changed.count(), 2);
	QCOMPARE(bridge_->spamOf("5145550100"), QString());
}

void TestSpamMarks::refusedListEmptiesBoth()
{
	spamLists({entry("5145550100", "ref", "")}, {entry("4165550199", "label", "")});
	CoreDouble::deliver(QJsonObject{{"ev", "spam.changed"}});
	CoreDouble::answer("spam.list", {{"ok", false}, {"error", "failed"}});
	// One rise for the good list and one for the refusal. The refusal has to raise it too, or
	// screens would go on showing marks the bridge no longer holds.
	QCOMPARE(bridge_->spamRevision(), 2);
	QCOMPARE(bridge_->spamOf("5145550100"), QString());
	QCOMPARE(bridge_->spamOf("4165550199"), QString());
}

void TestSpamMarks::spamReportable_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<bool>("reportable");

	QTest::newRow("ten digits") << "5145550100" << true;
	QTest::newRow("ten digits written out") << "(514) 555-0100" << true;
	QTest::newRow("with the country code") << "+1 514 555 0100" << true;
	QTest::newRow("international") << "+44 20 7946 0958" << true;
	// One digit short of the ten that suffice in the rows above. The seven digits below can carry
	// a mark in spamOf(), but can't be reported.
	QTest::newRow("nine digits") << "514555010" << false;
	QTest::newRow("seven digits") << "555-0100" << false;
	QTest::newRow("extension") << "204" << false;
	QTest::newRow("feature code") << "*98" << false;
	QTest::newRow("address of an extension") << "sip:204@127.0.0.1" << false;
	QTest::newRow("empty") << "" << false;
}

void TestSpamMarks::spamReportable()
{
	QFETCH(QString, number);
	QFETCH(bool, reportable);
	QCOMPARE(bridge_->spamReportable(number), reportable);
}

void TestSpamMarks::markWithoutACall()
{
	// The log isn't empty: it holds a call of another number, whose facts must not slip into this
	// mark.
	setCallLog({QJsonObject{{"id", "h1"}, {"number", "4165550199"}, {"dir", "in"},
				{"started", 1700000000}, {"duration", 12}}});
	bridge_->markSpam("(514) 555-0100", "  rings at night \n", QString());
	// The whole object is compared, so a field too many fails as well. The note arrives trimmed,
	// and the null clip leaves no "clip" member.
	QCOMPARE(argsOf("spam.mark"),
		 (QJsonObject{{"number", "(514) 555-0100"}, {"note", "rings at night"},
			      {"app_version", bridge_->appVersion()}, {"platform", "desktop"}}));

	// An empty note is still sent as an empty string, unlike an empty clip, which is left out.
	bridge_->markSpam("5145550100", "", "clip-7");
	QCOMPARE(argsOf("spam.mark"),
		 (QJsonObject{{"number", "5145550100"}, {"note", ""},
			      {"app_version", bridge_->appVersion()}, {"platform", "desktop"},
			      {"clip", "clip-7"}}));
}

void TestSpamMarks::markWithTheNewestCall()
{
	// The newest call of all is with 204 and must be passed over. Of the two calls with the
	// number, h2 began at 1700000200 and h1 at 1700000100, so h2 is the one to use, though it is
	// written with +1.
	setCallLog({QJsonObject{{"id", "h3"}, {"number", "204"}, {"dir", "out"},
				{"started", 1700000300}, {"duration", 5}},
		    QJsonObject{{"id", "h2"}, {"number", "+1 514 555 0100"}, {"dir", "in"},
				{"started", 1700000200}, {"duration", 42}, {"did", "4385550000"}},
		    QJsonObject{{"id", "h1"}, {"number", "5145550100"}, {"dir", "out"},
				{"started", 1700000100}, {"duration", 7}}});
	bridge_->markSpam("5145550100", "sales", "clip-1");
	// call_at is the call's "started" as it stands in the log, and the number is the one given to
	// markSpam(), not the log's spelling.
	QCOMPARE(argsOf("spam.mark"),
		 (QJsonObject{{"number", "5145550100"}, {"note", "sales"},
			      {"app_version", bridge_->appVersion()}, {"platform", "desktop"},
			      {"direction", "in"}, {"call_at", 1700000200}, {"duration", 42},
			      {"did", "4385550000"}, {"clip", "clip-1"}}));

	/* Any direction but "in" goes as outgoing; an empty number called on
	 * is left out. */
	setCallLog({QJsonObject{{"id", "h4"}, {"number", "4165550199"}, {"dir", ""},
				{"started", 1700000400}, {"duration", 0}, {"did", ""}}});
	// The dashes don't hide the call with 4165550199. Its empty direction is sent as "out", and
	// its empty "did" is dropped.
	bridge_->markSpam("416-555-0199", "", QString());
	QCOMPARE(argsOf("spam.mark").value("direction").toString(), QString("out"));
	QVERIFY(!argsOf("spam.mark").contains("did"));
}

void TestSpamMarks::unmark()
{
	bridge_->unmarkSpam("(514) 555-0100");
	// Exactly one command: unmarkSpam() doesn't ask for the list itself. The marks are read again
	// when the core announces spam.changed.
	QCOMPARE(CoreDouble::commandNames(), QStringList{"spam.unmark"});
	QCOMPARE(argsOf("spam.unmark"), (QJsonObject{{"number", "(514) 555-0100"}}));
}

QTEST_MAIN(TestSpamMarks)
#include "tst_spammarks.moc"
