// Activation from the screens, with a scripted core: what the bridge sends
// to start, enrol, sync and leave provisioning, and how the core's
// provisioning events become the state and the texts that the screens show.
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"
#include "test_home.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Each test starts a CoreBridge on top of CoreDouble, then acts as the user by calling the bridge,
// or as the core: deliverProv() sends an event, its name put under "ev", while
// CoreDouble::answer() replies to a named command. Results are read at once, with no wait, from
// the bridge's getters and signals, the commands recorded by CoreDouble, the log and the settings
// file. startBridge() has to come before any use of bridge_, and cleanup() ends the bridge after
// each test or data row, so bridge state isn't carried over.
void deliverProv(const QString &name, QJsonObject fields = {})
{
	fields.insert("ev", name);
	CoreDouble::deliver(fields);
}

// Takes a count of commands noted earlier as the index of the first new one: with 4 names sent
// before and from at 4, the list starts at the fifth. Nothing sent since gives an empty list.
QStringList sentSince(qsizetype from)
{
	return CoreDouble::commandNames().mid(from);
}

} // namespace

class TestProvFlows : public ScriptedTest
{
	Q_OBJECT

private slots:
	void cleanup();
	void chooseManagedStartsWithThisComputer();
	void refusedStartSaysBadAddress();
	void tokenIsTrimmedAndSentAsTyped();
	void errorNotices_data();
	void errorNotices();
	void activeClearsCodeProblemAndSignin();
	void pairingSetsCodeAndExpiry_data();
	void pairingSetsCodeAndExpiry();
	void revokedDropsManagedLines_data();
	void revokedDropsManagedLines();
	void syncOutcomes_data();
	void syncOutcomes();
	void configRebuildsLines();
	void leaveSetupInEachMode_data();
	void leaveSetupInEachMode();

private:
	void startBridge();

	// Null until startBridge() and again after cleanup().
	std::unique_ptr<CoreBridge> bridge_;
};

// QtTest calls this one in place of the base class's cleanup(), which therefore has to be called
// by hand.
void TestProvFlows::cleanup()
{
	// The bridge goes first, so that the base class cleans up with no bridge still alive.
	bridge_.reset();
	ScriptedTest::cleanup();
}

// The bridge takes its mode from the settings file by the end of this call, so a test that needs a
// stored mode writes it before.
void TestProvFlows::startBridge()
{
	bridge_ = std::make_unique<CoreBridge>();
	QVERIFY(bridge_->start());
}

void TestProvFlows::chooseManagedStartsWithThisComputer()
{
	startBridge();
	QSignalSpy mode(bridge_.get(), &CoreBridge::modeChanged);
	bridge_->chooseManaged();
	QCOMPARE(bridge_->mode(), QString("managed"));
	QCOMPARE(mode.size(), 1);
	// Read through separate settings, which shows that the mode was stored and not just held by
	// the bridge.
	QCOMPARE(QSettings(TestHome::settingsFile(), QSettings::IniFormat).value("mode").toString(),
		 QString("managed"));

	// The values that differ from one machine to the next are checked by shape (a slash in os, a
	// hostname that isn't empty) or against the same source, such as the USER variable.
	const QJsonObject sent = CoreDouble::lastCommand("prov.start");
	QCOMPARE(sent.value("url").toString(), bridge_->provUrl());
	const QJsonObject device = sent.value("device").toObject();
	QCOMPARE(device.value("platform").toString(), QString("linux"));
	QVERIFY(device.value("os").toString().contains('/'));
	QVERIFY(!device.value("hostname").toString().isEmpty());
	QCOMPARE(device.value("os_user").toString(), qEnvironmentVariable("USER"));
	QCOMPARE(device.value("app_version").toString(), bridge_->appVersion());
	QVERIFY(bridge_->provNotice().isEmpty());
}

void TestProvFlows::refusedStartSaysBadAddress()
{
	startBridge();
	bridge_->chooseManaged();
	// Made after chooseManaged(), so that it counts just what the refusal emits.
	QSignalSpy prov(bridge_.get(), &CoreBridge::provChanged);
	CoreDouble::answer("prov.start", {{"ok", false}, {"error", "invalid"}});
	QCOMPARE(prov.size(), 1);
	QCOMPARE(bridge_->provNotice(), QString("Invalid activation server address."));
	// A refused start leaves the mode as chosen; only the notice tells of the problem.
	QCOMPARE(bridge_->mode(), QString("managed"));
}

