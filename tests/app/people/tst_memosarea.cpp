// The call memos alone over a fake link: a clip asked to play while the core
// is stopped, playback reports with parts missing, and the two settings
// that together let the core record memos.
#include "contacts.h"
#include "fake_link.h"
#include "memos.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Drives Memos without a real core: each test builds its own FakeLink, Contacts and Memos, calls
// Memos directly, then reads the outcome from its state or from what the link recorded. Settings
// and the running state are set on the link, and Memos is expected to follow them. The
// table-driven tests build fresh objects for each row, so only the temporary directory is shared.
class TestMemosArea : public QObject
{
	Q_OBJECT

private slots:
	void aClipAskedOfAStoppedCoreIsTold();
	void playbackReports_data();
	void playbackReports();
	void recordingNeedsBothSettings_data();
	void recordingNeedsBothSettings();

private:
	QTemporaryDir dir_;
};

void TestMemosArea::aClipAskedOfAStoppedCoreIsTold()
{
	FakeLink link;
	Contacts contacts(link, dir_.path());
	Memos memos(link, contacts);
	link.setRunning(false);
	memos.play("k1", "theirs");
	QCOMPARE(link.notices(), QStringList{"This recording can't be played."});
	QVERIFY(link.logLines().contains("warn memo k1 not played: core_stopped"));
	/* The voices are kept for the next play all the same. */
	QCOMPARE(memos.voices(), QStringLiteral("theirs"));

	link.setRunning(true);
	// Empty voices go out as "both", not as the "theirs" kept from the refused play.
	memos.play("k1", QString());
	QCOMPARE(link.lastArgs("memo.play"), (QJsonObject{{"clip", "k1"}, {"voices", "both"}}));
	QVERIFY(link.answer("memo.play"));
	// Still the one notice from the stopped core: a play that is sent adds none.
	QCOMPARE(link.notices().size(), 1);
}

void TestMemosArea::playbackReports_data()
{
	QTest::addColumn<QJsonObject>("ev");
	QTest::addColumn<QString>("playing");
	QTest::newRow("playing") << QJsonObject{{"clip", "k2"}, {"state", "playing"}} << "k2";
	QTest::newRow("done") << QJsonObject{{"clip", "k2"}, {"state", "done"}} << "";
	// A report without a state counts as not playing, so the clip it names is ignored.
	QTest::newRow("no state") << QJsonObject{{"clip", "k2"}} << "";
	QTest::newRow("playing, no clip") << QJsonObject{{"state", "playing"}} << "";
}

void TestMemosArea::playbackReports()
{
	QFETCH(QJsonObject, ev);
	QFETCH(QString, playing);
	FakeLink link;
	Contacts contacts(link, dir_.path());
	Memos memos(link, contacts);
	// Starting from k1 makes every row a real change, to k2 or to nothing. The spy comes after
	// this, so it counts the row's report alone.
	memos.playback({{"clip", "k1"}, {"state", "playing"}});
	QSignalSpy changed(&memos, &Memos::playingChanged);
	memos.playback(ev);
	QCOMPARE(memos.playing(), playing);
	QCOMPARE(changed.count(), 1);
}

void TestMemosArea::recordingNeedsBothSettings_data()
{
	QTest::addColumn<QVariantMap>("settings");
	QTest::addColumn<bool>("on");
	QTest::newRow("unset") << QVariantMap{} << false;
	QTest::newRow("allowed alone") << QVariantMap{{"calls.memo_allowed", true}} << false;
	QTest::newRow("wanted, not allowed")
		<< QVariantMap{{"calls.memo_allowed", false}, {"calls.memo_record", true}} << false;
	QTest::newRow("both") << QVariantMap{{"calls.memo_allowed", true}, {"calls.memo_record", true}} << true;
}

void TestMemosArea::recordingNeedsBothSettings()
{
	QFETCH(QVariantMap, settings);
	QFETCH(bool, on);
	FakeLink link;
	// Stored before Memos is built, so the answer doesn't depend on a change notice.
	for (auto it = settings.cbegin(); it != settings.cend(); ++it)
		link.putSetting(it.key(), it.value());
	Contacts contacts(link, dir_.path());
	Memos memos(link, contacts);
	QCOMPARE(memos.recordOn(), on);
}

QTEST_GUILESS_MAIN(TestMemosArea)
#include "tst_memosarea.moc"
