// The interface language: which one is chosen, what a change sends to the
// core, and the texts of dates, durations and call ends in English and
// French (with a scripted core).
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"
#include "test_home.h"
#include "timetexts.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// One setting as the core sends it: v the value, src the layer it comes from, lock and edit what
// the user may do with it.
QJsonObject languageEntry(const QString &v, const QString &src, bool lock, bool edit)
{
	return {{"v", v}, {"lock", lock}, {"hide", false}, {"edit", edit}, {"src", src}};
}

void deliverLanguage(const QJsonObject &entry)
{
	CoreDouble::deliver(QJsonObject{{"ev", "settings.changed"},
					{"settings", QJsonObject{{"ui.language", entry}}}});
}

// The values come in sending order, each turned into text. A command of that name without the
// member adds an empty string, so a later "reset" command would show up in a list of "value"
// texts.
QStringList sent(const QString &name, const char *member)
{
	QStringList out;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd").toString() == name)
			out << c.value(QLatin1String(member)).toVariant().toString();
	return out;
}

// A fixed moment keeps the expected texts the same on any day. At three in the afternoon, two
// hours back and one hour ahead are still the same date.
const QDateTime now(QDate(2025, 3, 14), QTime(15, 0)); // a Friday

/* "%T" the short time, "%W" the weekday, "%D" the short date of t. */
/* A time of day as every screen writes it: "4:15 AM" in English, "4 h 15"
 * in French. */
QString clockOf(const QTime &t, const QLocale &loc)
{
	// The quotes keep the h from being read as an hour field. Hours have no leading zero and
	// minutes do: 16:05 is "4:05 PM" or "16 h 05".
	return t.toString(loc.language() == QLocale::English ? "h:mm AP" : "H 'h' mm");
}

// The pattern is taken by value because replace() changes it in place. Other marks, such as %F,
// pass through untouched and are filled in by dayAndUntil().
QString expand(QString pattern, const QDateTime &t, const QLocale &loc)
{
	return pattern.replace("%T", clockOf(t.time(), loc))
		.replace("%W", loc.toString(t.date(), "dddd"))
		.replace("%D", loc.toString(t.date(), QLocale::ShortFormat));
}

} // namespace

// Each test makes its own CoreBridge and sets the language on it. Texts that depend on the time
// are tested in two ways: TimeTexts gets the fixed "now" as an argument, while the bridge's own
// functions are compared against the real clock.
class TestLanguage : public ScriptedTest
{
	Q_OBJECT

private slots:
	void chooseLanguage_data();
	void chooseLanguage();
	void languageOfTheSystem_data();
	void languageOfTheSystem();
	void switchingTellsTheCoreOnce();
	void storeDecidesWhatIsSent_data();
	void storeDecidesWhatIsSent();
	void choiceIsKeptAcrossRuns();
	void startsInTheLanguageLastShown();
	void duration_data();
	void duration();
	void when_data();
	void when();
	void whenFromTheBridge_data();
	void whenFromTheBridge();
	void callTimes_data();
	void callTimes();
	void oneClockPerLanguage_data();
	void oneClockPerLanguage();
	void dayAndUntil_data();
	void dayAndUntil();
	void endReason_data();
	void endReason();
};