// The spaces and the newline around the key go; its hyphens and lower case stay as they are.
void TestProvFlows::tokenIsTrimmedAndSentAsTyped()
{
	startBridge();
	bridge_->enrollToken("  abcd-efgh-ijkl \n");
	QCOMPARE(CoreDouble::lastCommand("prov.enroll").value("token").toString(),
		 QString("abcd-efgh-ijkl"));
}

void TestProvFlows::errorNotices_data()
{
	QTest::addColumn<QJsonObject>("event");
	QTest::addColumn<QString>("notice");

	QTest::newRow("enrolment") << QJsonObject{{"op", "enroll"}, {"code", "invalid_token"}, {"status", 404}}
				   << "This activation key is invalid, expired or already used.";
	// With status 0 and no code, the text is the same as for a server that answers with an error:
	// the operation decides it.
	QTest::newRow("pairing") << QJsonObject{{"op", "pairing"}, {"status", 0}}
				 << "Activation server unreachable, retrying shortly.";
	QTest::newRow("other operation") << QJsonObject{{"op", "config"}, {"status", 500}} << QString();
}

// Each error has to signal one change and leave a warning in the log, the row without a notice
// included.
void TestProvFlows::errorNotices()
{
	QFETCH(QJsonObject, event);
	QFETCH(QString, notice);

	startBridge();
	QSignalSpy prov(bridge_.get(), &CoreBridge::provChanged);
	deliverProv("prov.error", event);
	QCOMPARE(prov.size(), 1);
	QCOMPARE(bridge_->provNotice(), notice);
	// A missing code leaves its place empty, so the pairing row expects "provisioning pairing
	// failed:  0", with two spaces before the 0.
	const QString line = QStringLiteral("provisioning %1 failed: %2 %3")
				     .arg(event.value("op").toString(), event.value("code").toString(),
					  QString::number(event.value("status").toInt()));
	QVERIFY2(TestHome::logTexts().contains("warn " + line),
		 qPrintable(TestHome::logTexts().join('\n')));
}

// The code, the problem and the sign-in are all set first, so that finding them empty after the
// one prov.state event proves that it cleared them.
void TestProvFlows::activeClearsCodeProblemAndSignin()
{
	startBridge();
	deliverProv("prov.pairing", {{"code", "K7Q2-XM4D"}, {"signin", true}, {"expires_in", 600}});
	deliverProv("prov.error", {{"op", "pairing"}});
	bridge_->signinStart();
	QCOMPARE(bridge_->signinState(), QString("login"));

	deliverProv("prov.state", {{"state", "active"}, {"device_id", "dev-7"}});
	QCOMPARE(bridge_->provState(), QString("active"));
	QCOMPARE(bridge_->deviceId(), QString("dev-7"));
	QVERIFY(bridge_->pairingCode().isEmpty());
	QVERIFY(bridge_->provNotice().isEmpty());
	QVERIFY(bridge_->signinState().isEmpty());
}

void TestProvFlows::pairingSetsCodeAndExpiry_data()
{
	QTest::addColumn<QJsonObject>("event");
	QTest::addColumn<qint64>("expiresInMs");
	QTest::addColumn<bool>("signin");

	QTest::newRow("600 s, sign-in offered")
		<< QJsonObject{{"code", "AB12-CD34"}, {"expires_in", 600}, {"signin", true}}
		<< qint64(600000) << true;
	// A missing expires_in counts as 0 s: the code's expiry is then the moment the event came, not
	// a time left unset.
	QTest::newRow("no expiry, no sign-in flag")
		<< QJsonObject{{"code", "AB12-CD34"}} << qint64(0) << false;
}

void TestProvFlows::pairingSetsCodeAndExpiry()
{
	QFETCH(QJsonObject, event);
	QFETCH(qint64, expiresInMs);
	QFETCH(bool, signin);

	startBridge();
	// The bridge reads the clock somewhere between these two readings, so the expiry is checked as
	// a range. With readings of 1000 and 1004 ms and a life of 600 s, it must lie from 601000 to
	// 601004.
	const qint64 before = QDateTime::currentMSecsSinceEpoch();
	deliverProv("prov.pairing", event);
	const qint64 after = QDateTime::currentMSecsSinceEpoch();
	QCOMPARE(bridge_->pairingCode(), QString("AB12-CD34"));
	QCOMPARE(bridge_->pairingSignin(), signin);
	QVERIFY(bridge_->pairingExpiresAt() >= before + expiresInMs);
	QVERIFY(bridge_->pairingExpiresAt() <= after + expiresInMs);
}

