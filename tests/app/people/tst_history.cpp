// The history alone over a fake link: the row an ended call leaves (missed,
// declined, answered elsewhere, answered), the row of a call that
// do-not-disturb held back, the missed-call count kept in the preferences,
// the switch to the service's call log, and its file: never written over
// when it can't be read, replaced by its previous copy when damaged, and
// written later (or at the end) when a write fails.
#include "as_another_user.h"
#include "contacts.h"
#include "fake_link.h"
#include "history.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// It has no "peer_name" and no "duration". The tests pass it with an establishedMs of 0, which
// stands for a call that was never answered.
const QJsonObject unanswered{{"call", "c1"}, {"dir", "in"}, {"peer", "sip:5145550100@pbx"}};

/* An unanswered call of its own id. */
QJsonObject unansweredCall(int n)
{
	QJsonObject call = unanswered;
	call.insert("call", QStringLiteral("c%1").arg(n));
	return call;
}

/* The events the file told, by name. */
QStringList toldNames(const QSignalSpy &told)
{
	QStringList names;
	for (const QList<QVariant> &args : told)
		names << args.at(0).toJsonObject().value("ev").toString();
	return names;
}

// A file that can't be opened reads as empty, so a comparison with known bytes, or a count of
// parsed rows, fails instead of passing by accident.
QByteArray contentOf(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/* The first bytes of the file at path. */
QByteArray headOf(const QString &path, qint64 bytes)
{
	// Only the head is read, because the file may be the 2 GB one, which readAll would load whole
	// into memory.
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
}

/* A file far larger than a state file may be, that takes no room. */
constexpr qint64 hugeSize = qint64(2) << 30;

/* Writes larger than limit bytes fail (EFBIG) while it lives. */
class FileSizeLimit
{
public:
	explicit FileSizeLimit(rlim_t limit)
	{
		// By default SIGXFSZ ends the process. Ignored, it leaves the write to fail with EFBIG,
		// which is the case under test. The signal stays ignored after the object is gone.
		std::signal(SIGXFSZ, SIG_IGN);
		getrlimit(RLIMIT_FSIZE, &saved_);
		// Only the soft limit is lowered. The hard limit stays as it was, since a process without
		// privileges could not raise it again in the destructor.
		const struct rlimit r{limit, saved_.rlim_max};
		setrlimit(RLIMIT_FSIZE, &r);
	}
	// The limit holds for the whole process, not just for the history's file, so the object should
	// live in a block with nothing but the writes that are meant to fail.
	~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
	struct rlimit saved_{};
};

} // namespace

// Each test builds a FakeLink, then Contacts, then a History on the folder dir_. Events go in
// through link.speak, commands are answered through link.answer, and the missed count is read back
// from link.prefs. History is made last because it takes the other two, and so it is also
// destroyed before them. The file tests put their content in place before load().
class TestHistory : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void anEndedCallLeavesItsRow_data();
	void anEndedCallLeavesItsRow();
	void aHeldBackCallIsMissed();
	void theCallLogTakesOverOnceOn();
	void aFileThatCantBeReadIsNeverWrittenOver_data();
	void aFileThatCantBeReadIsNeverWrittenOver();
	void aDamagedFileGivesWayToItsPreviousCopy();
	void aSaveThatFailsIsWrittenLater();

private:
	QString path() const { return dir_.filePath("history.json"); }

	QTemporaryDir dir_;
};

void TestHistory::init()
{
	QVERIFY(dir_.isValid());
	// dir_ lives as long as the test object, so a file, a ".bak" or a copy set aside by one test
	// or data row would be found by the next. The folder is emptied by removing it and making it
	// again under the same path.
	QDir(dir_.path()).removeRecursively();
	QVERIFY(QDir().mkpath(dir_.path()));
}

