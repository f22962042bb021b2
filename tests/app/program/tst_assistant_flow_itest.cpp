// The audio assistant in the real program on an X server of its own, in
// French, on a computer whose sound server starts while the assistant is
// open: opened from Settings › Audio with no server, it says that no output
// was found; then the server starts and the assistant lists its output, an
// output is plugged in, and the assistant lists it at once, as Settings ›
// Audio does. The ring played, its question shows under the ring button,
// which stays where it was, and the ring goes on. Pictures of the window
// are read back at each point.
#include "../../ua/modules/coreaudio/pulse_server.h"
#include "../../core/src/devices/pulse_devices.h"

#include "program_run.h"
#include "program_screen.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
/* Deadlines that only a hang misses on a loaded machine. */
constexpr int stepMs = 60000;
/* How long a plugged output takes to be reported: the device watch polls
 * every 1.2 s and reports a change seen twice in a row; a loaded machine
 * takes longer. */
constexpr int plugMs = 60000;
/* A time the ring has to go on past: five times the ring file's. */
constexpr int ringCheckMs = 10000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");

QJsonObject assistant(const ProgramHome &home)
{
	return home.lastProbe("audio-assistant");
}

/* Turns the mouse wheel down over the middle of the main window. */
bool wheelDown(int times)
{
	QProcess search;
	search.start("xdotool", {"search", "--onlyvisible", "--name", "^Sulvan Ilo$"});
	if (!search.waitForFinished(10000))
		return false;
	const QString window = QString::fromUtf8(search.readAllStandardOutput()).section('\n', 0, 0).trimmed();
	return !window.isEmpty() &&
	       QProcess::execute("xdotool", {"mousemove", "--window", window, "600", "400", "click", "--repeat",
					     QString::number(times), "5"}) == 0;
}

/* Settings › Audio › "Audio setup assistant", brought into the window with
 * the wheel, clicked until the assistant shows its first step (the last
 * report of that step counts from the count of reports given). */
bool openFromSettings(const ProgramHome &home)
{
	if (!clickUntil(
		    mainTitle, [&home] { return home.lastProbe("sms").value("settingsNav"); },
		    [&home] { return home.lastProbe("settings").value("audioSetup").isArray(); }, stepMs))
		return false;
	for (int turns = 0; home.lastProbe("settings").value("audioSetup").toArray().at(1).toInt() > 640; turns++) {
		const int before = home.count("probe settings ");
		if (turns >= 20 || !wheelDown(3) ||
		    !QTest::qWaitFor([&] { return home.count("probe settings ") > before; }, stepMs))
			return false;
	}
	/* Clicked again where the button is now while the assistant does
	 * not open: a click that came while the page still moved missed. */
	const int reports = home.count("probe audio-assistant ");
	return clickUntil(
		mainTitle, [&home] { return home.lastProbe("settings").value("audioSetup"); },
		[&home, reports] {
			return home.count("probe audio-assistant ") > reports && assistant(home).value("step").toInt() == 1;
		},
		stepMs);
}

/* The assistant's window gone from pictures of the main window: its
 * heading and its first step's words no longer show. */
bool assistantGone(const ProgramHome &home)
{
	const auto gone = [](const QString &text) {
		return !text.contains("Assistant audio", Qt::CaseInsensitive) &&
		       text.contains("Assistant de configuration", Qt::CaseInsensitive);
	};
	return gone(readPicturesUntil([&home] { return home.takePicture(); }, readWholeShot, gone));
}

} // namespace

class TestAssistantFlow : public QObject
{
	Q_OBJECT

private slots:
	void anOutputPluggedWhileOpen();
	void escapeLeavesEachStep();
};