// The order of precedence: a locked store value, then the choice made on this computer, then a
// store value from a layer other than "default", then the system. A value that is neither en nor
// fr is passed over.
void TestLanguage::chooseLanguage_data()
{
	QTest::addColumn<QVariantMap>("entry");
	QTest::addColumn<QString>("mode");
	QTest::addColumn<QString>("system");
	QTest::addColumn<QString>("chosen");

	const auto entry = [](const QString &v, const QString &src, bool lock) {
		return QVariantMap{{"v", v}, {"src", src}, {"lock", lock}};
	};
	// The system column holds an answer of systemLanguage(), not a locale, and that answer is "fr"
	// for a German system.
	QTest::newRow("German system, no choice") << QVariantMap() << "" << "fr" << "fr";
	QTest::newRow("English system, no choice") << QVariantMap() << "" << "en" << "en";
	QTest::newRow("locked store over local choice")
		<< entry("en", "provisioned", true) << "fr" << "fr" << "en";
	// Even a lock can't force a language the program doesn't have: "de" is dropped and the
	// system's "en" is used.
	QTest::newRow("locked store that is no language")
		<< entry("de", "provisioned", true) << "" << "en" << "en";
	QTest::newRow("local choice over store")
		<< entry("en", "user", false) << "fr" << "en" << "fr";
	QTest::newRow("default layer doesn't count")
		<< entry("fr", "default", false) << "" << "en" << "en";
	QTest::newRow("provisioned layer counts")
		<< entry("fr", "provisioned", false) << "" << "en" << "fr";
	// "system" is a choice in its own right, unlike the empty mode: it passes over the unlocked
	// "fr" of the store, which the row above accepts.
	QTest::newRow("system choice skips the store")
		<< entry("fr", "provisioned", false) << "system" << "en" << "en";
}

void TestLanguage::chooseLanguage()
{
	QFETCH(QVariantMap, entry);
	QFETCH(QString, mode);
	QFETCH(QString, system);
	QFETCH(QString, chosen);
	QCOMPARE(CoreBridge::chooseLanguage(entry, mode, system), chosen);
}

void TestLanguage::languageOfTheSystem_data()
{
	QTest::addColumn<QLocale>("system");
	QTest::addColumn<QString>("language");

	QTest::newRow("English (Canada)") << QLocale("en_CA") << "en";
	QTest::newRow("English (US)") << QLocale("en_US.UTF-8") << "en";
	QTest::newRow("French (Canada)") << QLocale("fr_CA") << "fr";
	// A system language that is neither English nor French gets French.
	QTest::newRow("German") << QLocale("de_DE") << "fr";
	/* C and POSIX name no language: the program's own, English. */
	QTest::newRow("C.UTF-8") << QLocale("C.UTF-8") << "en";
	QTest::newRow("C") << QLocale::c() << "en";
	QTest::newRow("POSIX") << QLocale("POSIX") << "en";
}

void TestLanguage::languageOfTheSystem()
{
	QFETCH(QLocale, system);
	QFETCH(QString, language);
	QCOMPARE(CoreBridge::systemLanguage(system), language);
}

void TestLanguage::switchingTellsTheCoreOnce()
{
	CoreBridge bridge;
	QVERIFY(bridge.start());
	QSignalSpy changed(&bridge, &CoreBridge::languageChanged);

	bridge.setLanguageMode("en");
	QCOMPARE(bridge.language(), QString("en"));
	// The program's default locale has to follow the language too, region included, since a
	// QLocale made without arguments takes it.
	QCOMPARE(QLocale().name(), QString("en_CA"));
	bridge.setLanguageMode("fr");
	QCOMPARE(bridge.language(), QString("fr"));
	QCOMPARE(QLocale().name(), QString("fr_CA"));
	// Shows that the French catalogue is really installed after the switch, not just that the
	// bridge reports "fr".
	QCOMPARE(QCoreApplication::translate("Transport", "Setting refused."),
		 QString("Réglage refusé."));
	// Neither call changes the language: the first repeats the current choice, the second names an
	// unknown language and leaves the mode at "fr".
	bridge.setLanguageMode("fr");
	bridge.setLanguageMode("de");
	QCOMPARE(bridge.languageMode(), QString("fr"));

	// The two lists differ on purpose. prov.language goes out when the language shown changes, so
	// twice; settings.set goes out for the repeated "fr" as well, and "de" never reaches the core.
	QCOMPARE(sent("prov.language", "language"), (QStringList{"en-CA", "fr-CA"}));
	QCOMPARE(sent("settings.set", "value"), (QStringList{"en", "fr", "fr"}));
	QVERIFY(changed.size() >= 3);

	QVERIFY(TestHome::logTexts().filter("no translation").isEmpty());

	// Going back to the system's language clears the stored value with a reset instead of writing
	// one. This stands after the list check above because the command would add an empty entry to
	// it.
	bridge.setLanguageMode("system");
	const QJsonObject reset = CoreDouble::lastCommand("settings.set");
	QCOMPARE(reset.value("key").toString(), QString("ui.language"));
	QCOMPARE(reset.value("reset"), QJsonValue(true));
}

