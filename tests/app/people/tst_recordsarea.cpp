// The records alone over a fake link (with the contacts and history they
// read): what the core's events about memos, spam marks and places ask
// again, what a spam report's outcome tells the user, and the facts of the
// newest call that a spam mark carries.
#include "contacts.h"
#include "fake_link.h"
#include "history.h"
#include "records.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One set of objects per case, wired by reference over a single fake link, so a test can speak as
// the core and read what was sent.
struct RecordsRig {
	explicit RecordsRig(const QString &dir)
		: contacts(link, dir), history(link, contacts, dir), records(link, contacts, history)
	{
	}

	// Members are built in the order they are declared and destroyed in reverse. The link has to
	// come first and the records last, since each object takes references to those above it.
	FakeLink link;
	Contacts contacts;
	History history;
	Records records;
};

} // namespace

class TestRecordsArea : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void eventsAskAgain_data();
	void eventsAskAgain();
	void aRefusedListEmptiesTheMarks();
	void aReportsOutcomeIsTold_data();
	void aReportsOutcomeIsTold();
	void aMarkCarriesTheNewestCall_data();
	void aMarkCarriesTheNewestCall();

private:
	// One directory serves all the cases, which is why init() has to clear what an earlier one
	// left in it.
	QTemporaryDir dir_;
};

void TestRecordsArea::init()
{
	QVERIFY(dir_.isValid());
	// Runs before every data row. Calls kept from another row would give "a number never called" a
	// false start. The file may be absent, so the result isn't checked.
	QFile::remove(dir_.filePath("history.json"));
}

void TestRecordsArea::eventsAskAgain_data()
{
	QTest::addColumn<QJsonObject>("ev");
	// Holds the names of the commands sent, joined by spaces. An empty string means the event must
	// send nothing.
	QTest::addColumn<QString>("asked");

	QTest::newRow("a memo changed") << QJsonObject{{"ev", "memo.changed"}} << "memo.list";
	QTest::newRow("a clip saved") << QJsonObject{{"ev", "memo.clip"}, {"clip", "k1"}} << "memo.list";
	QTest::newRow("a mark changed") << QJsonObject{{"ev", "spam.changed"}} << "spam.list";
	/* The numbers still waiting for a place are asked again; none
	 * waits here. */
	QTest::newRow("a places table") << QJsonObject{{"ev", "places.changed"}, {"key", "CA-514"}} << "";
	QTest::newRow("a call's place") << QJsonObject{{"ev", "call.place"}, {"call", "c1"}} << "";
}

void TestRecordsArea::eventsAskAgain()
{
	QFETCH(QJsonObject, ev);
	QFETCH(QString, asked);
	RecordsRig rig(dir_.path());
	QVERIFY(rig.link.speak(ev));
	// An empty list joins to an empty string, so the two rows about places also prove that no
	// command went out.
	QCOMPARE(rig.link.sentNames().join(' '), asked);

	rig.records.refresh();
	// Skips the one command the event caused, if there was one. What is left must be the two lists
	// of refresh(), in this order.
	QCOMPARE(rig.link.sentNames().mid(asked.isEmpty() ? 0 : 1), (QStringList{"memo.list", "spam.list"}));
}

void TestRecordsArea::aRefusedListEmptiesTheMarks()
{
	RecordsRig rig(dir_.path());
	QSignalSpy spam(&rig.records, &Records::spamChanged);
	QSignalSpy places(&rig.records, &Records::placesChanged);
	QVERIFY(rig.link.speak({{"ev", "spam.changed"}}));
	QVERIFY(rig.link.answer("spam.list", {{"mine", QJsonArray{QJsonObject{{"number", "5145550100"}, {"ref", "R1"}}}},
					      {"confirmed", QJsonArray{}}}));
	// The list holds ten digits and the question comes with the country code and spaces, yet they
	// are taken as the same number.
	QCOMPARE(rig.records.spamOf("+1 514 555 0100"), QStringLiteral("mine"));
	QCOMPARE(rig.records.spamRevision(), 1);

	QVERIFY(rig.link.speak({{"ev", "spam.changed"}}));
	// A refused list doesn't leave the old marks standing: the number reads as unmarked, and the
	// revision rises just as for a good list.
	QVERIFY(rig.link.answer("spam.list", {}, "busy"));
	QCOMPARE(rig.records.spamOf("5145550100"), QString());
	QCOMPARE(rig.records.spamRevision(), 2);
	QCOMPARE(spam.count(), 2);

	/* A new language makes every place stale. */
	QVERIFY(rig.link.speak({{"ev", "places.changed"}}));
	// The event has no key, so it stands for all places and raises their revision at once. The two
	// spam lists before it left that revision at 0.
	QCOMPARE(rig.records.placesRevision(), 1);
	QCOMPARE(places.count(), 1);
}

