// The line keys alone over a fake link (with the calls they tell of a
// park): the key report and what leaves it as it was, a key pressed with
// or without a call, and what each answer of the core leads to.
#include "calls_rig.h"
#include "linekeys.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// CallsRig supplies the link and the calls. As the base it is built before the keys and destroyed
// after them, so the keys may hold on to both for their whole life.
struct KeysRig : CallsRig {
	explicit KeysRig(const QString &dir) : CallsRig(dir), keys(link, calls) {}

	LineKeys keys;
};

// A key of each kind used here, a line and a park; the tests look only at how many are kept and
// not at their fields.
const QJsonArray twoKeys{QJsonObject{{"slot", 1}, {"mode", "line"}, {"account", "l1"}},
			 QJsonObject{{"slot", 2}, {"mode", "park"}, {"state", "idle"}}};

} // namespace

class TestLineKeysArea : public QObject
{
	Q_OBJECT

private slots:
	void onlyAReportWithKeysReplacesThem();
	void theAnswerOfAPressLeadsOn_data();
	void theAnswerOfAPressLeadsOn();

private:
	QTemporaryDir dir_;
};

void TestLineKeysArea::onlyAReportWithKeysReplacesThem()
{
	KeysRig rig(dir_.path());
	QSignalSpy changed(&rig.keys, &LineKeys::changed);
	rig.keys.refresh();
	QCOMPARE(rig.link.sentNames(), QStringList{"keys.get"});
	QVERIFY(rig.link.answer("keys.get", {{"keys", twoKeys}, {"placed", true}}));
	QCOMPARE(rig.keys.keys().size(), 2);
	QVERIFY(rig.keys.placed());

	/* A refused question and a report without keys keep the keys. */
	rig.keys.refresh();
	// The empty data comes with an error, so it must not be read as a report that there are no
	// keys.
	QVERIFY(rig.link.answer("keys.get", {}, "busy"));
	QVERIFY(rig.link.speak({{"ev", "keys.state"}, {"placed", false}}));
	QCOMPARE(rig.keys.keys().size(), 2);
	QVERIFY(rig.keys.placed());
	// Still the one change from the first answer: neither the refusal nor the report without keys
	// raised the signal.
	QCOMPARE(changed.count(), 1);

	// The list is present but empty, so this does replace the keys; "placed" is missing and falls
	// back to false.
	QVERIFY(rig.link.speak({{"ev", "keys.state"}, {"keys", QJsonArray()}}));
	QVERIFY(rig.keys.keys().isEmpty());
	QVERIFY(!rig.keys.placed());
	QCOMPARE(changed.count(), 2);
}

void TestLineKeysArea::theAnswerOfAPressLeadsOn_data()
{
	// The call handed to press(); empty when the key is pressed without one.
	QTest::addColumn<QString>("call");
	QTest::addColumn<QString>("error");
	QTest::addColumn<QJsonObject>("data");
	QTest::addColumn<QString>("line"); /* the line the dialer takes */
	QTest::addColumn<QString>("notice");

	QTest::newRow("a line key") << "" << "" << QJsonObject{{"action", "line"}, {"account", "l1"}} << "l1" << "";
	QTest::newRow("a parked call taken back") << "" << "" << QJsonObject{{"action", "retrieve"}} << "" << "";
	// The notice expected here isn't due to the answer alone: it comes once c1 has ended as
	// transferred, at the end of the test.
	QTest::newRow("a call parked") << "c1" << "" << QJsonObject{{"action", "park"}} << ""
				       << "Call parked. It waits on the Park key in Keys, where you or a colleague take it back.";
	QTest::newRow("nothing parked") << "" << "empty" << QJsonObject() << "" << "No call is parked there.";
	QTest::newRow("the park away") << "c1" << "park_unavailable" << QJsonObject() << ""
				       << "The park isn't available right now, so the call stays here: a parked call couldn't be taken back.";
	QTest::newRow("not answered yet") << "c1" << "not_established" << QJsonObject() << ""
					  << "Answer the call first.";
	QTest::newRow("no line") << "" << "no_account" << QJsonObject() << "" << "This line isn't connected.";
	QTest::newRow("another refusal") << "" << "not_found" << QJsonObject() << ""
					 << "The key didn't work (not_found).";
}

void TestLineKeysArea::theAnswerOfAPressLeadsOn()
{
	QFETCH(QString, call);
	QFETCH(QString, error);
	QFETCH(QJsonObject, data);
	QFETCH(QString, line);
	QFETCH(QString, notice);

	KeysRig rig(dir_.path());
	QSignalSpy linePressed(&rig.keys, &LineKeys::linePressed);
	// The call is up in every row, even those that press without it, so that its end below can
	// show whether a park is told where none was asked for.
	QVERIFY(rig.state("c1", "established"));
	rig.keys.press(2, call);
	QJsonObject args{{"slot", 2}};
	if (!call.isEmpty())
		args.insert("call", call);
	// The whole argument object is compared, so an empty "call" sent along would fail the rows
	// that have none.
	QCOMPARE(rig.link.lastArgs("keys.press"), args);
	QVERIFY(rig.link.answer("keys.press", data, error));
	// A signal is expected only when the row names a line; the count is checked first, so that
	// first() has something to return.
	QCOMPARE(linePressed.count(), line.isEmpty() ? 0 : 1);
	if (!line.isEmpty())
		QCOMPARE(linePressed.first().first().toString(), line);

	/* A park is told when the call ends transferred. */
	QVERIFY(rig.state("c1", "ended", {{"reason", "transferred"}, {"code", 200}}));
	// Every row ends c1 as transferred, but only the park row may say so: a retrieve or a line key
	// stays silent, and a refused press keeps just its own refusal.
	QCOMPARE(rig.link.notices(), notice.isEmpty() ? QStringList() : QStringList{notice});
}

QTEST_GUILESS_MAIN(TestLineKeysArea)
#include "tst_linekeysarea.moc"
