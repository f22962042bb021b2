// What the bridge hands the core when it starts it, the commands of the
// start-up sequence on "core.ready" and what their replies change, and the
// network watcher's part in the start (with a scripted core).
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

namespace {

// The commands sent after "core.ready", in order, when nothing is stored that calls for more. The
// tests compare the whole list, so a new start-up command has to be entered here at its exact
// place.
const QStringList sequence = {
	"log.file",   "settings.list", "dnd.get",	 "keys.get",
	"audio.setup_devices", "audio.mic", "contacts.list", "chat.list",
	"iam.state",  "sms.state",     "sms.list",	 "memo.list",
	"spam.list",  "notices.list",  "agent.list",	 "voicemail.get"};

// Works on a copy, so the shared list stays as it is. The name goes directly in front of "before",
// which must be in the list: indexOf() gives -1 for a missing entry, and that is no position to
// insert at.
QStringList inserted(QStringList list, const QString &before,
		     const QString &name)
{
	list.insert(list.indexOf(before), name);
	return list;
}

void setEnvironment(const QStringList &assignments)
{
	// Each entry is cut at its first "=", so a value may contain further ones.
	// "SVILO_NET_INTERFACE=lo" sets "lo", and "SVILO_NET_INTERFACE=" sets the variable to an empty
	// value, which is not the same as leaving it unset.
	for (const QString &a : assignments) {
		const qsizetype eq = a.indexOf('=');
		qputenv(a.left(eq).toLocal8Bit().constData(), a.mid(eq + 1).toLocal8Bit());
	}
}

} // namespace

class TestStartup : public ScriptedTest
{
	Q_OBJECT

private slots:
	void startOptions_data();
	void startOptions();
	void languageTagFollowsTheLanguage_data();
	void languageTagFollowsTheLanguage();
	void watcherRunsUnlessTheInterfaceIsPinned_data();
	void watcherRunsUnlessTheInterfaceIsPinned();
	void networkChangeSendsOneCommand();
	void readySequence_data();
	void readySequence();
	void replies_data();
	void replies();
};

void TestStartup::startOptions_data()
{
	QTest::addColumn<QStringList>("environment");
	// Holds only the members that differ from the plain start; an empty object means the
	// environment changes nothing.
	QTest::addColumn<QJsonObject>("changed");

	QTest::newRow("nothing set") << QStringList() << QJsonObject();
	QTest::newRow("unrelated variable") << QStringList{"SVILO_FOO=1"} << QJsonObject();
	QTest::newRow("log level") << QStringList{"SVILO_LOG_LEVEL=debug"}
				   << QJsonObject{{"log_level", "debug"}};
	// A variable that is set but empty still writes its member, as an empty string. Without the
	// variable the member is absent.
	QTest::newRow("empty identity URL still written")
		<< QStringList{"SVILO_IAM_URL="} << QJsonObject{{"iam_url", ""}};
	QTest::newRow("SMS addresses")
		<< QStringList{"SVILO_SMS_API_URL=https://sms.test", "SVILO_SMS_MMS_URL=https://mms.test"}
		<< QJsonObject{{"sms_api_url", "https://sms.test"},
			       {"sms_mms_url", "https://mms.test"}};
	// The driver decides whether there is an "audio" object. Once it is there, it has all three
	// members, with empty strings for devices that were not named.
	QTest::newRow("audio driver alone")
		<< QStringList{"SVILO_AUDIO_DRIVER=aufile"}
		<< QJsonObject{{"audio", QJsonObject{{"driver", "aufile"},
						     {"source", ""},
						     {"player", ""}}}};
	QTest::newRow("audio driver with devices")
		<< QStringList{"SVILO_AUDIO_DRIVER=aufile", "SVILO_AUDIO_SOURCE=in.wav",
			       "SVILO_AUDIO_PLAYER=out.wav"}
		<< QJsonObject{{"audio", QJsonObject{{"driver", "aufile"},
						     {"source", "in.wav"},
						     {"player", "out.wav"}}}};
	// A device without a driver is ignored, so no "audio" object appears.
	QTest::newRow("audio device without a driver")
		<< QStringList{"SVILO_AUDIO_SOURCE=in.wav"} << QJsonObject();
	// This member exists in every start, so the variable replaces its value where most other rows
	// add a member.
	QTest::newRow("listen address replaced")
		<< QStringList{"SVILO_SIP_LISTEN=127.0.0.1:5070"}
		<< QJsonObject{{"sip_listen", "127.0.0.1:5070"}};
	QTest::newRow("network interface")
		<< QStringList{"SVILO_NET_INTERFACE=lo"} << QJsonObject{{"net_interface", "lo"}};
}

