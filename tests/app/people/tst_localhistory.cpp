// The local call history against the scripted core: the row that each
// ended call leaves (missed, declined, answered here or elsewhere), which
// rows are announced to the screens, the missed-call counter, and
// history.json written for its owner alone, capped, and read back at the
// next start.
#include "bridge_test.h"
#include "core_double.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

namespace {

// The tests write, replace or block this very file to script what the bridge finds at its next
// start.
QString historyFile()
{
	return TestHome::dataDir() + "/history.json";
}

// A file that can't be opened and one that holds no JSON array both come back as an empty array,
// so the callers compare rows or sizes instead of looking for an error.
QJsonArray savedRows()
{
	QFile f(historyFile());
	if (!f.open(QIODevice::ReadOnly))
		return {};
	return QJsonDocument::fromJson(f.readAll()).array();
}

// Goes by the settings key and not through the bridge, so the stored count is checked apart from
// missedCalls(). An absent key reads as 0, which is also right for a call that was not missed.
int missedOnDisk()
{
	return QSettings(TestHome::settingsFile(), QSettings::IniFormat).value("missed", 0).toInt();
}

/* The end time that a row's id carries: "<call>:<ms since the epoch>". */
qint64 endOf(const QJsonObject &row)
{
	// Index -1 takes the last field: "c1:1700000000000" gives 1700000000000. Text that is no
	// number would give 0.
	return row.value("id").toString().section(':', -1).toLongLong();
}

} // namespace

// The slots count rows from zero, so they rely on BridgeTest giving each a started bridge with an
// empty history. Events take effect inside CoreDouble::deliver(): the checks follow at once, with
// no waiting.
class TestLocalHistory : public BridgeTest
{
	Q_OBJECT

private slots:
	void endedCallRow_data();
	void endedCallRow();
	void historySurvivesRestart();
	void fileKeepsTheNewest500();
	void unwritableFileKeepsRowsAndRetries();

private:
	/* The bridge as at the next start of the program. */
	void restart();
};

void TestLocalHistory::restart()
{
	// The old bridge must be gone first. With the assignment alone, the new one would be built
	// while the old one was still alive, two bridges over the same files.
	bridge_.reset();
	bridge_ = std::make_unique<CoreBridge>();
	QVERIFY(bridge_->start());
}

// The first five columns script the call, the last four say what must come of it. The values of a
// row must follow the order in which the columns are added.
void TestLocalHistory::endedCallRow_data()
{
	QTest::addColumn<QString>("dir");
	QTest::addColumn<QString>("peer");
	QTest::addColumn<bool>("answered");
	QTest::addColumn<bool>("declinedHere");
	QTest::addColumn<QJsonObject>("endReport");
	QTest::addColumn<bool>("missed");
	QTest::addColumn<bool>("elsewhere");
	QTest::addColumn<bool>("declined");
	QTest::addColumn<bool>("announced");

	const QString outside = "sip:5551234@127.0.0.1";
	// In SIP, 487 is the final answer to an INVITE that was cancelled, here a caller who gave up.
	const QJsonObject cancelled{{"code", 487}};
	/* Outgoing calls are never missed, whatever the end report says. */
	QTest::newRow("outgoing unanswered")
		<< "out" << outside << false << false
		<< QJsonObject{{"code", 487}, {"elsewhere", true}} << false << false << false << true;
	QTest::newRow("outgoing answered")
		<< "out" << outside << true << false << QJsonObject{} << false << false << false << true;
	// The report claims "elsewhere", but the call was established here, and that wins: the row
	// must say elsewhere false.
	QTest::newRow("incoming answered")
		<< "in" << outside << true << false << QJsonObject{{"elsewhere", true}} << false << false
		<< false << true;
	// The end report is empty, so the declined flag can come from nothing but the bridge's own
	// decline() call.
	QTest::newRow("declined") << "in" << outside << false << true << QJsonObject{} << false
				  << false << true << true;
	QTest::newRow("missed") << "in" << outside << false << false << cancelled << true << false
				<< false << true;
	QTest::newRow("answered elsewhere") << "in" << outside << false << false
					    << QJsonObject{{"elsewhere", true}} << false << true
					    << false << true;
	// The same call as "missed" but for the capitals: the direction is compared with its case, so
	// "IN" does not count as missed, and the row keeps it as it came.
	QTest::newRow("direction in capitals") << "IN" << outside << false << false << cancelled
					       << false << false << false << true;
	// This row and the next are saved like the others but not announced. The one without a number
	// still raises the missed-call counter.
	QTest::newRow("voicemail call") << "out" << "sip:*98@127.0.0.1" << true << false
					<< QJsonObject{} << false << false << false << false;
	QTest::newRow("no number") << "in" << "" << false << false << cancelled << true << false
				   << false << false;
}