void TestLanguage::storeDecidesWhatIsSent_data()
{
	QTest::addColumn<QJsonObject>("entry");
	QTest::addColumn<QString>("before");
	QTest::addColumn<bool>("setSent");
	QTest::addColumn<QString>("after");

	// Lock and edit are separate. A lock blocks both the command and the local change. A value
	// that is merely not editable blocks the command, but the choice still applies on this
	// computer, so "fr" is shown.
	QTest::newRow("locked")
		<< languageEntry("en", "provisioned", true, false) << "en" << false << "en";
	QTest::newRow("not editable, not locked")
		<< languageEntry("en", "provisioned", false, false) << "en" << false << "fr";
	QTest::newRow("editable")
		<< languageEntry("en", "user", false, true) << "en" << true << "fr";
}

void TestLanguage::storeDecidesWhatIsSent()
{
	QFETCH(QJsonObject, entry);
	QFETCH(QString, before);
	QFETCH(bool, setSent);
	QFETCH(QString, after);

	CoreBridge bridge;
	QVERIFY(bridge.start());
	// No choice has been made on this computer yet, so the delivered value alone decides the
	// language shown before the switch.
	deliverLanguage(entry);
	QCOMPARE(bridge.language(), before);
	QCOMPARE(bridge.languageLocked(), entry.value("lock").toBool());
	bridge.setLanguageMode("fr");
	QCOMPARE(CoreDouble::commandNames().contains("settings.set"), setSent);
	QCOMPARE(bridge.language(), after);
}

void TestLanguage::choiceIsKeptAcrossRuns()
{
	{
		CoreBridge bridge;
		bridge.setLanguageMode("en");
	}
	// The first bridge is already destroyed here; its choice must have reached the settings file
	// by itself.
	QCOMPARE(QSettings(TestHome::settingsFile(), QSettings::IniFormat).value("ui/language"),
		 QVariant("en"));
	CoreBridge bridge;
	// A new bridge has no language until initLanguage() reads the kept choice.
	QCOMPARE(bridge.language(), QString());
	bridge.initLanguage();
	QCOMPARE(bridge.language(), QString("en"));
	QCOMPARE(bridge.languageMode(), QString("en"));
}

/* A language that came from the core's settings (no choice on this
 * computer) is the first one the next start shows, before the core's
 * settings arrive: the window never starts in one language to turn to
 * another. */
void TestLanguage::startsInTheLanguageLastShown()
{
	// The opposite of the system's language, so that a fall back to the system can't pass for a
	// remembered one.
	const QString other = CoreBridge::systemLanguage() == "en" ? "fr" : "en";
	{
		CoreBridge bridge;
		QVERIFY(bridge.start());
		deliverLanguage(languageEntry(other, "user", false, true));
		QCOMPARE(bridge.language(), other);
	}
	CoreBridge bridge;
	// The spy is there before initLanguage(), whose change is the single signal counted at the
	// end. Starting the core and getting the same language from it must add none.
	QSignalSpy changed(&bridge, &CoreBridge::languageChanged);
	bridge.initLanguage();
	QCOMPARE(bridge.language(), other);
	QVERIFY(bridge.start());
	deliverLanguage(languageEntry(other, "user", false, true));
	QCOMPARE(bridge.language(), other);
	QCOMPARE(changed.count(), 1);
}

