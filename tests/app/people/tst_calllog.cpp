// The service's call log as the history shows it, over a fake link: the
// outcome of each entry in words, the clips kept elsewhere, the line of an
// entry named by address, the calls of this computer below the log, older
// pages, deleting and clearing, and pages that are no list of entries.
#include "contacts.h"
#include "fake_link.h"
#include "history.h"
#include "model_ids.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Follows the service's call log from a reply on the fake link to the rows that History shows.
// entry makes one record as the service sends it, and answer asks for the log and replies with
// such records. History then joins the service's rows with the calls made on this computer, and
// the tests compare the joined list, the commands sent and the history file. init rebuilds link,
// contacts and history for each test and removes the file, because the directory is shared by the
// whole class.
QJsonObject entry(const QString &id, double atSec, const QJsonObject &extra = {})
{
	// The service counts in milliseconds, while the rows shown count in seconds.
	QJsonObject e{{"id", id}, {"number", "5145550100"}, {"dir", "in"},
		      {"at", atSec * 1000}, {"outcome", "answered"}};
	// Inserted after the defaults, so a test can turn a field over, for example "dir" to "out".
	for (auto it = extra.begin(); it != extra.end(); ++it)
		e.insert(it.key(), it.value());
	return e;
}

} // namespace

class TestCallLog : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void outcomeInWords_data();
	void outcomeInWords();
	void clipsKeptElsewhereAreNamed();
	void lineOfAnEntryNamedByAddress();
	void olderLocalCallsFollowTheLog();
	void olderPagesAppendInOrder();
	void badPagesKeepTheShownHistory_data();
	void badPagesKeepTheShownHistory();
	void deleteAndClear();

private:
	/* The log switched on with these entries; nothing older unless
	 * older. */
	void answer(const QJsonArray &entries, bool older = false,
		    const QString &device = "dev-me");

	QTemporaryDir dir_;
	std::unique_ptr<FakeLink> link_;
	std::unique_ptr<Contacts> contacts_;
	std::unique_ptr<History> history_;
};

void TestCallLog::init()
{
	QVERIFY(dir_.isValid());
	// Calls that an earlier test left in the file would otherwise show up among the local ones.
	QFile::remove(dir_.filePath("history.json"));
	link_ = std::make_unique<FakeLink>();
	contacts_ = std::make_unique<Contacts>(*link_, dir_.path());
	history_ = std::make_unique<History>(*link_, *contacts_, dir_.path());
	// Gives extension 204 a name, which the "by a contact" row expects in its words.
	link_->speak({{"ev", "contacts.changed"},
		      {"contacts", QJsonArray{QJsonObject{
					   {"id", "c1"}, {"name", "Front Desk"},
					   {"phones", QJsonArray{QJsonObject{{"number", "204"}}}}}}}});
}

void TestCallLog::answer(const QJsonArray &entries, bool older, const QString &device)
{
	// The request has to go out first, as the reply below answers a calllog.list that was sent.
	// The device in the reply tells History which id is this computer's own.
	history_->refreshCallLog();
	QVERIFY(link_->answer("calllog.list", {{"enabled", true}, {"older", older},
					       {"device", device}, {"entries", entries}}));
}