void TestLocalHistory::endedCallRow()
{
	QFETCH(QString, dir);
	QFETCH(QString, peer);
	QFETCH(bool, answered);
	QFETCH(bool, declinedHere);
	QFETCH(QJsonObject, endReport);
	QFETCH(bool, missed);
	QFETCH(bool, elsewhere);
	QFETCH(bool, declined);
	QFETCH(bool, announced);

	// A spy records what is emitted after its creation, so both must exist before the first event.
	QSignalSpy ended(bridge_.get(), &CoreBridge::callEnded);
	QSignalSpy counter(bridge_.get(), &CoreBridge::missedCallsChanged);
	const QJsonObject call{{"dir", dir}, {"peer", peer}, {"peer_name", "Ann Caller"}};
	CoreDouble::deliver(callEvent("c1", dir == "out" ? "outgoing" : "incoming", call));
	double establishedAt = 0;
	if (answered) {
		CoreDouble::deliver(callEvent("c1", "established", call));
		// Taken while the call is up, to compare with the row later. It is in milliseconds and the
		// row's "started" in whole seconds: 1700000000999 becomes 1700000000.
		establishedAt = bridge_->calls()->get("c1").value("established_at").toDouble();
	}
	if (declinedHere)
		bridge_->decline("c1");
	QJsonObject end = call;
	end.insert("did", "8885550100");
	/* The core's count of the call's seconds. */
	end.insert("duration", answered ? 7 : 0);
	// Added last, so that a key of the end report would replace one of the same name set above.
	for (auto it = endReport.begin(); it != endReport.end(); ++it)
		end.insert(it.key(), it.value());
	CoreDouble::deliver(callEvent("c1", "ended", end));

	QCOMPARE(bridge_->history()->count(), 1);
	const QJsonObject row = bridge_->history()->rows().constFirst();
	// The thirteen fields are the ones checked below. A field added to the row or dropped from it
	// fails here first, and needs its own check.
	QCOMPARE(row.size(), 13);
	QVERIFY2(row.value("id").toString().startsWith("c1:"), qPrintable(row.value("id").toString()));
	const qint64 endMs = endOf(row);
	QVERIFY(endMs >= qint64(establishedAt));
	QCOMPARE(row.value("number").toString(), peer.isEmpty() ? QString() : peer.section('@', 0, 0).mid(4));
	QCOMPARE(row.value("name").toString(), QString("Ann Caller"));
	QCOMPARE(row.value("dir").toString(), dir);
	QCOMPARE(row.value("missed").toBool(), missed);
	QCOMPARE(row.value("elsewhere").toBool(), elsewhere);
	QCOMPARE(row.value("declined").toBool(), declined);
	QCOMPARE(row.value("answered").toBool(), answered);
	if (answered) {
		QCOMPARE(row.value("started").toInteger(), qint64(establishedAt) / 1000);
		QCOMPARE(row.value("duration").toInteger(), 7);
	} else {
		// A call that was not established has no answer time, so its row starts at the moment it
		// ended, the time in its id.
		QCOMPARE(row.value("started").toInteger(), endMs / 1000);
		QCOMPARE(row.value("duration").toInteger(), 0);
	}
	QCOMPARE(row.value("account").toString(), QString("a"));
	QCOMPARE(row.value("did").toString(), QString("8885550100"));
	/* The end's answer code, for the after-call panel's outcome. */
	QCOMPARE(row.value("code").toInt(), endReport.value("code").toInt());

	/* The screens get the row itself, once. */
	QCOMPARE(ended.count(), announced ? 1 : 0);
	if (announced)
		QCOMPARE(ended.at(0).at(0).toMap(), row.toVariantMap());
	QCOMPARE(bridge_->missedCalls(), missed ? 1 : 0);
	QCOMPARE(counter.count(), missed ? 1 : 0);
	QCOMPARE(missedOnDisk(), missed ? 1 : 0);
	QCOMPARE(savedRows(), QJsonArray{row});
}