void TestLanguage::duration_data()
{
	QTest::addColumn<int>("seconds");
	QTest::addColumn<QString>("text");

	// Hours appear from 3600 seconds on, and the first field is never padded: 65 is "1:05", and
	// 36061 = 10 × 3600 + 60 + 1 is "10:01:01". Negative input counts as zero.
	QTest::newRow("an hour") << 3600 << "1:00:00";
	QTest::newRow("just under an hour") << 3599 << "59:59";
	QTest::newRow("a minute and five") << 65 << "1:05";
	QTest::newRow("nothing") << 0 << "0:00";
	QTest::newRow("negative") << -5 << "0:00";
	QTest::newRow("ten hours") << 36061 << "10:01:01";
}

void TestLanguage::duration()
{
	QFETCH(int, seconds);
	QFETCH(QString, text);
	CoreBridge bridge;
	for (const char *lang : {"en", "fr"}) {
		bridge.setLanguageMode(lang);
		QCOMPARE(bridge.formatDuration(seconds), text);
		// The extra argument has no effect on the text, even when it is no language.
		QCOMPARE(bridge.formatDuration(seconds, "xx"), text);
	}
}

void TestLanguage::when_data()
{
	QTest::addColumn<QString>("lang");
	QTest::addColumn<QDateTime>("time");
	QTest::addColumn<QString>("text");

	// The rows sit on both sides of each limit. 59 s is "just now" and 60 s a minute; 3599 s
	// rounds down to 59 min. "yesterday" lies only 23 hours back (Thursday, 16:00), so the date
	// decides, not the hours passed. The weekday is used up to 6 days back, because 7 days back
	// has the same name as today.
	const struct {
		const char *tag;
		QDateTime time;
		const char *en;
		const char *fr;
	} rows[] = {
		{"59 s ago", now.addSecs(-59), "just now", "à l'instant"},
		{"60 s ago", now.addSecs(-60), "1 min ago", "il y a 1 min"},
		{"3599 s ago", now.addSecs(-3599), "59 min ago", "il y a 59 min"},
		{"2 h ago", now.addSecs(-7200), "%T", "%T"},
		{"yesterday", now.addDays(-1).addSecs(3600), "yesterday, %T", "hier, %T"},
		{"3 days ago", now.addDays(-3), "%W, %T", "%W, %T"},
		{"6 days ago", now.addDays(-6), "%W, %T", "%W, %T"},
		{"7 days ago", now.addDays(-7), "%D, %T", "%D, %T"},
		{"10 days ago", now.addDays(-10), "%D, %T", "%D, %T"},
		{"in an hour", now.addSecs(3600), "%T", "%T"},
		{"tomorrow", now.addDays(1), "%W, %T", "%W, %T"},
	};
	for (const auto &r : rows) {
		QTest::addRow("en %s", r.tag) << "en" << r.time << QString::fromUtf8(r.en);
		QTest::addRow("fr %s", r.tag) << "fr" << r.time << QString::fromUtf8(r.fr);
	}
}

void TestLanguage::when()
{
	QFETCH(QString, lang);
	QFETCH(QDateTime, time);
	QFETCH(QString, text);

	CoreBridge bridge;
	bridge.setLanguageMode(lang);
	const QString want = expand(text, time, bridge.locale());
	// The expected text is built with the bridge's own locale, so weekday and date names match the
	// language just set.
	QCOMPARE(TimeTexts::when(time.toSecsSinceEpoch(), now, bridge.locale()), want);
}

void TestLanguage::whenFromTheBridge_data()
{
	QTest::addColumn<QString>("lang");
	QTest::addColumn<int>("ago");
	QTest::addColumn<QString>("text");

	QTest::newRow("en seconds") << "en" << 30 << "just now";
	QTest::newRow("en minutes") << "en" << 150 << "2 min ago";
	QTest::newRow("fr seconds") << "fr" << 30 << "à l'instant";
	QTest::newRow("fr minutes") << "fr" << 150 << "il y a 2 min";
}