void TestCallLog::outcomeInWords_data()
{
	QTest::addColumn<QJsonObject>("fields");
	QTest::addColumn<QString>("outcome");
	QTest::addColumn<bool>("missed");

	const auto on = [](const QJsonObject &o) { return QJsonObject{{"answered_on", o}}; };
	// The device id matches the log's own "dev-me", and that comes before the kind: no mention of
	// a desk phone.
	QTest::newRow("here") << on({{"device", "dev-me"}, {"kind", "desk"}})
			      << "Answered on this computer" << false;
	// A known kind comes before the name, so "Hall" is not used here. The "named" row has a kind
	// without words of its own and falls back to the name.
	QTest::newRow("desk") << on({{"device", "d2"}, {"kind", "desk"}, {"name", "Hall"}})
			      << "Answered on the desk phone" << false;
	QTest::newRow("android") << on({{"kind", "android"}}) << "Answered on Android" << false;
	QTest::newRow("web") << on({{"kind", "web"}}) << "Answered on the web" << false;
	QTest::newRow("named") << on({{"kind", "tablet"}, {"name", "Hall"}}) << "Answered on Hall"
			       << false;
	// Answered, but with no word of where, so the text stops there.
	QTest::newRow("somewhere") << QJsonObject{} << "Answered" << false;
	QTest::newRow("by a contact")
		<< QJsonObject{{"outcome", "elsewhere"}, {"answered_by", QJsonObject{{"extension", "204"}}}}
		<< "Answered by 204 (Front Desk)" << false;
	// No contact has 209, so the number stands alone, without a name in brackets.
	QTest::newRow("by an extension")
		<< QJsonObject{{"outcome", "elsewhere"}, {"answered_by", QJsonObject{{"extension", "209"}}}}
		<< "Answered by 209" << false;
	QTest::newRow("by someone") << QJsonObject{{"outcome", "elsewhere"}}
				    << "Answered by someone else" << false;
	QTest::newRow("voicemail") << QJsonObject{{"outcome", "voicemail"}} << "Voicemail" << false;
	QTest::newRow("forwarded")
		<< QJsonObject{{"outcome", "forwarded"}, {"forwarded_to", "5145550199"}}
		<< "Forwarded to 5145550199" << false;
	QTest::newRow("declined") << QJsonObject{{"outcome", "declined"}} << "Declined" << false;
	QTest::newRow("missed") << QJsonObject{{"outcome", "missed"}} << "Missed" << true;
	// The word is the same as for an incoming call, but the missed flag is for incoming calls, so
	// it stays false.
	QTest::newRow("outgoing missed") << QJsonObject{{"dir", "out"}, {"outcome", "missed"}}
					 << "Missed" << false;
	// The outcome is still the default "answered"; for an outgoing call that reads as "Outgoing".
	QTest::newRow("outgoing") << QJsonObject{{"dir", "out"}} << "Outgoing" << false;
	QTest::newRow("no answer") << QJsonObject{{"dir", "out"}, {"outcome", "no_answer"}}
				   << "No answer" << false;
	QTest::newRow("busy") << QJsonObject{{"dir", "out"}, {"outcome", "busy"}} << "Busy" << false;
	QTest::newRow("failed") << QJsonObject{{"dir", "out"}, {"outcome", "failed"}} << "Failed"
				<< false;
	// An outcome that does not fit the direction gives empty text, as does an unknown word in the
	// next row. The raw word from the service is not shown.
	QTest::newRow("outgoing elsewhere") << QJsonObject{{"dir", "out"}, {"outcome", "elsewhere"}}
					    << "" << false;
	QTest::newRow("unknown word") << QJsonObject{{"outcome", "teleported"}} << "" << false;
}

void TestCallLog::outcomeInWords()
{
	QFETCH(QJsonObject, fields);
	QFETCH(QString, outcome);
	QFETCH(bool, missed);

	answer({entry("e1", 1700000000, fields)});
	const QJsonObject row = history_->shown()->rows().first();
	QCOMPARE(row.value("outcome").toString(), outcome);
	QCOMPARE(row.value("missed").toBool(), missed);
	QCOMPARE(row.value("started").toInteger(), 1700000000);
}