void TestHistory::anEndedCallLeavesItsRow_data()
{
	QTest::addColumn<QJsonObject>("call");
	QTest::addColumn<qint64>("establishedMs");
	QTest::addColumn<bool>("declined");
	QTest::addColumn<bool>("missed");
	QTest::addColumn<bool>("elsewhere");
	QTest::addColumn<bool>("wasDeclined");

	const QJsonObject in{{"call", "c1"}, {"dir", "in"}, {"peer", "sip:5145550100@pbx"}};
	QJsonObject pulled = in;
	pulled.insert("elsewhere", true);
	const QJsonObject out{{"call", "c1"}, {"dir", "out"}, {"peer", "sip:5145550100@pbx"}};
	/* The core counts an answered call's seconds. */
	QJsonObject talked = in;
	talked.insert("duration", 5);
	// Five seconds back, to agree with the "duration" of 5 in the call.
	const qint64 answered = QDateTime::currentMSecsSinceEpoch() - 5000;
	/* Answered 5 s ago, the clock then set back ten minutes. */
	const qint64 answeredAhead = answered + 600000;

	QTest::newRow("unanswered in: missed") << in << qint64(0) << false << true << false << false;
	QTest::newRow("declined in") << in << qint64(0) << true << false << false << true;
	QTest::newRow("answered elsewhere") << pulled << qint64(0) << false << false << true << false;
	// The declined flag is passed as true for an answered call as well. The row must not be marked
	// declined, because the call had been established.
	QTest::newRow("answered in") << talked << answered << true << false << false << false;
	QTest::newRow("answered in, clock set back") << talked << answeredAhead << true << false << false
						    << false;
	// An outgoing call nobody took is neither missed nor declined, and must leave the missed count
	// alone.
	QTest::newRow("unanswered out") << out << qint64(0) << false << false << false << false;
}

void TestHistory::anEndedCallLeavesItsRow()
{
	QFETCH(QJsonObject, call);
	QFETCH(qint64, establishedMs);
	QFETCH(bool, declined);
	QFETCH(bool, missed);
	QFETCH(bool, elsewhere);
	QFETCH(bool, wasDeclined);

	FakeLink link;
	Contacts contacts(link, dir_.path());
	// The call brings no name, so "Reception" can only come from this directory. It has to be
	// known before addEnded, which is where the row gets its name.
	link.speak({{"ev", "directory.changed"}, {"name", "Acme"},
		    {"entries", QJsonArray{QJsonObject{{"name", "Reception"}, {"number", "514-555-0100"}}}}});
	History history(link, contacts, dir_.path());
	QSignalSpy ended(&history, &History::callEnded);
	QSignalSpy missedChanged(&history, &History::missedChanged);

	history.addEnded(call, establishedMs, declined);

	QCOMPARE(history.local().count(), 1);
	const QJsonObject row = history.local().rows().first();
	QCOMPARE(row.value("number").toString(), QStringLiteral("5145550100"));
	QCOMPARE(row.value("name").toString(), QStringLiteral("Reception"));
	QCOMPARE(row.value("missed").toBool(), missed);
	QCOMPARE(row.value("elsewhere").toBool(), elsewhere);
	QCOMPARE(row.value("declined").toBool(), wasDeclined);
	QCOMPARE(row.value("duration").toInteger(), establishedMs ? 5 : 0);
	QCOMPARE(ended.count(), 1);
	QCOMPARE(history.missedCalls(), missed ? 1 : 0);
	// The signal comes only when the count really moves, so it stays silent for every row but the
	// missed one.
	QCOMPARE(missedChanged.count(), missed ? 1 : 0);
	QCOMPARE(link.prefs().value("missed").toInt(), missed ? 1 : 0);

	/* Kept in the file, newest first, for the next start. */
	History again(link, contacts, dir_.path());
	// The first history is still alive and no event loop has run, so what is loaded here was
	// written by addEnded itself, not by a later save or by the destructor.
	again.load();
	QCOMPARE(again.local().rows(), history.local().rows());
}

void TestHistory::aHeldBackCallIsMissed()
{
	FakeLink link;
	// Set before the history is made, because it takes its starting count from the preference: 2,
	// then 3 after the held back call.
	link.setPref("missed", 2);
	Contacts contacts(link, dir_.path());
	History history(link, contacts, dir_.path());
	QCOMPARE(history.missedCalls(), 2);

	QVERIFY(link.speak({{"ev", "call.dnd"}, {"peer", "sip:201@pbx"}, {"peer_name", "Alice"},
			    {"account", "l1"}, {"at", 1700000000}}));
	const QJsonObject row = history.local().rows().first();
	// The event has no call id, so the row's id is made of "dnd", the time of the call and the
	// caller's number.
	QCOMPARE(row.value("id").toString(), QStringLiteral("dnd:1700000000:201"));
	QCOMPARE(row.value("name").toString(), QStringLiteral("Alice"));
	QVERIFY(row.value("missed").toBool());
	QVERIFY(row.value("dnd").toBool());
	QCOMPARE(history.missedCalls(), 3);

	history.clearMissed();
	QCOMPARE(history.missedCalls(), 0);
	QCOMPARE(link.prefs().value("missed").toInt(), 0);
}

