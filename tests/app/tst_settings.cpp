// The core's settings as the interface reads and changes them, the
// interface's own settings file, what the bridge reads from it when it is
// built, and the one-time move of old local settings (with a scripted core).
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Sends the core's "settings.changed" event with the given map as its "settings" member. Each call
// carries a full map, so a test repeats the entries that are to stay the same and changes only the
// one it is about.
void deliverSettings(const QJsonObject &settings)
{
	CoreDouble::deliver(QJsonObject{{"ev", "settings.changed"}, {"settings", settings}});
}

// Builds one setting with its value, flags and source. The defaults give an unlocked, editable
// entry at its default value. "hide" stays false here, so a test that needs a hidden entry inserts
// it over the result.
QJsonObject entry(const QJsonValue &v, const QString &src = "default",
		  bool lock = false, bool edit = true)
{
	return {{"v", v}, {"lock", lock}, {"hide", false}, {"edit", edit}, {"src", src}};
}

// Adds to the settings file without clearing it, so keys from an earlier bridge or call stay. The
// QSettings object ends with the function, which writes the values out before a bridge built
// afterwards reads them.
void writePrefs(const QVariantMap &values)
{
	QSettings prefs(TestHome::settingsFile(), QSettings::IniFormat);
	for (auto it = values.begin(); it != values.end(); ++it)
		prefs.setValue(it.key(), it.value());
}

// Reads through a QSettings of its own and not through the bridge's pref(). An absent key gives an
// invalid QVariant, which toBool() turns into false and toInt() into 0.
QVariant prefOnDisk(const QString &key)
{
	return QSettings(TestHome::settingsFile(), QSettings::IniFormat).value(key);
}

} // namespace

class TestSettings : public ScriptedTest
{
	Q_OBJECT

private slots:
	void cleanup();
	void setting_data();
	void setting();
	void settingLocked_data();
	void settingLocked();
	void refusals_data();
	void refusals();
	void resetAsksTheCore();
	void logSettingsAreLeftToTheCore_data();
	void logSettingsAreLeftToTheCore();
	void settingValueNotifiesForItsKeyOnly();
	void ringFollowsTheSetting();
	void prefsAreWrittenAtOnce();
	void construction_data();
	void construction();
	void ringtoneIsRefreshed();
	void historyIsReadAtConstruction();
	void unreadableHistoryIsNeverWrittenOver();
	void legacySettingsMoveOnce();
	void legacyMoveWaitsForActivation();
	void legacyMoveSparesLockedAndDoneFiles();

private:
	void startBridge();

	// Owned by the fixture and empty until startBridge(). Tests that need a bridge which is not
	// started hold a local one instead.
	std::unique_ptr<CoreBridge> bridge_;
};

// Qt Test calls this after every test function and data row. The bridge goes first, so that none
// is alive while the base class cleans up; reset() does nothing when the test used a local bridge.
void TestSettings::cleanup()
{
	bridge_.reset();
	ScriptedTest::cleanup();
}

void TestSettings::startBridge()
{
	// The new bridge is built before the assignment destroys an old one. A test that starts a
	// second time therefore resets bridge_ itself first, or two bridges would exist for a moment.
	bridge_ = std::make_unique<CoreBridge>();
	QVERIFY(bridge_->start());
}

void TestSettings::setting_data()
{
	QTest::addColumn<QString>("key");
	QTest::addColumn<QVariant>("value");

	QTest::newRow("value") << "calls.b" << QVariant(5);
	// A "v" member holding JSON null counts as a value. The caller gets a null variant, so a
	// setting the core holds as null can be told from one it does not know.
	QTest::newRow("null value, not the fallback") << "calls.a" << QVariant::fromValue(nullptr);
	// "calls.c" is delivered with a lock flag and no "v", which reads the same as a key that was
	// never delivered.
	QTest::newRow("entry without value") << "calls.c" << QVariant("fallback");
	QTest::newRow("unknown key") << "calls.z" << QVariant("fallback");
}