void TestCallLog::clipsKeptElsewhereAreNamed()
{
	const QJsonArray clips{QJsonObject{{"clip", "k1"}, {"device", "dev-me"}},
			       QJsonObject{{"clip", "k2"}, {"device", "d2"}, {"kind", "desk"}},
			       QJsonObject{{"clip", "k3"}, {"device", "d3"}, {"kind", "web"}},
			       QJsonObject{{"clip", "k4"}, {"device", "d4"}, {"name", "Hall"}},
			       QJsonObject{{"clip", "k5"}, {"device", "d5"}}};
	answer({entry("e1", 1700000000, {{"clips", clips}, {"pending", true}})});
	const QJsonObject row = history_->shown()->rows().first();
	// Five clips give four labels: k1 is on this computer and needs none. The others are named by
	// kind, then by name, and k5, which has neither, gets the general words.
	QCOMPARE(row.value("clipLabels").toArray(),
		 (QJsonArray{"Clip on the desk phone", "Clip on the web", "Clip on Hall",
			     "Clip on another device"}));
	QVERIFY(row.value("clips").toArray().at(0).toObject().value("local").toBool());
	QVERIFY(!row.value("clips").toArray().at(1).toObject().value("local").toBool());
	QVERIFY(row.value("pending").toBool());
}

void TestCallLog::lineOfAnEntryNamedByAddress()
{
	JsonListModel accounts("id", {"id", "aor"});
	// Two accounts have the user part 301, the manual one listed first, so that the choice of
	// "prov:b" below cannot come from order alone.
	accounts.reset({{{"id", "manual:1"}, {"aor", "sip:301@pbx"}},
			{{"id", "prov:a"}, {"aor", "sip:300@pbx"}},
			{{"id", "prov:b"}, {"aor", "sip:301@pbx"}}});
	history_->setAccounts(&accounts);
	answer({entry("e1", 1700000002, {{"as", "acme/301"}}),
		entry("e2", 1700000001, {{"as", "acme/301"}, {"account", "l9"}}),
		entry("e3", 1700000000, {{"as", "301"}})});
	const QList<QJsonObject> rows = history_->shown()->rows();
	// The part after the slash in "acme/301" is matched with the address. An account given in the
	// entry itself, "l9", wins over that match, and a bare "301" with no slash names no account.
	QCOMPARE(rows.at(0).value("account").toString(), QString("prov:b"));
	QCOMPARE(rows.at(1).value("account").toString(), QString("l9"));
	QCOMPARE(rows.at(2).value("account").toString(), QString());
}

void TestCallLog::olderLocalCallsFollowTheLog()
{
	const qint64 t = 1700000000;
	// Two calls shortly before the log's only entry at t and one well after it, to find where
	// local calls are cut off.
	for (qint64 started : {t - 6, t - 5, t + 100}) {
		history_->addEnded({{"call", QString::number(started)}, {"dir", "out"},
				    {"peer", "sip:5145550111@pbx"}},
				   started * 1000, false);
	}
	/* Newest first; a row's start is when it was established. */
	QStringList local = idsOf(history_->local());
	answer({entry("e1", double(t))});
	// Local rows run t + 100, t - 5, t - 6, so at(2) is the oldest. The call five seconds before
	// the entry is still left out and the one six seconds before is shown.
	QCOMPARE(idsOf(*history_->shown()), (QStringList{"e1", local.at(2)}));

	// While the service has older pages, even the call at t - 6 is held back, since the log does
	// not reach its end yet.
	answer({entry("e1", double(t))}, true);
	QCOMPARE(idsOf(*history_->shown()), QStringList{"e1"});

	// With no entries in the log there is nothing to cut by, and all three local calls show.
	answer({});
	QCOMPARE(idsOf(*history_->shown()), local);
}

void TestCallLog::olderPagesAppendInOrder()
{
	QJsonArray page;
	for (int i = 0; i < 100; ++i)
		page.append(entry(QStringLiteral("e%1").arg(i), 1700000000 - i));
	answer(page, true);
	QVERIFY(history_->callLogOlder());

	history_->more();
	// The order matters: first the service is asked for more, then the list is read again. The
	// limit of 200 is the 100 rows held and 100 more.
	QCOMPARE(link_->sentNames().mid(link_->sentNames().size() - 2),
		 (QStringList{"calllog.more", "calllog.list"}));
	QCOMPARE(link_->lastArgs("calllog.list").value("limit").toInt(), 200);
	for (int i = 100; i < 150; ++i)
		page.append(entry(QStringLiteral("e%1").arg(i), 1700000000 - i));
	// The reply holds the whole list from e0 on, not just the new part. The count of 150 shows
	// that the first hundred rows were not added a second time.
	QVERIFY(link_->answer("calllog.list", {{"enabled", true}, {"older", false}, {"entries", page}}));
	const QStringList ids = idsOf(*history_->shown());
	QCOMPARE(ids.size(), 150);
	QCOMPARE(ids.first(), QString("e0"));
	QCOMPARE(ids.last(), QString("e149"));
	QVERIFY(!history_->callLogOlder());

	/* Nothing older: no more pages asked for. */
	const qsizetype sent = link_->sent().size();
	history_->more();
	QCOMPARE(link_->sent().size(), sent);
}