void TestLanguage::whenFromTheBridge()
{
	QFETCH(QString, lang);
	QFETCH(int, ago);
	QFETCH(QString, text);

	CoreBridge bridge;
	bridge.setLanguageMode(lang);
	// The bridge reads the real clock here, so the ages stay well away from a limit: 150 s gives
	// "2 min" until it reaches 180, which leaves time for a slow run. The added 0.7 checks that
	// fractions of a second are accepted.
	const double t = double(QDateTime::currentSecsSinceEpoch() - ago) + 0.7;
	QCOMPARE(bridge.formatWhen(t), text);
	// Asking for the other language changes nothing: the bridge's current one is used.
	QCOMPARE(bridge.formatWhen(t, lang == "en" ? "fr" : "en"), text);
}

void TestLanguage::callTimes_data()
{
	QTest::addColumn<QDateTime>("started");
	QTest::addColumn<int>("talked");
	QTest::addColumn<QString>("when");
	QTest::addColumn<QString>("time");

	const QDateTime today = now.addSecs(-2 * 3600);
	// Counted from its start this call would read "1 min ago"; its end is exactly now, which gives
	// "just now".
	QTest::newRow("a minute's call that just ended") << now.addSecs(-61) << 61 << "just now" << "just now";
	QTest::newRow("an hour's call ended 2 min ago")
		<< now.addSecs(-3600 - 120) << 3600 << "2 min ago" << "2 min ago";
	// Started at 13:00 and ended at 13:01, 1 h 59 min ago. That is past the hour, so the start is
	// shown.
	QTest::newRow("ended more than an hour ago, by its start") << today << 60 << "%T" << "%T";
	// The two functions part here: callWhen names the day, callTime gives the clock alone.
	QTest::newRow("started yesterday, by its start")
		<< now.addDays(-1) << 60 << "yesterday, %T" << "%T";
	// Start plus talk time lies 2 seconds after now (-10 + 12), and must not read as a time in the
	// future.
	QTest::newRow("its talk time counted past now") << now.addSecs(-10) << 12 << "just now" << "just now";
}

/* A call's time, one rule wherever it shows: counted from its end within
 * the hour (never from after now), else its start. */
void TestLanguage::callTimes()
{
	QFETCH(QDateTime, started);
	QFETCH(int, talked);
	QFETCH(QString, when);
	QFETCH(QString, time);
	CoreBridge bridge;
	bridge.setLanguageMode("en");
	const qint64 t = started.toSecsSinceEpoch();
	// %T stands for the start of the call, not its end, hence the expansion with started.
	QCOMPARE(TimeTexts::callWhen(t, t + talked, now, bridge.locale()), expand(when, started, bridge.locale()));
	QCOMPARE(TimeTexts::callTime(t, t + talked, now, bridge.locale()), expand(time, started, bridge.locale()));
}

void TestLanguage::oneClockPerLanguage_data()
{
	QTest::addColumn<QString>("lang");
	QTest::addColumn<int>("minute");
	QTest::addColumn<QString>("text");
	// The minute column counts from midnight: 4 × 60 + 15 = 255 is a quarter past four.
	QTest::newRow("en night") << "en" << 4 * 60 + 15 << "4:15 AM";
	QTest::newRow("en evening") << "en" << 21 * 60 + 15 << "9:15 PM";
	QTest::newRow("en noon") << "en" << 12 * 60 << "12:00 PM";
	QTest::newRow("fr night") << "fr" << 4 * 60 + 15 << "4 h 15";
	QTest::newRow("fr afternoon") << "fr" << 16 * 60 + 5 << "16 h 05";
}

/* The times of day of every screen in one form per language: the about
 * section's night slot and a call's time alike. */