void TestSettings::setting()
{
	QFETCH(QString, key);
	QFETCH(QVariant, value);

	startBridge();
	// No settings have arrived yet, so every row gets the fallback here, also those whose key has
	// a value later.
	QCOMPARE(bridge_->setting(key, "fallback"), QVariant("fallback"));
	deliverSettings({{"calls.a", entry(QJsonValue::Null)},
			 {"calls.b", entry(5)},
			 {"calls.c", QJsonObject{{"lock", true}}}});
	QCOMPARE(bridge_->setting(key, "fallback"), value);
}

void TestSettings::settingLocked_data()
{
	QTest::addColumn<QJsonObject>("settings");
	QTest::addColumn<bool>("locked");

	// Either flag is enough to lock: "lock" true wins over "edit" true, and "edit" false locks
	// with "lock" false. A missing "edit" counts as editable, and a key the core never sent is not
	// locked.
	QTest::newRow("locked") << QJsonObject{{"k", QJsonObject{{"lock", true}, {"edit", true}}}} << true;
	QTest::newRow("not editable") << QJsonObject{{"k", QJsonObject{{"lock", false}, {"edit", false}}}} << true;
	QTest::newRow("no edit flag") << QJsonObject{{"k", QJsonObject{{"lock", false}}}} << false;
	QTest::newRow("editable") << QJsonObject{{"k", entry(1)}} << false;
	QTest::newRow("unknown") << QJsonObject() << false;
}

void TestSettings::settingLocked()
{
	QFETCH(QJsonObject, settings);
	QFETCH(bool, locked);

	startBridge();
	deliverSettings(settings);
	QCOMPARE(bridge_->settingLocked("k"), locked);
}

void TestSettings::refusals_data()
{
	QTest::addColumn<QJsonObject>("reply");
	QTest::addColumn<QString>("text");

	// An empty text means that no notice is expected. Only the error word "locked" has a message
	// of its own; the other words, and a refusal without a word, share the general one.
	QTest::newRow("accepted") << QJsonObject{{"ok", true}} << QString();
	QTest::newRow("locked") << QJsonObject{{"ok", false}, {"error", "locked"}}
				<< "This setting is locked by your administrator.";
	QTest::newRow("not editable") << QJsonObject{{"ok", false}, {"error", "not_editable"}}
				      << "Setting refused.";
	QTest::newRow("wrong type") << QJsonObject{{"ok", false}, {"error", "invalid_value"}}
				    << "Setting refused.";
	QTest::newRow("no error word") << QJsonObject{{"ok", false}} << "Setting refused.";
}

void TestSettings::refusals()
{
	QFETCH(QJsonObject, reply);
	QFETCH(QString, text);

	startBridge();
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	QSignalSpy changed(bridge_.get(), &CoreBridge::settingsChanged);
	const QVariantMap before = bridge_->settings();
	// A list of mixed types shows that the value reaches the command as a JSON array, [1,"a"], and
	// not as text.
	bridge_->setSetting("audio.ring", QVariantList{1, "a"});
	const QJsonObject sent = CoreDouble::lastCommand("settings.set");
	QCOMPARE(sent.value("key").toString(), QString("audio.ring"));
	QCOMPARE(sent.value("value"), QJsonValue(QJsonArray{1, "a"}));
	// Setting and resetting use the same command, and a "reset" member is what marks the second.
	// It must not slip into a plain change.
	QVERIFY(!sent.contains("reset"));

	CoreDouble::answer("settings.set", reply);
	QCOMPARE(notice.size(), text.isEmpty() ? 0 : 1);
	if (!text.isEmpty())
		QCOMPARE(notice.first().at(0).toString(), text);
	/* The map stays as it was; a refusal has the screens read it again,
	 * so that a row that showed the change shows the stored value. */
	QCOMPARE(bridge_->settings(), before);
	// The row "locked" gives one notice and one settingsChanged. The accepted row gives neither,
	// because no "settings.changed" event is delivered in this test and the reply alone changes
	// nothing.
	QCOMPARE(changed.size(), reply.value("ok").toBool() ? 0 : 1);
}