void TestProvFlows::revokedDropsManagedLines_data()
{
	QTest::addColumn<QString>("reason");
	QTest::addColumn<QString>("notice");

	QTest::newRow("replaced") << "device_replaced"
				  << "This phone was replaced by another computer. Activate it again to use it here.";
	QTest::newRow("revoked") << "revoked" << "This phone was deactivated by the administrator.";
	// The test sends this row's event without a reason field at all; it gets the same text as a
	// reason with no text of its own.
	QTest::newRow("no reason") << QString() << "This phone was deactivated by the administrator.";
}

void TestProvFlows::revokedDropsManagedLines()
{
	QFETCH(QString, reason);
	QFETCH(QString, notice);

	startBridge();
	// Gives the bridge a device id, so that the revocation has one to clear.
	deliverProv("prov.state", {{"state", "active"}, {"device_id", "dev-7"}});
	// The rows go straight into the model, without a core event, so the test depends only on what
	// the revocation removes.
	bridge_->accounts()->upsert({{"id", "prov:1"}, {"managed", true}});
	bridge_->accounts()->upsert({{"id", "manual"}, {"managed", false}});
	QJsonObject ev;
	if (!reason.isEmpty())
		ev.insert("reason", reason);
	deliverProv("prov.revoked", ev);
	QCOMPARE(bridge_->provNotice(), notice);
	QVERIFY(bridge_->deviceId().isEmpty());
	QCOMPARE(bridge_->accounts()->count(), 1);
	QCOMPARE(bridge_->accounts()->rows().first().value("id").toString(), QString("manual"));
}

// The column how is either "reply", for an answer to prov.sync itself, or the name of the event
// that ends the sync. The error shown is the event's code if it has one (forbidden, though the
// status is 403), else the status as text (503), and "network" for status 0.
void TestProvFlows::syncOutcomes_data()
{
	QTest::addColumn<QString>("how");
	QTest::addColumn<QJsonObject>("fields");
	QTest::addColumn<QString>("error");
	QTest::addColumn<int>("notices");

	QTest::newRow("refused") << "reply" << QJsonObject{{"ok", false}, {"error", "not_active"}}
				 << "not_active" << 0;
	QTest::newRow("network") << "prov.error" << QJsonObject{{"op", "config"}, {"status", 0}}
				 << "network" << 0;
	QTest::newRow("status") << "prov.error" << QJsonObject{{"op", "config"}, {"status", 503}}
				<< "503" << 0;
	QTest::newRow("service code") << "prov.error"
				      << QJsonObject{{"op", "config"}, {"status", 403}, {"code", "forbidden"}}
				      << "forbidden" << 0;
	QTest::newRow("applied") << "prov.config" << QJsonObject{} << QString() << 1;
}

void TestProvFlows::syncOutcomes()
{
	QFETCH(QString, how);
	QFETCH(QJsonObject, fields);
	QFETCH(QString, error);
	QFETCH(int, notices);

	startBridge();
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->syncProvisioning();
	// The sync counts as running from the call on, before the core has said anything.
	QCOMPARE(bridge_->syncState().value("syncing").toBool(), true);
	QVERIFY(CoreDouble::commandNames().contains("prov.sync"));
	if (how == QLatin1String("reply"))
		CoreDouble::answer("prov.sync", fields);
	else
		deliverProv(how, fields);
	QCOMPARE(bridge_->syncState().value("syncing").toBool(), false);
	QCOMPARE(bridge_->syncState().value("error").toString(), error);
	QCOMPARE(notice.size(), notices);
	if (notices)
		QCOMPARE(notice.first().at(0).toString(), QString("Synced with Sulvan."));
	// Only an applied configuration sets the time of the last sync; after the failures it must
	// still be 0.
	QCOMPARE(bridge_->syncState().value("last").toDouble() > 0, how == QLatin1String("prov.config"));
}