void TestLanguage::oneClockPerLanguage()
{
	QFETCH(QString, lang);
	QFETCH(int, minute);
	QFETCH(QString, text);
	CoreBridge bridge;
	bridge.setLanguageMode(lang);
	QCOMPARE(bridge.formatClock(minute), text);
	// The reference time two hours later puts the moment beyond the "min ago" range, so the clock
	// form is used. The latest row, 21:15, gives 23:15, still the same date; a row from 22:00 on
	// would cross midnight and make when() answer with "yesterday".
	const QDateTime today(QDate::currentDate(), QTime(minute / 60, minute % 60));
	QCOMPARE(TimeTexts::time(today.toSecsSinceEpoch(), today.addSecs(7200), bridge.locale()), text);
	QCOMPARE(TimeTexts::when(today.toSecsSinceEpoch(), today.addSecs(7200), bridge.locale()), text);
	/* A moment of today is its time alone; of another day, the day as
	 * the history writes it before the same time; with its date, the
	 * short date before it. */
	QCOMPARE(bridge.formatMoment(double(today.toSecsSinceEpoch())), text);
	const QString dated = bridge.locale().toString(today.date(), QLocale::ShortFormat) + ", " + text;
	QCOMPARE(bridge.formatMoment(double(today.toSecsSinceEpoch()), true), dated);
	const QDateTime before = today.addDays(-3);
	QCOMPARE(bridge.formatMoment(double(before.toSecsSinceEpoch())),
		 bridge.formatDay(double(before.toSecsSinceEpoch())) + ", " + text);
	// The day has a capital letter here, unlike the "yesterday, %T" of TimeTexts::when().
	QCOMPARE(bridge.formatMoment(double(today.addDays(-1).toSecsSinceEpoch())),
		 (lang == "en" ? "Yesterday, " : "Hier, ") + text);
}

void TestLanguage::dayAndUntil_data()
{
	QTest::addColumn<QString>("lang");
	QTest::addColumn<QString>("function");
	QTest::addColumn<QDateTime>("time");
	QTest::addColumn<QString>("text");

	// Adds the English and the French row of one case; fn names the TimeTexts function that
	// dayAndUntil() calls.
	const auto both = [](const char *tag, const char *fn, const QDateTime &t,
			     const char *en, const char *fr) {
		QTest::addRow("en %s", tag) << "en" << fn << t << QString::fromUtf8(en);
		QTest::addRow("fr %s", tag) << "fr" << fn << t << QString::fromUtf8(fr);
	};
	both("today", "day", now.addSecs(-3600), "Today", "Aujourd’hui");
	both("yesterday", "day", now.addDays(-1), "Yesterday", "Hier");
	// 30 days back is 12 February of the same year, so the year is left out; the next row is in
	// 2024 and shows it.
	both("this year", "day", now.addDays(-30), "%F", "%F");
	both("last year", "day", now.addYears(-1), "%Y", "%Y");
	both("time today", "time", now.addSecs(-120), "2 min ago", "il y a 2 min");
	both("time yesterday", "time", now.addDays(-1), "%T", "%T");
	both("until today", "until", now.addSecs(3600), "%T", "%T");
	both("until tomorrow", "until", now.addDays(1), "tomorrow, %T", "demain, %T");
	both("until in 3 days", "until", now.addDays(3), "%W, %T", "%W, %T");
	// until() mirrors the limit of when(): 21 March is a Friday like today, so its weekday would
	// be ambiguous and the date is written instead.
	both("until in 7 days", "until", now.addDays(7), "%D, %T", "%D, %T");
	both("until a past day", "until", now.addDays(-2), "%W, %T", "%W, %T");
	// The list form is the shortest: it drops the clock for older days, giving the day's name,
	// then the day and month, and adds the year when it is another one.
	both("list today", "list", now.addSecs(-120), "2 min ago", "il y a 2 min");
	both("list yesterday", "list", now.addDays(-1), "Yesterday", "Hier");
	both("list in the week", "list", now.addDays(-3), "%W", "%W");
	both("list last month", "list", now.addDays(-30), "%M", "%M");
	both("list last year", "list", now.addYears(-1), "%N", "%N");
}

