// The settings page over the bridge with the real core and the local
// service over real HTTPS: a change made on the page is stored by the core
// and survives a restart; values that the service's configuration pushes
// lock their rows or hide them; a settings file edited by hand with wrong
// types shows the effective values and never gets a wrong type back.
#include "corebridge.h"
#include "demo.h"
#include "home_test.h"
#include "quick_find.h"
#include "screen_host.h"
#include "service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* The settings row that holds a control: its lock label shows the lock. */
bool lockShown(QQuickItem *control)
{
	QQuickItem *row = control;
	for (int i = 0; row && i < 2; ++i)
		row = row->parentItem();
	QQuickItem *label = shownItem(row, "lockLabel");
	return label && label->isVisible();
}

/* The core's own list of the settings ("settings.list"). */
QJsonObject listed(CoreBridge &bridge)
{
	QJsonObject out;
	bool done = false;
	bridge.send("settings.list", {}, [&](const QJsonObject &r) {
		out = r.value("data").toObject().value("settings").toObject();
		done = true;
	});
	if (!QTest::qWaitFor([&] { return done; }, 20000))
		qWarning("settings.list got no answer");
	return out;
}

} // namespace

class TestSettingsIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void changeSurvivesARestart();
	void pushedValuesLockAndHide();
	void handEditedFileWithWrongTypes();

private:
	/* The bridge started and ready, in English, and the page shown over
	 * it in host (declared after the bridge, so that it goes first). */
	static QQuickItem *showPage(CoreBridge &bridge, ScreenHost &host);
	static void stepCombo(ScreenHost &host, QQuickItem *box);
};

QQuickItem *TestSettingsIntegration::showPage(CoreBridge &bridge, ScreenHost &host)
{
	if (!bridge.start() || !QTest::qWaitFor([&] { return bridge.ready(); }, 20000))
		return nullptr;
	bridge.setLanguageMode("en");
	host.open(&bridge, TestHome::settingsFile());
	if (!host.create("Window { width: 900; height: 760; visible: true\n"
			  "  SettingsPage { objectName: 'page'; anchors.fill: parent } }") ||
	    !QTest::qWaitForWindowExposed(host.window()))
		return nullptr;
	return host.root()->findChild<QQuickItem *>("page");
}

void TestSettingsIntegration::stepCombo(ScreenHost &host, QQuickItem *box)
{
	box->forceActiveFocus();
	QTest::keyClick(host.window(), Qt::Key_Down);
}

void TestSettingsIntegration::changeSurvivesARestart()
{
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", "manual");
	{
		CoreBridge bridge;
		ScreenHost host;
		QQuickItem *page = showPage(bridge, host);
		QVERIFY(page);
		QQuickItem *tones = shownItem(page, "keypadTonesPick");
		QTRY_COMPARE(tones->property("currentText").toString(), QString("Soft"));
		QSignalSpy changed(&bridge, &CoreBridge::settingsChanged);
		stepCombo(host, tones);
		QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 20000);
		QCOMPARE(tones->property("currentText").toString(), QString("Medium"));
		const QJsonObject entry = listed(bridge).value("ui.keypad_tones").toObject();
		QCOMPARE(entry.value("v").toString(), QString("medium"));
		QCOMPARE(entry.value("src").toString(), QString("user"));
		host.close();
		bridge.stop();
	}
	CoreBridge bridge;
	ScreenHost host;
	QQuickItem *page = showPage(bridge, host);
	QVERIFY(page);
	QTRY_COMPARE_WITH_TIMEOUT(shownItem(page, "keypadTonesPick")->property("currentText").toString(),
				  QString("Medium"), 20000);
	host.close();
	bridge.stop();
}