void TestAssistantFlow::anOutputPluggedWhileOpen()
{
	QTemporaryDir sound;
	const QString socket = sound.filePath("native");
	ProgramHome home;
	home.setVariable("LANG", "fr_CA.UTF-8");
	home.setVariable("PULSE_SERVER", "unix:" + socket);
	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("sms").value("settingsNav").isArray(), startMs);
	QVERIFY(openFromSettings(home));
	QCOMPARE(assistant(home).value("outputs").toInt(), 0);
	const QStringList none{"Aucune", "sortie", "audio", "Branchez"};
	const QString empty = readMainWindowUntil(home, none);
	QVERIFY2(showsWords(empty, none), qPrintable(empty));

	/* The sound server starts: there was none, so its own output is
	 * news, and the assistant lists it (the program tries a server that
	 * wasn't there again after a growing pause, at most 30 s). Then an
	 * output is plugged in. */
	const int before = home.count("audio: added");
	PulseServer server(socket.toStdString());
	QVERIFY(server.ok());
	QTRY_VERIFY_WITH_TIMEOUT(home.count("audio: added") > before, startMs);
	QTRY_VERIFY_WITH_TIMEOUT(assistant(home).value("outputs").toInt() >= 1, stepMs);
	const int added = home.count("audio: added");
	PulseDevices plugged;
	QVERIFY(plugged.load("module-null-sink rate=48000 sink_name=desk"
			     " sink_properties=device.description=DeskSpeaker"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count("audio: added") > added, plugMs);
	/* The server's own output and the one plugged in. */
	QTRY_VERIFY_WITH_TIMEOUT(assistant(home).value("outputs").toInt() >= 2, stepMs);
	QVERIFY(assistant(home).value("output").toInt() >= 0);
	/* Pictures until one shows the list (not one drawn between the
	 * empty state and the list). */
	const auto lists = [](const QString &text) {
		return !text.contains("Aucune sortie") && showsWords(text, {"Sortie", "TestSink"});
	};
	const QString listed = readPicturesUntil([&home] { return home.takePicture(); }, readWholeShot, lists);
	QVERIFY2(lists(listed), qPrintable(listed));

	/* The ring: the question and its answers come under the button,
	 * which stays under the pointer. */
	const QJsonArray ringAt = assistant(home).value("ringButton").toArray();
	QElapsedTimer ringingSince;
	ringingSince.start();
	QVERIFY(clickInWindow(mainTitle, ringAt));
	QTRY_COMPARE_WITH_TIMEOUT(assistant(home).value("ring").toString(), QString("ringing"), stepMs);
	/* A report may come between the answers showing and their column
	 * being laid out: the one that has them in their places. */
	const auto below = [&ringAt](const QJsonObject &report) {
		for (const char *answer : {"yes", "no"})
			if (report.value(answer).toArray().at(1).toInt() <= ringAt.at(1).toInt() + 30)
				return false;
		return true;
	};
	QTRY_VERIFY_WITH_TIMEOUT(below(assistant(home)), stepMs);
	QCOMPARE(assistant(home).value("ringButton").toArray(), ringAt);
	/* Read from the top: the question after the output's line. */
	const QString asked = readMainWindowUntil(home, {"Entendez-vous", "Non"});
	QVERIFY2(showsWords(asked, {"Entendez-vous", "Non"}), qPrintable(asked));
	QVERIFY2(asked.indexOf("Entendez-vous") > asked.indexOf("TestSink"), qPrintable(asked));

	/* The ring goes on for its two minutes, whatever the length of the
	 * ring file (a few seconds): still ringing well past that. */
	QTest::qWait(ringCheckMs - int(ringingSince.elapsed()));
	QCOMPARE(assistant(home).value("ring").toString(), QString("ringing"));
	const QString still = readMainWindowUntil(home, {"Entendez-vous"});
	QVERIFY2(!still.contains("arrêtée"), qPrintable(still));
}

/* Escape puts the assistant away with the keys where its steps put them
 * (the output's chooser on the first, the first microphone on the
 * second), as it does elsewhere in the window. Leaving keeps what the
 * steps gone through applied: the output once the first step was left
 * with Next, the microphone never. */
void TestAssistantFlow::escapeLeavesEachStep()
{
	QTemporaryDir sound;
	const QString socket = sound.filePath("native");
	PulseServer server(socket.toStdString());
	QVERIFY(server.ok());
	/* A headset: its speaker and its microphone. */
	PulseDevices headset;
	QVERIFY(headset.plug_headset("desk", "DeskHeadset"));
	ProgramHome home;
	home.setVariable("LANG", "fr_CA.UTF-8");
	home.setVariable("PULSE_SERVER", "unix:" + socket);
	/* As a screen reader finds it: its accessibility on the bus. */
	home.setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("sms").value("settingsNav").isArray(), startMs);

	for (int step = 1; step <= 2; step++) {
		QVERIFY(openFromSettings(home));
		QTRY_VERIFY_WITH_TIMEOUT(assistant(home).value("outputs").toInt() >= 1, stepMs);
		if (step == 2) {
			QVERIFY(clickUntil(
				mainTitle, [&home] { return assistant(home).value("next"); },
				[&home] { return assistant(home).value("step").toInt() == 2; }, stepMs));
			QTRY_VERIFY_WITH_TIMEOUT(assistant(home).value("heard").toArray().size() >= 1, stepMs);
		}
		/* Read from the top: the step's own words show. */
		const QStringList words = step == 1 ? QStringList{"Trouvons", "Sortie"}
						    : QStringList{"Parlez", "normalement"};
		const QString shown = readMainWindowUntil(home, words);
		QVERIFY2(showsWords(shown, words), qPrintable(shown));
		QVERIFY(keyInWindow(mainTitle, "Escape"));
		QVERIFY2(assistantGone(home), qPrintable(QStringLiteral("step %1").arg(step)));
	}
	const QSettings prefs(home.config() + "/sv-ilo.conf", QSettings::IniFormat);
	for (const char *kind : {"audio/player", "audio/alert"})
		QVERIFY2(prefs.contains(kind), kind);
	QVERIFY(!prefs.contains("audio/source"));
}

QTEST_MAIN(TestAssistantFlow)
#include "tst_assistant_flow_itest.moc"