void TestProvFlows::configRebuildsLines()
{
	startBridge();
	// Listed before the reply comes, to show which of its fields outlive the rebuild.
	bridge_->accounts()->upsert({{"id", "prov:12"}, {"state", "registered"}});
	QSignalSpy lines(bridge_.get(), &CoreBridge::linesChanged);
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	deliverProv("prov.config");
	// No sync was asked for here, so the configuration is applied without the "Synced" notice that
	// syncOutcomes expects.
	QCOMPARE(notice.size(), 0);
	QVERIFY(bridge_->syncState().value("last").toDouble() > 0);
	CoreDouble::answer(
		"account.list",
		{{"ok", true},
		 {"data", QJsonObject{{"accounts",
				       QJsonArray{QJsonObject{{"id", "prov:12"}, {"aor", ""}, {"line", 2}},
						  QJsonObject{{"id", "manual"},
							      {"aor", "sip:alice@example.com"},
							      {"display_name", "Alice"},
							      {"caller_ids", QJsonArray{"5145550100"}}}}}}}});
	// One signal for the whole list, not one for each line.
	QCOMPARE(lines.size(), 1);
	const QJsonObject prov = bridge_->accounts()->get("prov:12");
	// With an empty aor the label is what follows "prov:" in the id. The reply says nothing of
	// managed or state: the first is told by the id, the second is kept from the row listed
	// before.
	QCOMPARE(prov.value("label").toString(), QString("12"));
	QCOMPARE(prov.value("managed").toBool(), true);
	QCOMPARE(prov.value("state").toString(), QString("registered"));
	QCOMPARE(prov.value("line").toInt(), 2);
	QVERIFY(!prov.contains("display_name"));
	const QJsonObject manual = bridge_->accounts()->get("manual");
	QCOMPARE(manual.value("label").toString(), QString("alice"));
	QCOMPARE(manual.value("managed").toBool(), false);
	QCOMPARE(manual.value("display_name").toString(), QString("Alice"));
	QCOMPARE(manual.value("caller_ids").toArray().size(), 1);
	QVERIFY(!manual.contains("line"));
	QCOMPARE(bridge_->accounts()->rows().last().value("id").toString(), QString("manual"));
}

void TestProvFlows::leaveSetupInEachMode_data()
{
	QTest::addColumn<QString>("mode");
	QTest::addColumn<QStringList>("sent");

	// Three lines are listed, and leaving the managed mode removes them all, after the stop. In
	// the manual mode only the manual line is removed, and provisioning, not in use, gets no stop.
	QTest::newRow("managed") << "managed"
				 << QStringList{"prov.stop", "account.remove", "account.remove",
						"account.remove"};
	QTest::newRow("manual") << "manual" << QStringList{"account.remove"};
}

void TestProvFlows::leaveSetupInEachMode()
{
	QFETCH(QString, mode);
	QFETCH(QStringList, sent);

	{
		// The block ends the life of these settings, which writes the mode out before the bridge
		// starts and reads it.
		QSettings prefs(TestHome::settingsFile(), QSettings::IniFormat);
		prefs.setValue("mode", mode);
	}
	startBridge();
	QCOMPARE(bridge_->mode(), mode);
	// The rows have no managed field, so the id is all that tells the service's lines from the
	// manual one.
	for (const char *id : {"prov:1", "prov:2", "manual"})
		bridge_->accounts()->upsert({{"id", id}});
	// Noted here so that the commands sent by the bridge's start stay out of the comparison.
	const qsizetype from = CoreDouble::commandNames().size();
	QSignalSpy modeSpy(bridge_.get(), &CoreBridge::modeChanged);
	bridge_->leaveSetup();
	QCOMPARE(sentSince(from), sent);
	QCOMPARE(CoreDouble::lastCommand("account.remove").value("account").toString(), QString("manual"));
	// In the manual mode the two prov: rows stay in the model, as just the manual one was removed.
	QCOMPARE(bridge_->accounts()->count(), mode == QLatin1String("manual") ? 2 : 0);
	QVERIFY(bridge_->mode().isEmpty());
	QCOMPARE(modeSpy.size(), 1);
	QVERIFY(!QSettings(TestHome::settingsFile(), QSettings::IniFormat).contains("mode"));
}

QTEST_GUILESS_MAIN(TestProvFlows)
#include "tst_provflows.moc"