void TestLocalHistory::historySurvivesRestart()
{
	// Two calls of different kinds: c1 is missed, which sets the counter that must outlive the
	// restart, and c2 is an answered outgoing one.
	CoreDouble::deliver(callEvent("c1", "incoming", {{"dir", "in"}}));
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "in"}, {"code", 487}}));
	CoreDouble::deliver(callEvent("c2", "outgoing", {{"dir", "out"}}));
	CoreDouble::deliver(callEvent("c2", "established", {{"dir", "out"}}));
	CoreDouble::deliver(callEvent("c2", "ended", {{"dir", "out"}}));
	const QList<QJsonObject> before = bridge_->history()->rows();
	QCOMPARE(before.size(), 2);
	// The newest call comes first, though c1 ended before it.
	QCOMPARE(before.at(0).value("id").toString().section(':', 0, 0), QString("c2"));

	/* For its owner's eyes only, readable by a person. */
	QCOMPARE(QFile::permissions(historyFile()) & 0x7777,
		 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
	QFile f(historyFile());
	QVERIFY(f.open(QIODevice::ReadOnly));
	// An object opening on a line of its own, four blanks in, shows indented JSON; the compact
	// form has no line breaks.
	QVERIFY(f.readAll().contains("\n    {\n"));

	restart();
	QCOMPARE(bridge_->history()->rows(), before);
	QCOMPARE(bridge_->missedCalls(), 1);
	QVERIFY(!QFile::exists(historyFile() + ".bad"));
}

void TestLocalHistory::fileKeepsTheNewest500()
{
	QJsonArray old;
	// Ids run from old0, the newest, to old499, the oldest. A row with no more than an id and a
	// number must load too.
	for (int i = 0; i < 500; ++i)
		old.append(QJsonObject{{"id", QString("old%1:1").arg(i)}, {"number", "100"}});
	QFile f(historyFile());
	QVERIFY(f.open(QIODevice::WriteOnly));
	f.write(QJsonDocument(old).toJson());
	// Closing flushes the buffered rows, which the new bridge reads as it starts.
	f.close();
	restart();
	QCOMPARE(bridge_->history()->count(), 500);

	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "out"}}));
	// The cap holds for the file and not for the running list. Memory has c1 and old0 to old499,
	// 501 rows; the file keeps c1 and old0 to old498, so old499 is the one dropped.
	QCOMPARE(bridge_->history()->count(), 501);
	const QJsonArray saved = savedRows();
	QCOMPARE(saved.size(), 500);
	QVERIFY(saved.first().toObject().value("id").toString().startsWith("c1:"));
	QCOMPARE(saved.last().toObject().value("id").toString(), QString("old498:1"));

	restart();
	QCOMPARE(bridge_->history()->count(), 500);
}

void TestLocalHistory::unwritableFileKeepsRowsAndRetries()
{
	/* Something else holds the file's name: no save can replace it. */
	QVERIFY(QDir().mkpath(historyFile()));
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "out"}}));
	QCOMPARE(bridge_->history()->count(), 1);
	QVERIFY(!TestHome::logTexts().filter("warn store.error " + historyFile()).isEmpty());

	// rmdir() removes just an empty directory, so its success also shows that the failed save left
	// nothing inside.
	QVERIFY(QDir().rmdir(historyFile()));
	CoreDouble::deliver(callEvent("c2", "ended", {{"dir", "out"}}));
	const QJsonArray saved = savedRows();
	// The save for c2 writes the whole list, so c1, whose own save failed, reaches the file with
	// it, last because it is older.
	QCOMPARE(saved.size(), 2);
	QVERIFY(saved.last().toObject().value("id").toString().startsWith("c1:"));
}

QTEST_MAIN(TestLocalHistory)
#include "tst_localhistory.moc"