void TestStartup::startOptions()
{
	QFETCH(QStringList, environment);
	QFETCH(QJsonObject, changed);

	setEnvironment(environment);
	CoreBridge bridge;
	QVERIFY(bridge.start());

	// The options of a start with no variables set. A change to any default the bridge hands the
	// core has to be made here too.
	QJsonObject expected{
		{"user_agent", "Sulvan Ilo/0.1.92"},
		{"sip_listen", "0.0.0.0:0"},
		{"data_dir", TestHome::dataDir() + "/core"},
		{"log_level", "info"},
		{"stats_interval", 1},
		{"language", "fr-CA"},
		{"chat_poll_s", 15},
		{"platform_settings", QJsonObject{{"sip.transport", "tcp"},
						  {"media.encryption", "none"},
						  {"ui.hide_sip_addresses", true},
						  {"ui.exit_on_close", false}}},
		/* macOS's trust store, else the distribution's bundle. */
		{"ca_file", QFile::exists("/etc/ssl/cert.pem")
				    ? "/etc/ssl/cert.pem"
				    : "/etc/ssl/certs/ca-certificates.crt"},
	};
	// insert() overwrites a member that exists and adds one that does not, which serves both kinds
	// of row.
	for (auto it = changed.begin(); it != changed.end(); ++it)
		expected.insert(it.key(), it.value());

	const QByteArray text = CoreDouble::startOptions();
	QCOMPARE(QJsonDocument::fromJson(text).object(), expected);
	// The comparison above ignores how the JSON is written. This one also holds the text to the
	// compact form, without blanks or line breaks.
	QCOMPARE(text, QJsonDocument(expected).toJson(QJsonDocument::Compact));
	// The folder named in "data_dir" must exist once start() has returned.
	QVERIFY(QDir(TestHome::dataDir() + "/core").exists());
}

void TestStartup::languageTagFollowsTheLanguage_data()
{
	QTest::addColumn<QString>("mode");
	QTest::addColumn<QString>("tag");

	QTest::newRow("English") << "en" << "en-CA";
	QTest::newRow("French") << "fr" << "fr-CA";
	// With no language chosen the tag is the French one, the same as the "language" in the plain
	// start options.
	QTest::newRow("no language yet") << "" << "fr-CA";
}

void TestStartup::languageTagFollowsTheLanguage()
{
	QFETCH(QString, mode);
	QFETCH(QString, tag);

	CoreBridge bridge;
	// The empty row never calls setLanguageMode(), so it tests the state before a choice and not
	// the choice of an empty mode.
	if (!mode.isEmpty())
		bridge.setLanguageMode(mode);
	// The tag follows the mode before the core runs, and start() then hands over the same one.
	QCOMPARE(bridge.languageTag(), tag);
	QVERIFY(bridge.start());
	QCOMPARE(QJsonDocument::fromJson(CoreDouble::startOptions()).object().value("language"),
		 QJsonValue(tag));
}

