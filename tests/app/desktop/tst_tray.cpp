// The tray: the icon's badge, dot and tooltip, the menu's texts, and the
// short messages with the page a click on them opens (with a scripted
// core; messages go to a recording stand-in of the notification service).
#include "apptheme.h"
#include "core_double.h"
#include "corebridge.h"
#include "notifier.h"
#include "scripted_test.h"
#include "trayicon.h"
#include "traymenu.h"

#include <QAction>
#include <QQuickWindow>
#include <QtTest>

namespace {

struct Message {
	QString title;
	QString text;
	int timeoutMs;
};

QColor pixel(const QPixmap &p, int x, int y)
{
	return p.toImage().pixelColor(x, y);
}

} // namespace

class TestTray : public ScriptedTest
{
	Q_OBJECT

private slots:
	void badgeText_data();
	void badgeText();
	void dotToken_data();
	void dotToken();
	void renderDrawsBadgeAndDot();
	void tooltipCounts();
	void voicemailMenuText();
	void shorten_data();
	void shorten();
	void messagesAndTheirPages();
	void missedCallText();
	void panelStyle_data();
	void panelStyle();

private:
	void deliverMissed(int n);
};

void TestTray::badgeText_data()
{
	QTest::addColumn<int>("missed");
	QTest::addColumn<QString>("text");

	QTest::newRow("1") << 1 << "1";
	QTest::newRow("9") << 9 << "9";
	QTest::newRow("10") << 10 << "9+";
	QTest::newRow("250") << 250 << "9+";
}

void TestTray::badgeText()
{
	QFETCH(int, missed);
	QFETCH(QString, text);
	QCOMPARE(TrayIcon::badgeText(missed), text);
}

void TestTray::dotToken_data()
{
	QTest::addColumn<QString>("registration");
	QTest::addColumn<QString>("token");

	QTest::newRow("registered") << "registered" << "railSuccess";
	QTest::newRow("failed") << "failed" << "railDanger";
	QTest::newRow("none") << "none" << "offline";
	QTest::newRow("registering") << "registering" << "railWarning";
}

void TestTray::dotToken()
{
	QFETCH(QString, registration);
	QFETCH(QString, token);
	QCOMPARE(TrayIcon::dotToken(registration), token);
}

void TestTray::deliverMissed(int n)
{
	QSettings prefs(TestHome::settingsFile(), QSettings::IniFormat);
	prefs.setValue("missed", n);
	prefs.sync();
}

void TestTray::renderDrawsBadgeAndDot()
{
	qputenv("SVILO_TRAY_STYLE", "light");
	deliverMissed(10);
	AppTheme theme(TestHome::settingsFile());
	CoreBridge core;
	TrayIcon tray(&core, &theme);
	const QPixmap p = tray.render(64);
	/* The badge's red in the top-right quarter, the offline dot in the
	 * bottom-right corner. */
	QCOMPARE(pixel(p, 48, 4).name(), QColor(theme.tokens().value("dangerFill").toString()).name());
	QCOMPARE(pixel(p, 51, 51).name(), QColor(theme.tokens().value("offline").toString()).name());
	qunsetenv("SVILO_TRAY_STYLE");
}

void TestTray::tooltipCounts()
{
	deliverMissed(2);
	AppTheme theme(TestHome::settingsFile());
	CoreBridge core;
	TrayIcon tray(&core, &theme);
	QCOMPARE(tray.toolTipText(), core.lineStatus().prepend("Sulvan Ilo\n") + "\n2 missed call(s)");
}

void TestTray::voicemailMenuText()
{
	AppTheme theme(TestHome::settingsFile());
	CoreBridge core;
	QVERIFY(core.start());
	TrayIcon tray(&core, &theme);
	DesktopNotifier notifier([](const QString &, const QString &, int) {});
	TrayMenu menu(&core, &tray, nullptr, &notifier);
	QCOMPARE(menu.actions().voicemail->text(), QString("Voicemail"));
	CoreDouble::deliver(QJsonObject{{"ev", "voicemail.state"}, {"account", "l1"},
					{"waiting", true}, {"new", 3}, {"old", 1}});
	QCOMPARE(core.voicemailNew(), 3);
	QCOMPARE(menu.actions().voicemail->text(), QString("Voicemail (3 new)"));
	QCOMPARE(menu.actions().open->text(), QString("Open Sulvan Ilo"));
	QCOMPARE(menu.actions().quit->text(), QString("Quit"));
}

void TestTray::shorten_data()
{
	QTest::addColumn<QString>("text");
	QTest::addColumn<QString>("shown");

	const QString x160(160, 'x');
	QTest::newRow("161 characters") << x160 + "y" << QString(157, 'x') + QChar(0x2026);
	QTest::newRow("160 characters") << x160 << x160;
	QTest::newRow("breaks and tabs") << "  one\n\ttwo \r\n three " << "one two three";
}

void TestTray::shorten()
{
	QFETCH(QString, text);
	QFETCH(QString, shown);
	QCOMPARE(shortenTrayText(text), shown);
}