void TestHistory::theCallLogTakesOverOnceOn()
{
	FakeLink link;
	Contacts contacts(link, dir_.path());
	History history(link, contacts, dir_.path());
	QSignalSpy source(&history, &History::sourceChanged);
	QSignalSpy callLog(&history, &History::callLogChanged);
	// The addresses are compared: until the call log is on, shown() is the local list itself and
	// not a copy.
	QVERIFY(history.shown() == &history.local());

	QVERIFY(link.speak({{"ev", "calllog.changed"}}));
	// The event carries no entries; it only makes the history ask for the list, which is answered
	// next.
	QCOMPARE(link.lastArgs("calllog.list").value("limit").toInt(), 100);
	QVERIFY(link.answer("calllog.list", {{"enabled", true},
					     {"entries", QJsonArray{QJsonObject{{"id", "r1"}}}}}));
	QVERIFY(history.callLogEnabled());
	QCOMPARE(source.count(), 1);
	QCOMPARE(callLog.count(), 1);
	// The local list is empty in this test, so the one row shown is the "r1" of the call log.
	QCOMPARE(history.shown()->count(), 1);

	/* A refused list turns it off again. */
	history.refreshCallLog();
	QVERIFY(link.answer("calllog.list", {}, QStringLiteral("offline")));
	QVERIFY(!history.callLogEnabled());
	// Once for turning on and once for turning off.
	QCOMPARE(source.count(), 2);
}

void TestHistory::aFileThatCantBeReadIsNeverWrittenOver_data()
{
	QTest::addColumn<int>("spoil");
	QTest::addColumn<QString>("error");
	QTest::newRow("a folder in its place") << 0 << "not_a_file";
	QTest::newRow("damaged, no previous copy") << 1 << "damaged";
	QTest::newRow("no permission to read") << 2 << "no_access";
	/* Judged by its size, never read. */
	QTest::newRow("2 GB, larger than a state file may be") << 3 << "too_large";
}

/* Left as it is while the rows change, until the user lets it be kept
 * aside: the rows are then written in its place. */
void TestHistory::aFileThatCantBeReadIsNeverWrittenOver()
{
	QFETCH(int, spoil);
	QFETCH(QString, error);
	// JSON broken off in the middle, so it can't be parsed. The same bytes serve as the mark by
	// which the file is recognised later, at its place and after it is set aside.
	const QByteArray held = R"([{"id":"x:1","number":"1)";
	if (spoil == 0) {
		QVERIFY(QDir().mkpath(path()));
	} else {
		QFile f(path());
		QVERIFY(f.open(QIODevice::WriteOnly));
		f.write(held);
		// Growing the file by resize leaves the known bytes at its head and takes no time to write
		// 2 GB.
		if (spoil == 3)
			QVERIFY(f.resize(hugeSize));
		f.close();
		if (spoil == 2)
			QVERIFY(f.setPermissions({}));
	}
	struct stat before;
	// The inode and the size are noted because a new file renamed over the old one would change
	// the inode, and writing into it would change the size.
	QCOMPARE(lstat(QFile::encodeName(path()).constData(), &before), 0);

	FakeLink link;
	Contacts contacts(link, dir_.path());
	History history(link, contacts, dir_.path());
	QSignalSpy told(&history.file(), &StateFile::told);
	{
		// Permission bits don't hold back root, so the "no permission" row needs the file to be
		// opened by a process that is not root. The scope covers both the load and the save that
		// the new row would cause.
		AsAnotherUser other(dir_.path().toStdString());
		QVERIFY(other.ok());
		history.load();
		history.addEnded(unanswered, 0, false);
	}
	// The row is in the list even though it could not be saved; release() below relies on that to
	// write it.
	QCOMPARE(history.local().count(), 1);
	struct stat after;
	QCOMPARE(lstat(QFile::encodeName(path()).constData(), &after), 0);
	QCOMPARE(after.st_ino, before.st_ino);
	QCOMPARE(after.st_size, before.st_size);
	// A folder has no bytes to compare. For the others the permission is given back first, or
	// headOf could not open the file and would return nothing.
	if (spoil != 0) {
		QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner));
		QCOMPARE(headOf(path(), held.size()), held);
	}
	// One event for both the load and the save held back after it.
	QCOMPARE(toldNames(told), QStringList{"store.unreadable"});
	const QJsonObject ev = told.first().at(0).toJsonObject();
	QCOMPARE(ev.value("file").toString(), QStringLiteral("history.json"));
	QCOMPARE(ev.value("path").toString(), path());
	QCOMPARE(ev.value("error").toString(), error);
	QVERIFY(ev.value("refused").toBool());
	QVERIFY(!ev.value("previous").toBool());

	// release() moves the unreadable thing aside under a name of its own and then writes the rows,
	// so the path now holds one row and the old bytes are found under the new name.
	QVERIFY(history.file().release());
	QCOMPARE(toldNames(told).last(), QStringLiteral("store.saved"));
	QCOMPARE(QJsonDocument::fromJson(contentOf(path())).array().size(), 1);
	const QStringList aside = QDir(dir_.path()).entryList({"history.json.unreadable-*"},
							       QDir::AllEntries | QDir::System);
	QCOMPARE(aside.size(), 1);
	if (spoil != 0)
		QCOMPARE(headOf(dir_.filePath(aside.first()), held.size()), held);
}