void TestSettings::resetAsksTheCore()
{
	startBridge();
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->resetSetting("ui.theme");
	const QJsonObject sent = CoreDouble::lastCommand("settings.set");
	QCOMPARE(sent.value("key").toString(), QString("ui.theme"));
	// A reset names the key and carries "reset" in place of a value, leaving it to the core to
	// know the default.
	QCOMPARE(sent.value("reset"), QJsonValue(true));
	QVERIFY(!sent.contains("value"));
	CoreDouble::answer("settings.set", {{"ok", false}, {"error", "locked"}});
	// The same "locked" reply that gives a notice after setSetting() is silent here. The reply's
	// handling thus depends on which method sent the command, not on the command's name.
	QCOMPARE(notice.size(), 0);
}

void TestSettings::logSettingsAreLeftToTheCore_data()
{
	QTest::addColumn<QByteArray>("pinned");
	QTest::newRow("free") << QByteArray();
	QTest::newRow("pinned by the environment") << QByteArray("warn");
}

void TestSettings::logSettingsAreLeftToTheCore()
{
	/* The core applies "logs.level" and "logs.sip_trace" through its
	 * own settings watch: their changes send nothing back. */
	QFETCH(QByteArray, pinned);
	// The variable has to be in place before the bridge starts, as the start options take their
	// log level from it. The "free" row leaves it alone.
	if (!pinned.isEmpty())
		qputenv("SVILO_LOG_LEVEL", pinned);
	startBridge();
	// Three deliveries give three chances to send something: the first values, values changed by
	// the user, and a map in which both keys are gone.
	deliverSettings({{"logs.level", entry("info")}, {"logs.sip_trace", entry(false)}});
	deliverSettings({{"logs.level", entry("debug", "user")},
			 {"logs.sip_trace", entry(true, "user")}});
	deliverSettings({});
	for (const QJsonObject &c : CoreDouble::commands()) {
		QVERIFY(c.value("cmd") != QJsonValue("log.level"));
		QVERIFY(c.value("cmd") != QJsonValue("sip.trace"));
	}
}

void TestSettings::settingValueNotifiesForItsKeyOnly()
{
	/* No earlier version's settings to move (a move reads them again). */
	writePrefs({{"settings/moved", true}});
	startBridge();
	SettingValue *theme = bridge_->settingValue("ui.theme");
	// Asking twice for a key gives the same object, so all users of a key share one source of
	// signals.
	QCOMPARE(bridge_->settingValue("ui.theme"), theme);
	QSignalSpy changed(theme, &SettingValue::changed);
	QSignalSpy any(bridge_.get(), &CoreBridge::settingsChanged);

	// The theme goes from unknown to "dark", which is its first change. The general signal counts
	// this delivery as well.
	deliverSettings({{"ui.theme", entry("dark", "user")}, {"audio.ring", entry(true)}});
	QCOMPARE(changed.size(), 1);
	QCOMPARE(theme->value().toString(), QString("dark"));
	QVERIFY(!theme->locked());

	// Only "audio.ring" differs from the delivery before. The theme's count stays at 1 while
	// settingsChanged goes to 2.
	deliverSettings({{"ui.theme", entry("dark", "user")}, {"audio.ring", entry(false, "user")}});
	QCOMPARE(changed.size(), 1);
	QCOMPARE(any.size(), 2);

	// Value and lock change together in one delivery and give one signal, so the count is 2 and
	// not 3.
	deliverSettings({{"ui.theme", entry("light", "default", true)},
			 {"audio.ring", entry(false, "user")}});
	QCOMPARE(changed.size(), 2);
	QCOMPARE(theme->value().toString(), QString("light"));
	QVERIFY(theme->locked());
	// editable() reports the "edit" flag by itself: the entry is locked and still says editable.
	// settingLocked() is the call that joins both flags.
	QVERIFY(theme->editable());
	QVERIFY(!theme->hidden());

	/* The administrator's flags are the key's news too. */
	QJsonObject hidden = entry("light", "default", true, false);
	hidden.insert("hide", true);
	// Value and lock are the same as before; only "hide" and "edit" differ, and that alone raises
	// the count to 3.
	deliverSettings({{"ui.theme", hidden}, {"audio.ring", entry(false, "user")}});
	QCOMPARE(changed.size(), 3);
	QVERIFY(theme->hidden());
	QVERIFY(!theme->editable());
}