void TestStartup::watcherRunsUnlessTheInterfaceIsPinned_data()
{
	QTest::addColumn<QStringList>("environment");
	QTest::addColumn<bool>("watching");

	// Watching stops only for a non-empty interface name without a test file. An empty name counts
	// as not pinned, a named test file turns the watcher on again, and an empty file name does
	// not.
	QTest::newRow("free") << QStringList() << true;
	QTest::newRow("pinned") << QStringList{"SVILO_NET_INTERFACE=eth0"} << false;
	QTest::newRow("pinned but empty") << QStringList{"SVILO_NET_INTERFACE="} << true;
	QTest::newRow("pinned, test file")
		<< QStringList{"SVILO_NET_INTERFACE=eth0", "SVILO_NETWATCH_FILE=/tmp/x"} << true;
	QTest::newRow("pinned, empty test file")
		<< QStringList{"SVILO_NET_INTERFACE=eth0", "SVILO_NETWATCH_FILE="} << false;
}

void TestStartup::watcherRunsUnlessTheInterfaceIsPinned()
{
	QFETCH(QStringList, environment);
	QFETCH(bool, watching);

	setEnvironment(environment);
	CoreBridge bridge;
	// The watcher belongs to the running core: construction leaves it off, start() may turn it on,
	// and stop() turns it off, in the rows where it never ran as well.
	QVERIFY(!bridge.netWatch().isActive());
	QVERIFY(bridge.start());
	QCOMPARE(bridge.netWatch().isActive(), watching);
	bridge.stop();
	QVERIFY(!bridge.netWatch().isActive());
}

void TestStartup::networkChangeSendsOneCommand()
{
	const QString net = home_->path() + "/net";
	const QString clock = home_->path() + "/clock";
	// Both paths are set before the bridge is built, so that the watcher takes its addresses and
	// its time from the test's files and not from the machine.
	qputenv("SVILO_NETWATCH_FILE", net.toLocal8Bit());
	qputenv("SVILO_NETWATCH_CLOCK", clock.toLocal8Bit());
	// Replaces the whole file, so the next poll sees only the new text.
	const auto write = [](const QString &path, const QByteArray &text) {
		QFile f(path);
		QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
		f.write(text);
	};
	// The address known before the start, against which the later one counts as a change.
	write(net, "en0=10.0.0.1");

	CoreBridge bridge;
	QVERIFY(bridge.start());
	write(net, "en0=10.0.0.2");
	// The first poll that sees the new address sends nothing yet. The change has to show in a
	// further poll before it is reported, so a brief flicker stays quiet.
	bridge.netWatch().poll();
	QVERIFY(CoreDouble::commands().isEmpty());
	bridge.netWatch().poll();
	bridge.netWatch().poll();
	// The addresses stay the same here and only the clock jumps, which the watcher takes for a
	// resume from sleep.
	write(clock, "60000");
	bridge.netWatch().poll();

	const QList<QJsonObject> sent = CoreDouble::commands();
	// Four polls give two commands, one for the addresses and one for the resume. Further polls
	// with nothing new add none.
	QCOMPARE(sent.size(), 2);
	// The command carries no details; the reason is found only in the log lines checked below.
	for (const QJsonObject &c : sent)
		QCOMPARE(c.keys(), (QStringList{"cmd", "id"}));
	QCOMPARE(CoreDouble::commandNames(), (QStringList{"net.changed", "net.changed"}));
	const QStringList logged = TestHome::logTexts();
	QCOMPARE(logged.count("info network changed (addresses): net.changed"), 1);
	QCOMPARE(logged.count("info network changed (resume): net.changed"), 1);
}

