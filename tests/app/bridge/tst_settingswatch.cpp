// The settings-watch list: an area's row runs when the core gives one of
// its keys another value or lock, or refuses to change one of them, and
// not for the other keys; over the fake link and the program's transport.
#include "fake_link.h"
#include "transport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QVariantMap entry(const QVariant &value, bool locked = false)
{
	return {{"v", value}, {"lock", locked}};
}

/* How many times each of two rows ran: one following "ui.theme" and
 * "ui.answer_shortcut", one following "audio.ring". */
struct Rows {
	int ui = 0;
	int ring = 0;
	void watchOn(CoreLink &link)
	{
		link.watchSettings({"ui.theme", "ui.answer_shortcut"}, [this] { ++ui; });
		link.watchSettings({"audio.ring"}, [this] { ++ring; });
	}
};

} // namespace

class TestSettingsWatch : public QObject
{
	Q_OBJECT

private slots:
	void rowsRunForTheirKeysOnly_data();
	void rowsRunForTheirKeysOnly();
	void refusalRunsTheRowsOfItsKey();
	void oneAnnouncementRunsARowOnce();
	void rowAddedByARowRunsFromTheNextAnnouncement();
};

void TestSettingsWatch::rowsRunForTheirKeysOnly_data()
{
	QTest::addColumn<QString>("key");
	QTest::addColumn<QVariant>("value");
	QTest::addColumn<bool>("locked");
	QTest::addColumn<int>("ui");
	QTest::addColumn<int>("ring");

	/* Each row starts from "ui.theme" "dark", "audio.ring" true. */
	QTest::newRow("another value") << "ui.theme" << QVariant("light") << false << 1 << 0;
	QTest::newRow("the same value") << "ui.theme" << QVariant("dark") << false << 0 << 0;
	QTest::newRow("locked") << "ui.theme" << QVariant("dark") << true << 1 << 0;
	QTest::newRow("second key of a row") << "ui.answer_shortcut" << QVariant("Ctrl+A") << false
					     << 1 << 0;
	QTest::newRow("other row") << "audio.ring" << QVariant(false) << false << 0 << 1;
	QTest::newRow("followed by none") << "dnd.mode" << QVariant("on") << false << 0 << 0;
}

void TestSettingsWatch::rowsRunForTheirKeysOnly()
{
	QFETCH(QString, key);
	QFETCH(QVariant, value);
	QFETCH(bool, locked);
	QFETCH(int, ui);
	QFETCH(int, ring);

	FakeLink link;
	Rows rows;
	link.putSetting("ui.theme", "dark");
	link.putSetting("audio.ring", true);
	rows.watchOn(link);
	link.putSetting(key, value, locked);
	QCOMPARE(rows.ui, ui);
	QCOMPARE(rows.ring, ring);
}

void TestSettingsWatch::refusalRunsTheRowsOfItsKey()
{
	FakeLink link;
	Rows rows;
	rows.watchOn(link);
	link.refuseSetting("ui.answer_shortcut");
	QCOMPARE(rows.ui, 1);
	QCOMPARE(rows.ring, 0);
	link.refuseSetting("dnd.mode");
	QCOMPARE(rows.ui, 1);
	QCOMPARE(rows.ring, 0);
}

void TestSettingsWatch::oneAnnouncementRunsARowOnce()
{
	QObject owner;
	QTemporaryDir dir;
	Transport link(owner, dir.filePath("prefs.ini"));
	Rows rows;
	rows.watchOn(link);

	link.replaceSettings({{"ui.theme", entry("dark")},
			      {"ui.answer_shortcut", entry("Ctrl+A")},
			      {"audio.ring", entry(true)}});
	QCOMPARE(rows.ui, 1);
	QCOMPARE(rows.ring, 1);
	QCOMPARE(link.setting("ui.theme").toString(), QString("dark"));

	/* The same announcement again runs nothing; one that drops a key runs
	 * its row, which reads the fallback. */
	link.replaceSettings(link.settings());
	QCOMPARE(rows.ui, 1);
	QCOMPARE(rows.ring, 1);
	link.replaceSettings({{"ui.theme", entry("dark")}, {"ui.answer_shortcut", entry("Ctrl+A")}});
	QCOMPARE(rows.ui, 1);
	QCOMPARE(rows.ring, 2);
	QCOMPARE(link.setting("audio.ring", true).toBool(), true);

	link.touchSetting("ui.theme");
	QCOMPARE(rows.ui, 2);
	QCOMPARE(rows.ring, 2);
}

void TestSettingsWatch::rowAddedByARowRunsFromTheNextAnnouncement()
{
	FakeLink link;
	int inner = 0;
	int outer = 0;
	link.watchSettings({"ui.theme"}, [&] {
		if (outer++ == 0)
			link.watchSettings({"ui.theme"}, [&] { ++inner; });
	});
	link.putSetting("ui.theme", "dark");
	QCOMPARE(outer, 1);
	QCOMPARE(inner, 0);
	link.putSetting("ui.theme", "light");
	QCOMPARE(outer, 2);
	QCOMPARE(inner, 1);
}

QTEST_GUILESS_MAIN(TestSettingsWatch)
#include "tst_settingswatch.moc"