void TestSettings::ringFollowsTheSetting()
{
	startBridge();
	QSignalSpy ring(bridge_.get(), &CoreBridge::ringtoneEnabledChanged);
	// Without any setting from the core or the file, the ringtone is on.
	QVERIFY(bridge_->ringtoneEnabled());
	deliverSettings({{"audio.ring", entry(false, "user")}});
	QCOMPARE(ring.size(), 1);
	QVERIFY(!bridge_->ringtoneEnabled());
	// The same value again is no change, so the signal is not repeated.
	deliverSettings({{"audio.ring", entry(false, "user")}});
	QCOMPARE(ring.size(), 1);
	bridge_.reset();
	QCOMPARE(prefOnDisk("cache/audio.ring").toBool(), false);

	/* Known before the core is ready at the next start. */
	CoreBridge next;
	// This bridge is never started and receives no event, so the value can only come from the
	// "cache/audio.ring" entry that the first bridge left in the file.
	QVERIFY(!next.ringtoneEnabled());
}

void TestSettings::prefsAreWrittenAtOnce()
{
	CoreBridge bridge;
	bridge.setPref("ui/zoom", 3);
	// Read while the bridge is still alive, so the value must be there without waiting for its
	// destructor. The bridge was not started either: preferences do not depend on the core.
	QCOMPARE(prefOnDisk("ui/zoom").toInt(), 3);
	QCOMPARE(bridge.pref("ui/zoom").toInt(), 3);
	QCOMPARE(bridge.pref("ui/none", "fallback"), QVariant("fallback"));
}

void TestSettings::construction_data()
{
	QTest::addColumn<QVariantMap>("file");
	QTest::addColumn<QByteArray>("provUrlVariable");
	QTest::addColumn<bool>("ring");
	QTest::addColumn<QString>("provUrl");
	QTest::addColumn<int>("missed");

	// The service address expected when neither the file nor the variable names one.
	const QString service = "https://prov.sulvan.com";
	QTest::newRow("empty file") << QVariantMap() << QByteArray() << true << service << 0;
	// While "settings/moved" is absent, the old "ringtone" key outranks the cached setting: false
	// against true gives false. The next row has the same two keys with the move done, and there
	// the cache decides and gives true.
	QTest::newRow("old ring switch wins before the move")
		<< QVariantMap{{"ringtone", false}, {"cache/audio.ring", true}}
		<< QByteArray() << false << service << 0;
	QTest::newRow("old ring switch ignored after the move")
		<< QVariantMap{{"ringtone", false}, {"cache/audio.ring", true}, {"settings/moved", true}}
		<< QByteArray() << true << service << 0;
	QTest::newRow("stored service and missed calls")
		<< QVariantMap{{"prov/url", "https://p.test"}, {"missed", 4}}
		<< QByteArray() << true << "https://p.test" << 4;
	// QByteArray("") is empty but not null, so the variable is set to nothing and the address
	// becomes empty, in spite of the stored one. A null QByteArray() leaves the variable unset.
	QTest::newRow("empty variable replaces the service")
		<< QVariantMap{{"prov/url", "https://p.test"}} << QByteArray("") << true << "" << 0;
	QTest::newRow("variable replaces the service")
		<< QVariantMap() << QByteArray("http://127.0.0.1:8080") << true
		<< "http://127.0.0.1:8080" << 0;
}

void TestSettings::construction()
{
	QFETCH(QVariantMap, file);
	QFETCH(QByteArray, provUrlVariable);
	QFETCH(bool, ring);
	QFETCH(QString, provUrl);
	QFETCH(int, missed);

	writePrefs(file);
	// The null check, not isEmpty(), is what keeps "set but empty" apart from "not set".
	if (!provUrlVariable.isNull())
		qputenv("SV_PROV_URL", provUrlVariable);
	CoreBridge bridge;
	QCOMPARE(bridge.ringtoneEnabled(), ring);
	QCOMPARE(bridge.provUrl(), provUrl);
	QCOMPARE(bridge.missedCalls(), missed);
	QCOMPARE(bridge.appVersion(), QString("0.1.92"));
	QCOMPARE(bridge.dataDir(), TestHome::dataDir());
	// Construction alone reads the file and the variables. Until start() and the core's ready
	// event there is no registration to show.
	QVERIFY(!bridge.ready());
	QCOMPARE(bridge.registration(), QString("none"));
	QCOMPARE(bridge.history(), bridge.property("history").value<JsonListModel *>());
}