void TestLanguage::dayAndUntil()
{
	QFETCH(QString, lang);
	QFETCH(QString, function);
	QFETCH(QDateTime, time);
	QFETCH(QString, text);

	CoreBridge bridge;
	bridge.setLanguageMode(lang);
	const QLocale loc = bridge.locale();
	const qint64 t = time.toSecsSinceEpoch();
	// A name that is not "day", "time" or "list" ends up in until(), so a new function in the
	// table needs its own branch here.
	const QString got = function == "day"	 ? TimeTexts::day(t, now, loc)
			    : function == "time" ? TimeTexts::time(t, now, loc)
			    : function == "list" ? TimeTexts::listWhen(t, now, loc)
						 : TimeTexts::until(t, now, loc);
	QString want = expand(text, time, loc);
	want.replace("%F", loc.toString(time.date(), "dddd d MMMM"));
	want.replace("%Y", loc.toString(time.date(), "dddd d MMMM yyyy"));
	want.replace("%M", loc.toString(time.date(), "d MMMM"));
	want.replace("%N", loc.toString(time.date(), "d MMM yyyy"));
	QCOMPARE(got, want);
}

void TestLanguage::endReason_data()
{
	QTest::addColumn<int>("code");
	QTest::addColumn<QString>("reason");
	QTest::addColumn<QString>("en");
	QTest::addColumn<QString>("fr");

	const auto row = [](int code, const char *reason, const char *en, const char *fr) {
		QTest::addRow("%d %s", code, reason)
			<< code << QString(reason) << QString::fromUtf8(en) << QString::fromUtf8(fr);
	};
	// Codes with a text of their own come first, several sharing one: 404, 484 and 604 all mean
	// that the number was not found.
	row(0, "", "Call ended", "Appel terminé");
	row(200, "", "Call ended", "Appel terminé");
	row(403, "", "Call not allowed", "Appel non autorisé");
	row(404, "", "Number not found", "Numéro introuvable");
	row(484, "", "Number not found", "Numéro introuvable");
	row(604, "", "Number not found", "Numéro introuvable");
	row(408, "", "No answer", "Pas de réponse");
	row(415, "", "Incompatible phone", "Appareil incompatible");
	row(488, "", "Incompatible phone", "Appareil incompatible");
	row(480, "", "Not available", "Non disponible");
	row(486, "", "Busy", "Occupé");
	row(600, "", "Busy", "Occupé");
	row(487, "", "Cancelled", "Annulé");
	row(503, "", "Service unavailable, try again", "Service indisponible, réessayez");
	row(603, "", "Declined", "Refusé");
	row(701, "", "Call lost: no audio had come in for 30 seconds.",
	    "Appel perdu\u00a0: plus aucun son ne venait depuis 30 secondes.");
	// 5xx and 6xx codes without their own text share a general one that shows the code. The reason
	// "x" of the next row is not shown.
	row(699, "", "Network or server problem (699)", "Problème de réseau ou de serveur (699)");
	row(500, "x", "Network or server problem (500)", "Problème de réseau ou de serveur (500)");
	// Other 4xx codes fall to "Call failed", again with the code.
	row(499, "", "Call failed (499)", "Échec de l'appel (499)");
	// Outside the error codes the given reason is shown as it is, in both languages; without one
	// the call has simply ended.
	row(302, "Moved", "Moved", "Moved");
	row(302, "", "Call ended", "Appel terminé");
	row(-1, "socket closed", "socket closed", "socket closed");
	// This reason goes before the code: 486 alone would read "Busy".
	row(486, "line_down", "Your line isn't connected yet. Try again in a moment.",
	    "Votre ligne n'est pas encore connectée. Réessayez dans un instant.");
}

void TestLanguage::endReason()
{
	QFETCH(int, code);
	QFETCH(QString, reason);
	QFETCH(QString, en);
	QFETCH(QString, fr);

	CoreBridge bridge;
	bridge.setLanguageMode("en");
	QCOMPARE(bridge.endReason(code, reason), en);
	bridge.setLanguageMode("fr");
	QCOMPARE(bridge.endReason(code, reason), fr);
	// The language argument is ignored here too: the bridge is in French, and the text stays
	// French.
	QCOMPARE(bridge.endReason(code, reason, "en"), fr);
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