void TestSettingsIntegration::pushedValuesLockAndHide()
{
	QTemporaryDir serviceDir;
	svc::Service service;
	QVERIFY(service.start(serviceDir.path().toStdString()));
	svc::load_demo(service);
	service.provisioning().set_settings(
		R"({"calls.conference":{"v":"server","lock":true,"edit":false},)"
		R"("ui.exit_on_close":{"v":false,"hide":true,"edit":true},)"
		R"("sip.transport":{"v":"tls","edit":false},)"
		R"("audio.auto_gain":{"v":"yes","lock":true,"edit":false}})");
	qputenv("SV_PROV_URL", QByteArray::fromStdString(service.url()));
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service.ca_file()));
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	{
		CoreBridge bridge;
		ScreenHost host;
		QQuickItem *page = showPage(bridge, host);
		QVERIFY(page);
		bridge.chooseManaged();
		QTRY_COMPARE_WITH_TIMEOUT(bridge.provState(), QString("active"), 30000);
		QQuickItem *conference = shownItem(page, "conferencePick");
		QTRY_VERIFY_WITH_TIMEOUT(!conference->isEnabled(), 30000);
		QCOMPARE(conference->property("currentText").toString(), QString("On the server"));
		QVERIFY(lockShown(conference));

		/* The locked key refused by the core, with the administrator's
		 * words. */
		QSignalSpy notices(&bridge, &CoreBridge::notice);
		bridge.setSetting("calls.conference", "local");
		QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 20000);
		QCOMPARE(notices.first().first().toString(),
			 QString("This setting is locked by your administrator."));
		QCOMPARE(conference->property("currentText").toString(), QString("On the server"));

		/* The hidden switch is gone; the managed row shows locked, with
		 * the value pushed. */
		QQuickItem *calls = shownItem(page, "callsSection");
		bool exitShown = false;
		for (QQuickItem *row : calls->findChildren<QQuickItem *>())
			if (row->property("key").toString() == "ui.exit_on_close" && row->isVisible())
				exitShown = true;
		QVERIFY(!exitShown);
		QQuickItem *transport = shownItem(page, "managed_sip.transport");
		QVERIFY(transport->isVisible());
		QCOMPARE(shownItem(transport, "managedValue")->property("text").toString(),
			 QString("tls"));
		QVERIFY(shownItem(transport, "managedLock")->isVisible());

		/* A locked value of the wrong type: the effective value shows,
		 * locked, and the core logs what it ignored. */
		QQuickItem *autoGain = shownItem(page, "autoGainSwitch");
		QVERIFY(autoGain->property("checked").toBool());
		QVERIFY(!autoGain->isEnabled());
		QCOMPARE(listed(bridge).value("audio.auto_gain").toObject().value("v"), QJsonValue(true));
		QFile log(TestHome::dataDir() + "/logs/core.log");
		QVERIFY(log.open(QIODevice::ReadOnly));
		QVERIFY(log.readAll().contains(
			"settings: provisioned value of audio.auto_gain ignored (wrong type)"));
		host.close();
		bridge.stop();
	}
	for (const char *name : {"SV_PROV_URL", "SVILO_CA_FILE", "SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE"})
		qunsetenv(name);
}

void TestSettingsIntegration::handEditedFileWithWrongTypes()
{
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", "manual");
	const QString dir = TestHome::dataDir();
	QDir().mkpath(dir + "/core");
	QFile file(dir + "/core/settings-user.json");
	QVERIFY(file.open(QIODevice::WriteOnly));
	file.write(R"({"audio.auto_gain":{"value":"yes"},"dnd.repeat_s":{"value":"300"},)"
		   R"("calls.conference":{"value":"server"},"no.such.key":{"value":1},)"
		   R"("audio.end_tone":false})");
	file.close();

	CoreBridge bridge;
	ScreenHost host;
	QQuickItem *page = showPage(bridge, host);
	QVERIFY(page);
	const QJsonObject list = listed(bridge);
	/* The wrong types are ignored: the defaults stand. */
	QCOMPARE(list.value("audio.auto_gain").toObject().value("v"), QJsonValue(true));
	QCOMPARE(list.value("dnd.repeat_s").toObject().value("v"), QJsonValue(0));
	QCOMPARE(list.value("audio.end_tone").toObject().value("v"), QJsonValue(true));
	QCOMPARE(list.value("calls.conference").toObject().value("v"), QJsonValue("server"));
	QTRY_VERIFY(shownItem(page, "autoGainSwitch")->property("checked").toBool());

	/* A value of the wrong type is refused, and nothing is written. */
	QSignalSpy notices(&bridge, &CoreBridge::notice);
	bridge.setSetting("audio.auto_gain", "no");
	QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 20000);
	QCOMPARE(notices.first().first().toString(), QString("Setting refused."));
	QCOMPARE(listed(bridge).value("audio.auto_gain").toObject().value("v"), QJsonValue(true));

	QFile log(dir + "/logs/core.log");
	QVERIFY(log.open(QIODevice::ReadOnly));
	const QByteArray logged = log.readAll();
	for (const char *line : {"settings: audio.auto_gain of the user's file ignored (wrong type)",
				 "settings: audio.end_tone of the user's file ignored (not an entry)"})
		QVERIFY2(logged.contains(line), line);
	/* The file as the core writes it next holds no wrong type. */
	bridge.setSetting("ui.keypad_tones", "loud");
	QTRY_VERIFY_WITH_TIMEOUT(listed(bridge).value("ui.keypad_tones").toObject().value("v") == "loud", 20000);
	QFile written(dir + "/core/settings-user.json");
	QVERIFY(written.open(QIODevice::ReadOnly));
	const QJsonObject kept = QJsonDocument::fromJson(written.readAll()).object();
	QVERIFY(!kept.contains("audio.auto_gain"));
	QVERIFY(!kept.contains("audio.end_tone"));
	QCOMPARE(kept.value("calls.conference").toObject().value("value").toString(), QString("server"));
	host.close();
	bridge.stop();
}

QTEST_MAIN(TestSettingsIntegration)
#include "tst_settings_itest.moc"