void TestHistory::aDamagedFileGivesWayToItsPreviousCopy()
{
	const QByteArray damaged = "[{\"id\"";
	const QByteArray previous = R"([{"id":"old:1","number":"5145550199"}])";
	// Each QFile closes at the end of its turn, so both files are complete on disk before the
	// history loads.
	for (const auto &[name, content] : {std::pair{path(), damaged},
					    std::pair{path() + ".bak", previous}}) {
		QFile f(name);
		QVERIFY(f.open(QIODevice::WriteOnly));
		f.write(content);
	}
	FakeLink link;
	Contacts contacts(link, dir_.path());
	History history(link, contacts, dir_.path());
	QSignalSpy told(&history.file(), &StateFile::told);
	history.load();
	QCOMPARE(history.local().count(), 1);
	QCOMPARE(history.local().rows().first().value("id").toString(), QStringLiteral("old:1"));
	QCOMPARE(toldNames(told), QStringList{"store.unreadable"});
	const QJsonObject ev = told.first().at(0).toJsonObject();
	QVERIFY(ev.value("previous").toBool());
	QVERIFY(!ev.value("refused").toBool());
	QCOMPARE(contentOf(ev.value("kept").toString()), damaged);
	// The previous copy is put in place during the load already, without waiting for a row to
	// change, and the damaged bytes are kept under the path told in "kept".
	QCOMPARE(contentOf(path()), previous);

	history.addEnded(unanswered, 0, false);
	QCOMPARE(QJsonDocument::fromJson(contentOf(path())).array().size(), 2);
	// The copy still holds the one old row: the damaged content never gets into it, and neither
	// does the new row of the save just made.
	QCOMPARE(contentOf(path() + ".bak"), previous);
}

/* A write that fails (here: every byte over a size limit of 0) is told
 * once, kept, written again once it can be, and at the end. */
void TestHistory::aSaveThatFailsIsWrittenLater()
{
	FakeLink link;
	Contacts contacts(link, dir_.path());
	// Held by pointer so that the test can destroy it halfway and look at what the destructor
	// leaves in the file.
	auto history = std::make_unique<History>(link, contacts, dir_.path());
	QSignalSpy told(&history->file(), &StateFile::told);
	{
		FileSizeLimit full(0);
		history->addEnded(unansweredCall(1), 0, false);
		history->addEnded(unansweredCall(2), 0, false);
	}
	// Two saves fail, but only the first is told.
	QCOMPARE(toldNames(told), QStringList{"store.error"});
	QCOMPARE(told.first().at(0).toJsonObject().value("error").toString(),
		 QStringLiteral("too_large"));
	// The later attempt needs the event loop, which this macro keeps running while it waits, up to
	// 15 seconds.
	QTRY_COMPARE_WITH_TIMEOUT(toldNames(told).last(), QStringLiteral("store.saved"), 15000);
	// Both rows are there after a single successful write, because a save writes the whole list
	// and not just the newest row.
	QCOMPARE(QJsonDocument::fromJson(contentOf(path())).array().size(), 2);

	{
		FileSizeLimit full(0);
		history->addEnded(unansweredCall(3), 0, false);
	}
	// The limit is lifted before this, and no event loop has run since the failure, so the third
	// row can only be written by the destructor.
	history.reset();
	QCOMPARE(QJsonDocument::fromJson(contentOf(path())).array().size(), 3);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