void TestStartup::readySequence_data()
{
	QTest::addColumn<QString>("mode");
	QTest::addColumn<bool>("oldContacts");
	QTest::addColumn<QStringList>("commands");

	// An empty and an unknown mode behave alike: neither adds an account nor starts provisioning,
	// even though a manual account is stored in every row.
	QTest::newRow("no mode") << "" << false << sequence;
	QTest::newRow("unknown mode") << "other" << false << sequence;
	QTest::newRow("old contacts file") << "" << true
					   << inserted(sequence, "contacts.list", "contacts.import");
	QTest::newRow("managed") << "managed" << false
				 << inserted(sequence, "voicemail.get", "prov.start");
	QTest::newRow("manual") << "manual" << false
				<< inserted(sequence, "voicemail.get", "account.add");
}

void TestStartup::readySequence()
{
	QFETCH(QString, mode);
	QFETCH(bool, oldContacts);
	QFETCH(QStringList, commands);

	{
		// The inner block ends this object before the bridge is built, so the values are written
		// out by the time they are read.
		QSettings prefs(TestHome::settingsFile(), QSettings::IniFormat);
		prefs.setValue("mode", mode);
		prefs.setValue("manual/account",
			       QVariantMap{{"uri", "sip:100@pbx.test"}, {"password", "pw"}});
	}
	if (oldContacts) {
		QDir().mkpath(TestHome::dataDir());
		QFile f(TestHome::dataDir() + "/contacts.json");
		QVERIFY(f.open(QIODevice::WriteOnly));
		// The second contact has no number. It must be left out, so the import checked below holds
		// Ann alone.
		f.write(R"([{"name":"Ann","number":"5145550100"},{"name":"No number"}])");
	}

	CoreBridge bridge;
	// Copies of the command list taken at the moment of each signal, which show where in the
	// sequence the bridge sends it.
	QStringList atReady, atUpdate;
	connect(&bridge, &CoreBridge::readyChanged, this,
		[&] { atReady = CoreDouble::commandNames(); });
	connect(&bridge, &CoreBridge::updateCheckRequested, this,
		[&](const QString &reason) {
			QCOMPARE(reason, QString("startup"));
			atUpdate = CoreDouble::commandNames();
		});
	QVERIFY(bridge.start());
	QVERIFY(!bridge.ready());
	// start() alone does not make the bridge ready; this event does. The test answers none of the
	// commands, so the sequence must not wait for a reply before it goes on.
	CoreDouble::deliver(QJsonObject{{"ev", "core.ready"}, {"version", "0.1.92"}});

	QVERIFY(bridge.ready());
	// "log.file" goes out before the bridge reports itself ready, and the rest after.
	QCOMPARE(atReady, QStringList{"log.file"});
	QCOMPARE(CoreDouble::commandNames(), commands);
	// The update check is asked for last, when every start-up command has been sent.
	QCOMPARE(atUpdate, commands);

	const QJsonObject logFile = CoreDouble::lastCommand("log.file");
	QCOMPARE(logFile.value("path").toString(), TestHome::dataDir() + "/logs/core.log");
	QCOMPARE(logFile.value("max_kb").toInt(), 8192);
	QCOMPARE(logFile.value("keep").toInt(), 2);
	if (oldContacts)
		QCOMPARE(CoreDouble::lastCommand("contacts.import").value("contacts"),
			 QJsonValue(QJsonArray{QJsonObject{{"name", "Ann"},
							   {"number", "5145550100"}}}));
	// The stored map goes out with two members added: the fixed id "manual" and the wish to
	// register.
	if (mode == "manual")
		QCOMPARE(CoreDouble::lastCommand("account.add").value("account"),
			 QJsonValue(QJsonObject{{"id", "manual"},
						{"uri", "sip:100@pbx.test"},
						{"password", "pw"},
						{"register", true}}));
}