void TestSettings::ringtoneIsRefreshed()
{
	const QString path = TestHome::dataDir() + "/ringtone.wav";
	{
		// The first bridge creates the data folder and the ringtone in it. Without it the folder
		// might not exist and opening the file below would fail.
		CoreBridge first;
	}
	QFile f(path);
	QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
	f.write("changed");
	f.close();

	// Building a bridge is enough to replace the altered file with the copy built into the
	// program.
	CoreBridge bridge;
	QFile built(":/assets/ringtone.wav");
	QVERIFY(built.open(QIODevice::ReadOnly));
	QVERIFY(f.open(QIODevice::ReadOnly));
	QCOMPARE(f.readAll(), built.readAll());
	// The mask keeps the permission bits of owner, user, group and others. The expected sum is
	// 0x6600: read and write for the owner, and nothing for group or others.
	QCOMPARE(QFileInfo(path).permissions() & 0x7777,
		 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

void TestSettings::historyIsReadAtConstruction()
{
	const QString path = TestHome::dataDir() + "/history.json";
	// No bridge has run yet, so the test makes the folder itself.
	QDir().mkpath(TestHome::dataDir());
	QFile f(path);
	QVERIFY(f.open(QIODevice::WriteOnly));
	f.write(R"([{"id":"a","number":"100"},{"id":"b","number":"200"}])");
	f.close();

	startBridge();
	QCOMPARE(bridge_->history()->count(), 2);
	// A call turned away by do-not-disturb becomes a history row and counts as missed. Both the
	// row and the count are in their files while the bridge is still running.
	CoreDouble::deliver(QJsonObject{{"ev", "call.dnd"}, {"peer", "sip:300@pbx"}, {"at", 1700000000}});
	QCOMPARE(bridge_->history()->count(), 3);
	QCOMPARE(bridge_->missedCalls(), 1);
	QCOMPARE(prefOnDisk("missed").toInt(), 1);
	QVERIFY(f.open(QIODevice::ReadOnly));
	const QJsonArray saved = QJsonDocument::fromJson(f.readAll()).array();
	QCOMPARE(saved.size(), 3);
	// The new row stands first, and its id is made of the event's time and the user part of the
	// peer: 1700000000 and "sip:300@pbx" give "dnd:1700000000:300".
	QCOMPARE(saved.at(0).toObject().value("id").toString(), QString("dnd:1700000000:300"));
}

void TestSettings::unreadableHistoryIsNeverWrittenOver()
{
	const QString path = TestHome::dataDir() + "/history.json";
	// The text stops inside a string, so it does not parse as JSON at all.
	const QByteArray broken = R"([{"id":"a","number":"1)";
	QDir().mkpath(TestHome::dataDir());
	QFile f(path);
	QVERIFY(f.open(QIODevice::WriteOnly));
	f.write(broken);
	f.close();

	startBridge();
	QCOMPARE(bridge_->history()->count(), 0);
	// The warning names the file by its full path.
	QVERIFY(!TestHome::logTexts().filter("warn store.unreadable " + path).isEmpty());

	/* A new row stays in memory: the file keeps what it held. */
	CoreDouble::deliver(QJsonObject{{"ev", "call.dnd"}, {"peer", "sip:300@pbx"}});
	QCOMPARE(bridge_->history()->count(), 1);
	QVERIFY(f.open(QIODevice::ReadOnly));
	QCOMPARE(f.readAll(), broken);
}

void TestSettings::legacySettingsMoveOnce()
{
	// Only values that differ from the core's are sent. "log/debug" true becomes level "debug"
	// against "info", and "dark" differs from "system". The echo number and the ring switch equal
	// the core's values, and "dnd" false asks for nothing.
	writePrefs({{"log/debug", true},
		    {"ui/theme", "dark"},
		    {"diag/echo_number", "*43"},
		    {"ringtone", true},
		    {"dnd", false}});
	startBridge();
	deliverSettings({{"logs.level", entry("info")},
			 {"ui.theme", entry("system")},
			 {"diag.echo_number", entry("*43")},
			 {"audio.ring", entry(true, "provisioned")}});

	QStringList moved;
	// toVariant() comes first because QJsonValue::toString() gives an empty string for a boolean
	// or a number, which would hide what was sent.
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd") == QJsonValue("settings.set"))
			moved << c.value("key").toString() + "=" + c.value("value").toVariant().toString();
	QCOMPARE(moved, (QStringList{"logs.level=debug", "ui.theme=dark"}));

	bridge_.reset();
	QSettings prefs(TestHome::settingsFile(), QSettings::IniFormat);
	QCOMPARE(prefs.value("settings/moved").toBool(), true);
	// The old keys leave the file whether or not their value was sent. "ui/theme" is the one of
	// the five that stays.
	QVERIFY(!prefs.contains("log/debug"));
	QVERIFY(!prefs.contains("diag/echo_number"));
	QVERIFY(!prefs.contains("ringtone"));
	QVERIFY(!prefs.contains("dnd"));
	QCOMPARE(prefs.value("ui/theme").toString(), QString("dark"));
}

void TestSettings::legacyMoveWaitsForActivation()
{
	writePrefs({{"mode", "managed"}, {"log/debug", true}, {"dnd", true}});
	startBridge();
	deliverSettings({{"logs.level", entry("info")}, {"dnd.mode", entry("off")}});
	// In managed mode the move holds back until provisioning is active, so this first delivery
	// sends nothing, although both values differ from the core's.
	QVERIFY(!CoreDouble::commandNames().contains("settings.set"));

	CoreDouble::deliver(QJsonObject{{"ev", "prov.state"}, {"state", "active"}});
	// The same settings come again after activation, and now both old values go out. "dnd" true
	// turns into the mode "on".
	deliverSettings({{"logs.level", entry("info")}, {"dnd.mode", entry("off")}});
	QStringList moved;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd") == QJsonValue("settings.set"))
			moved << c.value("key").toString() + "=" + c.value("value").toString();
	QCOMPARE(moved, (QStringList{"logs.level=debug", "dnd.mode=on"}));
}

void TestSettings::legacyMoveSparesLockedAndDoneFiles()
{
	writePrefs({{"log/sip_trace", true}, {"diag/stun_server", "stun.example"}});
	startBridge();
	// The trace setting is locked, so its old value is not sent. The server setting is free and
	// empty in the core, so the stored text goes out.
	deliverSettings({{"logs.sip_trace", entry(false, "default", true)},
			 {"diag.stun_server", entry("")}});
	QStringList moved;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd") == QJsonValue("settings.set"))
			moved << c.value("key").toString();
	QCOMPARE(moved, QStringList{"diag.stun_server"});
	bridge_.reset();
	// The locked setting's old key is removed all the same: the move is not tried again later.
	QVERIFY(!QSettings(TestHome::settingsFile(), QSettings::IniFormat).contains("log/sip_trace"));

	/* Once moved, a legacy key written again afterwards stays put. */
	writePrefs({{"log/debug", true}});
	// Clears the scripted core's record between the two starts, since the "settings.set" of the
	// first one must not count in the check below.
	CoreDouble::reset();
	startBridge();
	deliverSettings({{"logs.level", entry("info")}});
	QVERIFY(!CoreDouble::commandNames().contains("settings.set"));
	bridge_.reset();
	// The file still holds "settings/moved" from the first start, as writePrefs() only adds. The
	// late key is neither sent nor removed.
	QVERIFY(QSettings(TestHome::settingsFile(), QSettings::IniFormat).contains("log/debug"));
}

// No test opens a window, so an application object without a GUI is enough. The moc file is
// included below because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
