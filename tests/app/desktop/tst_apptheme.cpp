// The appearance: the mode the user chose, the desktop's colour scheme
// from the portal (the test's own on a private session bus), the override
// of SVILO_COLOR_SCHEME, and the token set that applies.
#include "apptheme.h"
#include "bus_witness.h"
#include "desktop_services.h"
#include "home_test.h"
#include "portal.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// Each test builds its own AppTheme on the test home's settings file. Where the desktop matters,
// DesktopServices plays the portal and is told its scheme before the theme is built, because the
// theme reads it on construction; later changes arrive as SettingChanged signals and need a QTRY
// wait.
class TestAppTheme : public HomeTest
{
	Q_OBJECT

private slots:
	void portalScheme_data();
	void portalScheme();
	void portalWithReadOnly();
	void overrideBeatsTheDesktop();
	void overrideInCapitalsIsNoOverrideButStillMutes();
	void portalChangeIsFollowedLive();
	void otherSettingsChangeNothing();
	void darkTokensAndPalette();
	void storedModeShowsFromTheStart();
	void setModeAndUseStored();
	void portalSchemeName_data();
	void portalSchemeName();

private:
	QString file() const { return TestHome::settingsFile(); }
	/* Whether this process has received the portal's change to a dark
	 * desktop: then every theme of the process has it too. */
	static bool toldDark(const BusWitness &changes);
};

bool TestAppTheme::toldDark(const BusWitness &changes)
{
	// The signal's arguments are namespace, key and value. The value goes through portalSchemeName
	// because it may come wrapped in a variant.
	for (const QVariantList &change : changes.received())
		if (change.value(1) == "color-scheme" && AppTheme::portalSchemeName(change.value(2)) == "dark")
			return true;
	return false;
}

void TestAppTheme::portalScheme_data()
{
	QTest::addColumn<int>("value");
	QTest::addColumn<QString>("scheme");
	QTest::addColumn<bool>("dark");

	QTest::newRow("dark") << 1 << "dark" << true;
	QTest::newRow("light") << 2 << "light" << false;
	// No preference is not dark: an unknown scheme gives the light tokens.
	QTest::newRow("no preference") << 0 << "unknown" << false;
}

void TestAppTheme::portalScheme()
{
	QFETCH(int, value);
	QFETCH(QString, scheme);
	QFETCH(bool, dark);
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	QVERIFY(desktop.tell(QStringLiteral("scheme %1").arg(value)));
	AppTheme theme(file());
	// Compared without waiting: the scheme must be known by the time the constructor returns.
	QCOMPARE(theme.systemScheme(), scheme);
	QCOMPARE(theme.mode(), QString("system"));
	QCOMPARE(theme.dark(), dark);
}

void TestAppTheme::portalWithReadOnly()
{
	DesktopServices desktop;
	QVERIFY(desktop.tell("scheme 1"));
	// Without ReadOne the theme has to get the scheme through the portal's older Read, whose
	// answer has one more variant around it; see the twice wrapped row of portalSchemeName_data.
	QVERIFY(desktop.tell("readone off"));
	AppTheme theme(file());
	QCOMPARE(theme.systemScheme(), QString("dark"));
}

void TestAppTheme::overrideBeatsTheDesktop()
{
	// Listens before any change is made, so that toldDark can see the signal reach this process.
	BusWitness changes(Portal::path(), Portal::settingsInterface(), "SettingChanged");
	DesktopServices desktop;
	QVERIFY(desktop.tell("scheme 2"));
	qputenv("SVILO_COLOR_SCHEME", "dark");
	AppTheme theme(file());
	QVERIFY(theme.dark());
	QSignalSpy changed(&theme, &AppTheme::changed);
	QVERIFY(desktop.tell("scheme 2"));
	QVERIFY(desktop.tell("scheme 1"));
	// Without this wait the count below could be 0 just because the signal was still on its way.
	QTRY_VERIFY(toldDark(changes));
	QCOMPARE(changed.count(), 0);
	QVERIFY(theme.dark());
	// The override replaces only the desktop's scheme; a mode the user chooses still wins over it.
	theme.setMode("light");
	QVERIFY(!theme.dark());
}

// "Dark" is not an accepted value, so the starting scheme comes from the portal. But the variable
// is set, and that alone stops the theme from following later changes: it stays light after the
// portal turns dark.
void TestAppTheme::overrideInCapitalsIsNoOverrideButStillMutes()
{
	BusWitness changes(Portal::path(), Portal::settingsInterface(), "SettingChanged");
	DesktopServices desktop;
	QVERIFY(desktop.tell("scheme 2"));
	qputenv("SVILO_COLOR_SCHEME", "Dark");
	AppTheme theme(file());
	QCOMPARE(theme.systemScheme(), QString("light"));
	QVERIFY(desktop.tell("scheme 1"));
	QTRY_VERIFY(toldDark(changes));
	QCOMPARE(theme.systemScheme(), QString("light"));
}