void TestStartup::replies_data()
{
	QTest::addColumn<QString>("command");
	QTest::addColumn<QJsonObject>("reply");
	QTest::addColumn<QString>("property");
	QTest::addColumn<QVariant>("value");

	// Wraps the members in a successful reply, so that a row lists only what matters to it.
	const auto data = [](const QJsonObject &d) {
		return QJsonObject{{"ok", true}, {"data", d}};
	};
	QTest::newRow("settings")
		<< "settings.list" << data({{"settings", QJsonObject{{"a.b", QJsonObject{{"v", 1}}}}}})
		<< "settings" << QVariant(QVariantMap{{"a.b", QVariantMap{{"v", 1}}}});
	QTest::newRow("settings refused") << "settings.list" << QJsonObject{{"ok", false}}
					  << "settings" << QVariant(QVariantMap());
	QTest::newRow("do-not-disturb")
		<< "dnd.get" << data({{"active", true}, {"mode", "on"}, {"until", 0}})
		<< "dnd" << QVariant(true);
	QTest::newRow("keys") << "keys.get" << data({{"keys", QJsonArray{1}}, {"placed", true}})
			      << "keysPlaced" << QVariant(true);
	QTest::newRow("microphone") << "audio.mic" << data({{"name", "Mic"}, {"muted", false}})
				    << "mic"
				    << QVariant(QVariantMap{{"name", "Mic"}, {"muted", false}});
	// The refused reply carries data on purpose: with "ok" false, the name in it must not reach
	// the property.
	QTest::newRow("microphone refused")
		<< "audio.mic" << QJsonObject{{"ok", false}, {"data", QJsonObject{{"name", "X"}}}}
		<< "mic" << QVariant(QVariantMap());
	// This property is a list model, so the expected value is its number of rows.
	QTest::newRow("contacts")
		<< "contacts.list"
		<< data({{"contacts", QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Ann"}}}}})
		<< "contacts" << QVariant(1);
	QTest::newRow("sign-in") << "iam.state" << data({{"signed_in", true}})
				 << "iamSignedIn" << QVariant(true);
	QTest::newRow("notices")
		<< "notices.list" << data({{"notices", QJsonArray{QJsonObject{{"id", "n1"}}}}, {"unread", 1}})
		<< "noticesUnread" << QVariant(1);
	QTest::newRow("notices refused") << "notices.list" << QJsonObject{{"ok", false}}
					 << "notices" << QVariant(QVariantList());
	QTest::newRow("agents")
		<< "agent.list" << data({{"agents", QJsonArray{QJsonObject{{"id", "q1"}}}}})
		<< "agents" << QVariant(QVariantList{QVariantMap{{"id", "q1"}}});
	// New messages are added up over the lines, 2 + 1 = 3. Old ones do not count, and a line may
	// leave "old" out.
	QTest::newRow("voicemail of every line")
		<< "voicemail.get"
		<< data({{"accounts", QJsonArray{QJsonObject{{"account", "a"}, {"new", 2}, {"old", 1}},
						 QJsonObject{{"account", "b"}, {"new", 1}}}}})
		<< "voicemailNew" << QVariant(3);
}

void TestStartup::replies()
{
	QFETCH(QString, command);
	QFETCH(QJsonObject, reply);
	QFETCH(QString, property);
	QFETCH(QVariant, value);

	CoreBridge bridge;
	QVERIFY(bridge.start());
	// The commands go out on this event, so it has to come before any of them can be answered.
	CoreDouble::deliver(QJsonObject{{"ev", "core.ready"}});
	/* Failed replies empty what they fill: give them something first. */
	CoreDouble::deliver(QJsonObject{{"ev", "notices.changed"},
					{"notices", QJsonArray{1}},
					{"unread", 4}});
	CoreDouble::answer(command, reply);

	QVariant got = bridge.property(property.toLatin1());
	// A model pointer cannot be compared with a plain value, so its row count takes its place.
	if (auto *model = got.value<JsonListModel *>())
		got = model->count();
	QCOMPARE(got, value);
	// A refused list also clears the unread count, which the event above had set to 4.
	if (command == "notices.list" && !reply.value("ok").toBool())
		QCOMPARE(bridge.noticesUnread(), 0);
}

// An application object without a GUI is enough here. The moc file is included below because the
// class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