void TestRecordsArea::aReportsOutcomeIsTold_data()
{
	QTest::addColumn<QJsonObject>("ev");
	QTest::addColumn<QString>("notice");
	QTest::newRow("sent with the clip") << QJsonObject{{"ok", true}, {"ref", "R7"}, {"clip", "sent"}}
					    << "Report and clip sent to Sulvan (R7)";
	// A clip that failed doesn't make the report fail. The notice only leaves the clip out.
	QTest::newRow("sent, the clip not") << QJsonObject{{"ok", true}, {"ref", "R7"}, {"clip", "failed"}}
					    << "Report sent to Sulvan (R7)";
	// not_active has its own text without a word of failure, while another error such as "network"
	// says that the report wasn't sent.
	QTest::newRow("no service account") << QJsonObject{{"ok", false}, {"error", "not_active"}}
					    << "Marked as spam on this computer";
	QTest::newRow("not sent") << QJsonObject{{"ok", false}, {"error", "network"}}
				  << "Marked as spam here, but the report couldn't be sent to Sulvan";
	// With neither "ok" nor "error" in the event, the outcome is told as a failure and not as a
	// success.
	QTest::newRow("no outcome at all") << QJsonObject{}
					   << "Marked as spam here, but the report couldn't be sent to Sulvan";
}

void TestRecordsArea::aReportsOutcomeIsTold()
{
	QFETCH(QJsonObject, ev);
	QFETCH(QString, notice);
	RecordsRig rig(dir_.path());
	// The rows hold only the outcome, and the event's name is added here.
	ev.insert("ev", "spam.reported");
	QVERIFY(rig.link.speak(ev));
	QCOMPARE(rig.link.notices(), QStringList{notice});
}

void TestRecordsArea::aMarkCarriesTheNewestCall_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("clip");
	QTest::addColumn<QStringList>("fields");

	// What a mark carries when no call of the number is known. The call's facts and the clip are
	// left out then, not sent empty.
	const QStringList bare{"app_version", "note", "number", "platform"};
	// Country code and punctuation don't keep this from matching the calls of 5145550100 in the
	// history.
	QTest::newRow("a number called, written otherwise")
		<< "+1 (514) 555-0100" << ""
		<< QStringList{"app_version", "call_at", "did", "direction", "duration", "note", "number", "platform"};
	QTest::newRow("a number never called") << "5145550199" << "" << bare;
	QTest::newRow("with its clip") << "5145550199" << "k1" << (bare + QStringList{"clip"});
}

void TestRecordsArea::aMarkCarriesTheNewestCall()
{
	QFETCH(QString, number);
	QFETCH(QString, clip);
	QFETCH(QStringList, fields);

	RecordsRig rig(dir_.path());
	// Two calls of one number, the later one added last. They differ in direction, and only the
	// newer has a "did", so the fields sent tell which call was used.
	rig.history.addEnded({{"call", "old"}, {"dir", "out"}, {"peer", "sip:5145550100@pbx"}}, 0, false);
	rig.history.addEnded({{"call", "new"}, {"dir", "in"}, {"peer", "sip:5145550100@pbx"}, {"did", "+15145550000"}},
			     0, false);
	rig.records.markSpam(number, "  robocall ", clip);

	const QJsonObject mark = rig.link.lastArgs("spam.mark");
	QStringList keys = mark.keys();
	keys.sort();
	// The clip is appended to the end of its row, so both lists are sorted before they are
	// compared.
	fields.sort();
	QCOMPARE(keys, fields);
	// The number goes out as the user's screen had it. The normal form serves only to find the
	// call.
	QCOMPARE(mark.value("number").toString(), number);
	QCOMPARE(mark.value("note").toString(), QStringLiteral("robocall"));
	QCOMPARE(mark.value("platform").toString(), QStringLiteral("desktop"));
	// Only the row whose number was called has these fields. The values must be those of the call
	// added last.
	if (mark.contains("direction")) {
		QCOMPARE(mark.value("direction").toString(), QStringLiteral("in"));
		QCOMPARE(mark.value("did").toString(), QStringLiteral("+15145550000"));
	}

	// Taking a mark back sends the number alone, again as written.
	rig.records.unmarkSpam(number);
	QCOMPARE(rig.link.lastArgs("spam.unmark"), (QJsonObject{{"number", number}}));
}

QTEST_GUILESS_MAIN(TestRecordsArea)
#include "tst_recordsarea.moc"