void TestAppTheme::portalChangeIsFollowedLive()
{
	DesktopServices desktop;
	QVERIFY(desktop.tell("scheme 2"));
	AppTheme theme(file());
	QVERIFY(!theme.dark());
	QVERIFY(desktop.tell("scheme 1"));
	QTRY_VERIFY(theme.dark());
	// The tokens must have switched along with dark(), in both directions.
	QCOMPARE(theme.tokens().value("bg").toString(), QString("#10161f"));
	QVERIFY(desktop.tell("scheme 2"));
	QTRY_VERIFY(!theme.dark());
	QCOMPARE(theme.tokens().value("bg").toString(), QString("#f5f7fa"));
}

void TestAppTheme::otherSettingsChangeNothing()
{
	AppTheme theme(file());
	QSignalSpy changed(&theme, &AppTheme::changed);
	// Calls the slot by name, without the bus, so the result can be checked at once. First the
	// right namespace with another key, then the right key in another namespace; both carry 1,
	// which would mean dark if either were taken for the scheme.
	QMetaObject::invokeMethod(&theme, "portalSettingChanged",
				  Q_ARG(QString, "org.freedesktop.appearance"),
				  Q_ARG(QString, "accent-color"),
				  Q_ARG(QDBusVariant, QDBusVariant(QVariant(1u))));
	QMetaObject::invokeMethod(&theme, "portalSettingChanged",
				  Q_ARG(QString, "org.gnome.desktop.interface"),
				  Q_ARG(QString, "color-scheme"),
				  Q_ARG(QDBusVariant, QDBusVariant(QVariant(1u))));
	QCOMPARE(changed.count(), 0);
}

void TestAppTheme::darkTokensAndPalette()
{
	AppTheme theme(file());
	theme.setMode("dark");
	const QVariantMap t = theme.tokens();
	// The full number of tokens; adding or removing one means changing it here.
	QCOMPARE(t.size(), 47);
	QCOMPARE(t.value("bg").toString(), QString("#10161f"));
	QCOMPARE(t.value("_logo").toString(), QString("sulvan-logo-dark.svg"));
	// The palette is the application's, so setMode must have set it there, in the same colours as
	// the tokens.
	const QPalette p = QGuiApplication::palette();
	QCOMPARE(p.color(QPalette::Window).name(), QString("#10161f"));
	QCOMPARE(p.color(QPalette::Disabled, QPalette::Text).name(), t.value("textSecondary").toString());
	theme.setMode("system");
	QVERIFY(!theme.dark());
}

void TestAppTheme::storedModeShowsFromTheStart()
{
	// The temporary QSettings writes the file when it is destroyed at the end of this statement,
	// before the theme reads it.
	QSettings(file(), QSettings::IniFormat).setValue("ui/theme", "dark");
	AppTheme theme(file());
	QCOMPARE(theme.mode(), QString("dark"));
	QVERIFY(theme.dark());
}

void TestAppTheme::setModeAndUseStored()
{
	AppTheme theme(file());
	QSignalSpy chosen(&theme, &AppTheme::modeChosen);
	QSignalSpy changed(&theme, &AppTheme::changed);
	theme.setMode("light");
	QCOMPARE(chosen.count(), 1);
	// The mode already set, a wrong capital and an empty name are all ignored: neither signal is
	// sent again.
	theme.setMode("light");
	theme.setMode("Dark");
	theme.setMode("");
	QCOMPARE(chosen.count(), 1);
	QCOMPARE(changed.count(), 1);
	// Applies the mode and stores it, as the file shows below, but sends only changed; modeChosen
	// is for setMode.
	theme.useStored("dark");
	QCOMPARE(chosen.count(), 1);
	QCOMPARE(changed.count(), 2);
	QCOMPARE(QSettings(file(), QSettings::IniFormat).value("ui/theme").toString(), QString("dark"));
}

void TestAppTheme::portalSchemeName_data()
{
	QTest::addColumn<QVariant>("value");
	QTest::addColumn<QString>("scheme");

	const QVariant one = QVariant::fromValue(1u);
	QTest::newRow("plain") << one << "dark";
	QTest::newRow("once wrapped") << QVariant::fromValue(QDBusVariant(QVariant(2u))) << "light";
	// Every variant layer is taken off, not just the first.
	QTest::newRow("twice wrapped")
		<< QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(one)))) << "dark";
	// Only numbers count; the text "dark" is not taken as a scheme.
	QTest::newRow("no number") << QVariant("dark") << "unknown";
	QTest::newRow("zero") << QVariant(0u) << "unknown";
}

void TestAppTheme::portalSchemeName()
{
	QFETCH(QVariant, value);
	QFETCH(QString, scheme);
	QCOMPARE(AppTheme::portalSchemeName(value), scheme);
}

// The palette test needs a QGuiApplication, and the portal's signals need its event loop.
QTEST_MAIN(TestAppTheme)
#include "tst_apptheme.moc"
