// The ringer alone over a fake link: which tone the calls ask for, the
// user's switch and the core's "audio.ring" setting (kept for the next
// start, and read from the preference of before the settings moved), and
// do-not-disturb.
#include "donotdisturb.h"
#include "fake_link.h"
#include "jsonlistmodel.h"
#include "ringer.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString tone = QStringLiteral("/data/ringtone.wav");

/* A calls model whose rows are in the states given. */
struct Rows {
	explicit Rows(const QStringList &states)
	{
		for (qsizetype i = 0; i < states.size(); ++i)
			model.upsert({{"call", QString::number(i)}, {"state", states.at(i)}});
	}
	JsonListModel model{"call", {"call", "state"}};
};

} // namespace

class TestRingerArea : public QObject
{
	Q_OBJECT

private slots:
	void theCallsChooseTheTone_data();
	void theCallsChooseTheTone();
	void aToneIsAskedOnlyWhenItChanges();
	void theSwitchFollowsTheCore_data();
	void theSwitchFollowsTheCore();
};

void TestRingerArea::theCallsChooseTheTone_data()
{
	QTest::addColumn<QStringList>("states");
	QTest::addColumn<bool>("dnd");
	QTest::addColumn<QString>("sent"); /* the tone commands, in order */

	QTest::newRow("nothing") << QStringList{} << false << "";
	QTest::newRow("one rings") << QStringList{"incoming"} << false << "audio.ring";
	QTest::newRow("one rings beside an answered one") << QStringList{"established", "incoming"} << false
							  << "audio.wait_tone";
	QTest::newRow("one rings beside one being placed") << QStringList{"outgoing", "incoming"} << false
							   << "audio.wait_tone";
	QTest::newRow("beside one alerting far away") << QStringList{"ringing", "incoming"} << false << "audio.ring";
	QTest::newRow("beside an ended one") << QStringList{"ended", "incoming"} << false << "audio.ring";
	QTest::newRow("do-not-disturb") << QStringList{"established", "incoming"} << true << "";
	QTest::newRow("do-not-disturb, alone") << QStringList{"incoming"} << true << "";
}

void TestRingerArea::theCallsChooseTheTone()
{
	QFETCH(QStringList, states);
	QFETCH(bool, dnd);
	QFETCH(QString, sent);

	FakeLink link;
	DoNotDisturb quiet(link);
	quiet.take({{"active", dnd}, {"mode", dnd ? "on" : "off"}});
	Ringer ringer(link, quiet, tone);
	Rows rows(states);
	ringer.update(rows.model);
	QCOMPARE(link.sentNames().join(' '), sent);
	if (sent == QLatin1String("audio.ring"))
		QCOMPARE(link.lastArgs("audio.ring"), (QJsonObject{{"file", tone}}));
	if (sent == QLatin1String("audio.wait_tone"))
		QCOMPARE(link.lastArgs("audio.wait_tone"), (QJsonObject{{"on", true}}));
}

void TestRingerArea::aToneIsAskedOnlyWhenItChanges()
{
	FakeLink link;
	DoNotDisturb quiet(link);
	Ringer ringer(link, quiet, tone);
	QSignalSpy reconsider(&ringer, &Ringer::reconsider);
	Rows ringing({"incoming"});
	ringer.update(ringing.model);
	ringer.update(ringing.model);
	QCOMPARE(link.sentNames(), QStringList{"audio.ring"});

	/* Do-not-disturb changing has the calls looked at again. */
	QVERIFY(link.speak({{"ev", "dnd.state"}, {"active", true}, {"mode", "on"}}));
	QCOMPARE(reconsider.count(), 1);
	ringer.update(ringing.model);
	QCOMPARE(link.lastArgs("audio.ring"), (QJsonObject{{"stop", true}}));

	/* A stop lost while the core was stopped: the next change still asks
	 * for the tone again. */
	QVERIFY(link.speak({{"ev", "dnd.state"}, {"active", false}, {"mode", "off"}}));
	ringer.update(ringing.model);
	link.setRunning(false);
	QVERIFY(link.speak({{"ev", "dnd.state"}, {"active", true}, {"mode", "on"}}));
	ringer.update(ringing.model);
	link.setRunning(true);
	QVERIFY(link.speak({{"ev", "dnd.state"}, {"active", false}, {"mode", "off"}}));
	ringer.update(ringing.model);
	QCOMPARE(link.sentNames().count("audio.ring"), 4);
	QCOMPARE(link.lastArgs("audio.ring"), (QJsonObject{{"file", tone}}));
}

void TestRingerArea::theSwitchFollowsTheCore_data()
{
	QTest::addColumn<QVariantMap>("prefs");
	QTest::addColumn<bool>("atStart");

	QTest::newRow("first start") << QVariantMap{} << true;
	QTest::newRow("kept off from the last run") << QVariantMap{{"cache/audio.ring", false}} << false;
	QTest::newRow("off before the settings moved") << QVariantMap{{"ringtone", false}} << false;
	QTest::newRow("the old preference once moved")
		<< QVariantMap{{"ringtone", false}, {"settings/moved", true}} << true;
}

void TestRingerArea::theSwitchFollowsTheCore()
{
	QFETCH(QVariantMap, prefs);
	QFETCH(bool, atStart);

	FakeLink link;
	for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
		link.setPref(it.key(), it.value());
	DoNotDisturb quiet(link);
	Ringer ringer(link, quiet, tone);
	QCOMPARE(ringer.enabled(), atStart);

	QSignalSpy enabled(&ringer, &Ringer::enabledChanged);
	/* The user's switch asks the core, once per change. */
	ringer.setEnabled(atStart);
	QVERIFY(link.settingsAsked().isEmpty());
	ringer.setEnabled(!atStart);
	QCOMPARE(link.settingsAsked().size(), 1);
	QCOMPARE(link.settingsAsked().first().first, QStringLiteral("audio.ring"));
	QCOMPARE(link.settingsAsked().first().second.toBool(), !atStart);
	QCOMPARE(enabled.count(), 1);

	/* The core's value wins, and is kept for the next start. */
	link.putSetting("audio.ring", atStart);
	QCOMPARE(ringer.enabled(), atStart);
	QCOMPARE(link.prefs().value("cache/audio.ring").toBool(), atStart);
	QCOMPARE(enabled.count(), 2);
}

QTEST_GUILESS_MAIN(TestRingerArea)
#include "tst_ringerarea.moc"