void TestCallLog::badPagesKeepTheShownHistory_data()
{
	QTest::addColumn<QJsonObject>("data");
	QTest::newRow("entries no list") << QJsonObject{{"enabled", true}, {"entries", "<html>"}};
	// One good entry beside a bad one: the page is refused as a whole, and the good row is not
	// taken from it.
	QTest::newRow("an entry no object")
		<< QJsonObject{{"enabled", true}, {"entries", QJsonArray{entry("e1", 1), 42}}};
	QTest::newRow("an id no text")
		<< QJsonObject{{"enabled", true}, {"entries", QJsonArray{entry("e1", 1), QJsonObject{{"id", 7}}}}};
	// The times differ but the id is the same, and rows are told apart by id.
	QTest::newRow("a row twice")
		<< QJsonObject{{"enabled", true}, {"entries", QJsonArray{entry("e1", 2), entry("e1", 1)}}};
}

void TestCallLog::badPagesKeepTheShownHistory()
{
	QFETCH(QJsonObject, data);
	// A good page first, so there is something to keep when the bad one arrives.
	answer({entry("a", 1700000001), entry("b", 1700000000)});
	const QList<QJsonObject> before = history_->shown()->rows();
	const qsizetype lines = link_->logLines().size();

	history_->refreshCallLog();
	QVERIFY(link_->answer("calllog.list", data));
	QCOMPARE(history_->shown()->rows(), before);
	QVERIFY(history_->callLogEnabled());
	// One line in the log for each refused page, and the log still counts as switched on.
	QCOMPARE(link_->logLines().size(), lines + 1);
	QVERIFY(link_->logLines().last().contains("call list kept as it was"));
}

void TestCallLog::deleteAndClear()
{
	// Ended at 1000 ms, long before both entries, so this call follows them in the list and makes
	// the count three.
	history_->addEnded({{"call", "c1"}, {"dir", "out"}, {"peer", "sip:5145550111@pbx"}},
			   1000, false);
	const QString localId = history_->local().rows().first().value("id").toString();
	answer({entry("e1", 1700000000), entry("e2", 1699999999)});
	QCOMPARE(history_->shown()->count(), 3);

	/* A row of this computer leaves the file; the service hears nothing. */
	history_->remove(localId);
	QCOMPARE(history_->local().count(), 0);
	QCOMPARE(link_->sentNames().count("calllog.delete"), 0);
	QCOMPARE(idsOf(*history_->shown()), (QStringList{"e1", "e2"}));

	/* A row of the service goes at once. */
	history_->remove("e1");
	// The link has given no reply to the delete, yet the row is gone already.
	QCOMPARE(link_->lastArgs("calllog.delete"), (QJsonObject{{"entry", "e1"}}));
	QCOMPARE(idsOf(*history_->shown()), QStringList{"e2"});

	history_->clear();
	QCOMPARE(link_->sentNames().count("calllog.clear"), 1);
	QCOMPARE(history_->shown()->count(), 0);
	// Read back from the disk, because clearing has to leave an empty list in the file as well as
	// in memory.
	QFile file(dir_.filePath("history.json"));
	QVERIFY(file.open(QIODevice::ReadOnly));
	QCOMPARE(QJsonDocument::fromJson(file.readAll()).array(), QJsonArray());
}

QTEST_GUILESS_MAIN(TestCallLog)
#include "tst_calllog.moc"