void TestTray::messagesAndTheirPages()
{
	AppTheme theme(TestHome::settingsFile());
	CoreBridge core;
	TrayIcon tray(&core, &theme);
	QList<Message> shown;
	/* A private session bus without a notification service: every
	 * message takes the fallback, once the bus has said so. */
	DesktopNotifier notifier([&shown](const QString &t, const QString &x, int ms) {
		shown.append({t, x, ms});
	});
	TrayMenu menu(&core, &tray, nullptr, &notifier);

	emit core.chatArrived("Ann", QString(161, 'a'));
	QTRY_COMPARE(shown.size(), 1);
	QCOMPARE(shown[0].text.size(), 158);
	QCOMPARE(shown[0].timeoutMs, 10000);
	QCOMPARE(menu.pendingPage(), 7);

	emit core.noticeArrived("", "Maintenance tonight");
	QTRY_COMPARE(shown.size(), 2);
	QCOMPARE(shown[1].title, QString("Sulvan"));
	QCOMPARE(shown[1].timeoutMs, 15000);
	QCOMPARE(menu.pendingPage(), 8);

	/* Calls that rang here and ended: the one answered on another
	 * phone is no missed call, the one nobody answered is. */
	QVERIFY(core.start());
	const auto rangAndEnded = [](const QString &call, const QJsonObject &end) {
		QJsonObject ev{{"ev", "call.state"}, {"call", call}, {"dir", "in"},
			       {"peer", "sip:5551234567@127.0.0.1"}, {"peer_name", "Ann Caller"},
			       {"account", "a"}};
		ev.insert("state", "incoming");
		CoreDouble::deliver(ev);
		ev.insert("state", "ended");
		for (auto it = end.begin(); it != end.end(); ++it)
			ev.insert(it.key(), it.value());
		CoreDouble::deliver(ev);
	};
	/* Told (or not) as the end reaches the menu; a message that went
	 * out would come back from the bus before c2's, and show there. */
	QSignalSpy ended(&core, &CoreBridge::callEnded);
	rangAndEnded("c1", {{"elsewhere", true}});
	QTRY_COMPARE(ended.count(), 1);
	QCOMPARE(shown.size(), 2);
	QCOMPARE(menu.pendingPage(), 8);

	rangAndEnded("c2", {{"code", 487}});
	QTRY_COMPARE(shown.size(), 3);
	QCOMPARE(shown[2].title, QString("Missed call"));
	QCOMPARE(shown[2].text, QString("Ann Caller · (555) 123-4567"));
	QCOMPARE(menu.pendingPage(), 2);

	emit core.voicemailArrived(2);
	QTRY_COMPARE(shown.size(), 4);
	QCOMPARE(shown[3].text, QString("2 new message(s) in your voicemail."));
	QCOMPARE(menu.pendingPage(), -1);
	QVERIFY(TestHome::logTexts().contains("info voicemail: notify 2 new"));
}

void TestTray::missedCallText()
{
	CoreBridge core;
	QCOMPARE(::missedCallText(core, {{"number", "15551234567"}, {"name", ""}}),
		 QString("(555) 123-4567"));
	QCOMPARE(::missedCallText(core, {{"number", "5551234567"}, {"name", "Ann Lee"}}),
		 QString("Ann Lee · (555) 123-4567"));
	QCOMPARE(::missedCallText(core, {{"number", "204"}, {"name", "204"}}), QString("204"));
}

void TestTray::panelStyle_data()
{
	QTest::addColumn<QByteArray>("forced");
	QTest::addColumn<QByteArray>("desktop");
	QTest::addColumn<QByteArray>("scheme");
	QTest::addColumn<QString>("style");

	QTest::newRow("forced colour") << QByteArray("color") << QByteArray("GNOME") << QByteArray("light") << "color";
	QTest::newRow("forced in capitals ignored") << QByteArray("Dark") << QByteArray("KDE") << QByteArray("light") << "dark";
	QTest::newRow("ubuntu:GNOME") << QByteArray() << QByteArray("ubuntu:GNOME") << QByteArray("light") << "light";
	QTest::newRow("light scheme") << QByteArray() << QByteArray("KDE") << QByteArray("light") << "dark";
	QTest::newRow("dark scheme") << QByteArray() << QByteArray("KDE") << QByteArray("dark") << "light";
	QTest::newRow("no word from the desktop") << QByteArray() << QByteArray() << QByteArray() << "light";
	QTest::newRow("no scheme on KDE") << QByteArray() << QByteArray("KDE") << QByteArray() << "light";
}

void TestTray::panelStyle()
{
	QFETCH(QByteArray, forced);
	QFETCH(QByteArray, desktop);
	QFETCH(QByteArray, scheme);
	QFETCH(QString, style);
	qputenv("SVILO_TRAY_STYLE", forced);
	qputenv("XDG_CURRENT_DESKTOP", desktop);
	qputenv("SVILO_COLOR_SCHEME", scheme);
	AppTheme theme(TestHome::settingsFile());
	CoreBridge core;
	TrayIcon tray(&core, &theme);
	QCOMPARE(tray.panelStyle(), style);
	/* The dot's outline as drawn: white only on a light panel. */
	QCOMPARE(pixel(tray.render(64), 39, 51).name(),
		 style == QLatin1String("dark") ? QString("#ffffff") : QString("#10161f"));
	qunsetenv("SVILO_TRAY_STYLE");
	qunsetenv("XDG_CURRENT_DESKTOP");
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
