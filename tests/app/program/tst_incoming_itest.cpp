// An incoming call end to end: the real program on an X server of its own
// (Xvfb) inside a private session bus with the tests' desktop services,
// its manual line registered at a real SIP server (Kamailio), the core's
// audio on files (a 1 kHz tone as microphone, a WAV file as speaker). A
// sipp caller rings the line through the server and sends back the audio
// it gets; the call is answered from the desktop notification or with a
// click on the incoming window's Answer, talks, and ends when the caller
// hangs up. At each step the probe reports what shows, and a picture of
// the window is read back with OCR. A ringing call's window that appears
// under the resting pointer takes no click until the pointer moved over
// it; neither does the call card that a ringing call brings under it in
// the main window.
#include "desktop_services.h"
#include "kamailio.h"
#include "program_run.h"
#include "program_screen.h"
#include "program_sip.h"
#include "shot_text.h"
#include "sipp.h"

#include "../../ua/src/audio_util.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
/* Deadlines that only a hang misses on a loaded machine. */
constexpr int stepMs = 60000;

const QString mainTitle = QStringLiteral("Sulvan Ilo");
const QString incomingTitle = QStringLiteral("Incoming call");

/* The microphone's tone; the speaker hears it back from the caller. */
constexpr double toneHz = 1000;
constexpr uint32_t toneRate = 8000;
constexpr double toneLevel = 8000;
constexpr int toneSeconds = 120;
/* Call statistics (one a second) that report received audio before the
 * caller hangs up: seconds of the tone in the speaker file. */
constexpr int heardReports = 4;

const KamailioUser line{"alice", "alice-secret"};
const KamailioUser caller{"5145550123", "caller-secret"};
const char callerName[] = "Bob Caller";

/* Has the program take pictures of its windows: title -> file of each
 * window shown, once the whole pass is written (empty when it fails). */
QHash<QString, QString> pictures(const ProgramHome &home)
{
	const QString shot = QStringLiteral(" probe shot "), pass = QStringLiteral(" probe shots ");
	const qsizetype before = home.count(shot), passes = home.count(pass);
	if (home.takePicture().isEmpty() ||
	    !QTest::qWaitFor([&] { return home.count(pass) > passes; }, stepMs))
		return {};
	QHash<QString, QString> files;
	for (const QString &record : home.log().filter(shot).mid(before)) {
		const QJsonObject taken =
			QJsonDocument::fromJson(record.section(shot, 1).toUtf8()).object();
		files.insert(taken.value("title").toString(), taken.value("file").toString());
	}
	return files;
}

/* The row of the last call in the program's history.json. */
QJsonObject lastHistoryRow(const ProgramHome &home)
{
	QFile f(home.logs() + "/../history.json");
	if (!f.open(QIODevice::ReadOnly))
		return {};
	return QJsonDocument::fromJson(f.readAll()).array().first().toObject();
}

/* The caller rings the line through the server, and talks once answered
 * (sending back the audio it gets) until told to hang up. */
std::unique_ptr<Sipp> callerRings(const Kamailio &sip)
{
	return std::make_unique<Sipp>(
		"call_uac_proxy_talk.xml", free_udp_port(),
		std::vector<std::string>{"-s", line.name, "-key", "caller", caller.name, "-key", "caller_name",
					 callerName, "-au", caller.name, "-ap", caller.password, "-m", "1", "-mp",
					 std::to_string(free_udp_port()), "-rtp_echo"},
		"127.0.0.1:" + std::to_string(sip.port()));
}

/* Whether an incoming call's window shows on the X server. */
bool incomingShows()
{
	QProcess search;
	search.start("xdotool", {"search", "--onlyvisible", "--name", '^' + incomingTitle + '$'});
	return search.waitForFinished(stepMs) && search.exitCode() == 0;
}

/* A real click of the first mouse button at a point of the screen. */
bool clickAt(int x, int y)
{
	return QProcess::execute("xdotool", {"mousemove", QString::number(x), QString::number(y),
					     "click", "1"}) == 0;
}

/* The level of the tone in the speaker file from its second second on,
 * without the last 250 ms (the jitter buffer has settled). */
double heardTone(const QString &file, double hz)
{
	uint32_t rate = 0;
	const std::vector<int16_t> heard = wav_read(file.toStdString(), &rate);
	if (heard.size() < size_t(rate) * 2)
		return 0;
	return steady_tone_amplitude(heard.data() + rate, heard.size() - rate - rate / 4, hz,
				     rate);
}

bool sentInvite(const SippMsg &m)
{
	return !m.received && m.is_request("INVITE");
}
bool answered(const SippMsg &m)
{
	return m.received && m.is_response(200) && m.header("CSeq").find("INVITE") != std::string::npos;
}
/* The call refused: Busy Here or Decline. */
bool declined(const SippMsg &m)
{
	return m.received && (m.is_response(486) || m.is_response(603));
}
bool sentAck(const SippMsg &m)
{
	return !m.received && m.is_request("ACK") && m.header("CSeq").rfind("2 ", 0) == 0;
}

} // namespace

class TestIncomingIntegration : public QObject
{
	Q_OBJECT

private slots:
	void answeredAndHungUp_data();
	void answeredAndHungUp();
	void windowUnderThePointerWaitsForItToMove();
	void windowOverAnotherProgramWaitsForAMove_data();
	void windowOverAnotherProgramWaitsForAMove();
	void cardUnderThePointerWaitsForItToMove_data();
	void cardUnderThePointerWaitsForItToMove();

private:
	/* Pictures of the window with that title until one reads as ok
	 * wants (the window may still be settling); the last text read. */
	template <typename Ok>
	QString readUntil(const ProgramHome &home, const QString &title, Ok ok);
	/* Sets a setting of the core and waits until the interface has it. */
	bool setCoreSetting(const ProgramHome &home, const QString &key, const QString &json);
};

template <typename Ok>
QString TestIncomingIntegration::readUntil(const ProgramHome &home, const QString &title, Ok ok)
{
	return readPicturesUntil([&] { return pictures(home).value(title); },
				 readWholeShot, ok);
}

bool TestIncomingIntegration::setCoreSetting(const ProgramHome &home, const QString &key,
					     const QString &json)
{
	return home.runCommand(
		       QString(R"(core settings.set {"key":"%1","value":%2})").arg(key, json)) &&
	       QTest::qWaitFor(
		       [&] { return home.count(QString(R"("%1":{"v":%2)").arg(key, json)) > 0; },
		       stepMs);
}

void TestIncomingIntegration::answeredAndHungUp_data()
{
	QTest::addColumn<QString>("mode");
	QTest::newRow("notification") << "notification";
	QTest::newRow("window at the centre") << "window_center";
}

void TestIncomingIntegration::answeredAndHungUp()
{
	QFETCH(QString, mode);

	Kamailio sip({line, caller});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	DesktopServices desktop;
	QVERIFY(desktop.ready());

	ProgramHome home;
	writeManualLine(home, line, sip.proxy(), "Alice");
	QTemporaryDir audio;
	const QString mic = audio.filePath("mic.wav"), speaker = audio.filePath("speaker.wav");
	const std::vector<int16_t> tone = sine(toneHz, toneRate, toneRate * toneSeconds, toneLevel);
	QCOMPARE(wav_write(mic.toStdString(), AUFMT_S16LE, toneRate, 1, tone.data(), tone.size() * 2),
		 0);
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	home.setVariable("SVILO_AUDIO_SOURCE", mic);
	home.setVariable("SVILO_AUDIO_PLAYER", speaker);
	home.setVariable("LANG", "en_CA.UTF-8");
	Program program(home, {});

	/* The line registers. Calls ring in the chosen way; the speaker file
	 * holds the call's audio alone (with the file driver the ringtone
	 * and the end tone would play into the same file). */
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("line-dot").value("main").toString(),
				  QString("registered"), startMs);
	QVERIFY(setCoreSetting(home, "ui.incoming_call", '"' + mode + '"'));
	QVERIFY(setCoreSetting(home, "audio.end_tone", "false"));
	QVERIFY(setCoreSetting(home, "audio.ring", "false"));

	/* 1. The caller rings. */
	const std::unique_ptr<Sipp> ringing = callerRings(sip);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("incoming").value("mode").toString(), mode, stepMs);
	/* The words a picture must show (OCR reads some small letters as
	 * capitals). */
	const auto shows = [](const QStringList &words) {
		return [words](const QString &text) {
			for (const QString &w : words)
				if (!text.contains(w, Qt::CaseInsensitive))
					return false;
			return true;
		};
	};
	/* The ringing card in the calls column, and the dialer's placeholder
	 * for a further call whole. */
	const auto ringingCard = shows(
		{callerName, "Incoming call", "Decline", "Answer", "Number for a new call"});
	const QString ringingText = readUntil(home, mainTitle, ringingCard);
	QVERIFY2(ringingCard(ringingText), qPrintable(ringingText));

	QString notification;
	if (mode == "notification") {
		/* A notification with Answer and Decline, urgent and without
		 * a time-out, and no window of its own. */
		QTRY_VERIFY_WITH_TIMEOUT(!desktop.notifications().isEmpty(), stepMs);
		const QStringList notified = desktop.notifications().constFirst().split('\t');
		QCOMPARE(notified.size(), 4);
		notification = notified[0];
		QCOMPARE(notified[1], QString("Incoming call: %1").arg(callerName));
		QCOMPARE(notified[2], QString::fromStdString(caller.name));
		QCOMPARE(notified[3], QString("0"));
		QCOMPARE(desktop.said("detail").constFirst(),
			 notification + "\tanswer,Answer,decline,Decline\t2\tcall.incoming\tcom.sulvan.ilo");
		QCOMPARE(pictures(home).keys(), QStringList{mainTitle});

		/* 2. Answered from the notification, which goes. */
		QVERIFY(desktop.tell("action " + notification + " answer"));
		QTRY_VERIFY_WITH_TIMEOUT(desktop.said("closed").contains(notification), stepMs);
	} else {
		/* A window of its own at the centre of the screen. */
		const auto incomingCard = shows({"Incoming call", callerName, caller.name.c_str()});
		const QString windowText = readUntil(home, incomingTitle, incomingCard);
		QVERIFY2(incomingCard(windowText), qPrintable(windowText));
		const QJsonObject placed = home.lastProbe("incoming");
		QCOMPARE(placed.value("x").toInt(),
			 (placed.value("screenW").toInt() - placed.value("w").toInt()) / 2);

		/* 2. Answer clicked where the window shows it; the window goes. */
		QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("incoming-window").value("answer").isArray(),
					 stepMs);
		const QJsonObject window = home.lastProbe("incoming-window");
		const QJsonArray answer = window.value("answer").toArray();
		QVERIFY(clickAt(window.value("x").toInt() + answer[0].toInt(),
				window.value("y").toInt() + answer[1].toInt()));
		QTRY_COMPARE_WITH_TIMEOUT(pictures(home).keys(), QStringList{mainTitle}, stepMs);
		QVERIFY(desktop.notifications().isEmpty());
	}

	/* The caller gets the answer and acknowledges it; the call card
	 * shows the call established. */
	QVERIFY2(!ringing->wait_messages(answered, 1, std::chrono::milliseconds(stepMs)).empty(),
		 ringing->output().c_str());
	QVERIFY2(!ringing->wait_messages(sentAck, 1, std::chrono::milliseconds(stepMs)).empty(),
		 ringing->output().c_str());
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("call-card").value("state").toString(),
				  QString("established"), stepMs);
	const auto callCard = shows({callerName, "Mute", "Hold", "Hang up"});
	const QString talking = readUntil(home, mainTitle, callCard);
	QVERIFY2(callCard(talking), qPrintable(talking));

	/* 3. Audio both ways: the statistics report audio received for a few
	 * seconds before the caller hangs up. */
	const QRegularExpression heardReport(R"("ev":"call\.stats".*"rx_packets":[1-9])");
	QTRY_VERIFY_WITH_TIMEOUT(home.log().filter(heardReport).size() >= heardReports, stepMs);

	/* 4. The caller hangs up: the after-call panel tells of the call. */
	const std::vector<SippMsg> invites =
		ringing->wait_messages(sentInvite, 1, std::chrono::milliseconds(0));
	QVERIFY(!invites.empty());
	QVERIFY(tellToHangUp(*ringing, caller.name, invites.back().header("Call-ID")));
	QCOMPARE(ringing->wait(std::chrono::milliseconds(stepMs)), 0);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("after-call").value("status").toString(),
				  QString("Call ended"), stepMs);
	const auto afterCall = shows({"Call ended", callerName});
	const QString ended = readUntil(home, mainTitle, afterCall);
	QVERIFY2(afterCall(ended), qPrintable(ended));

	/* The history keeps the call, answered here. */
	const QJsonObject row = lastHistoryRow(home);
	QCOMPARE(row.value("number").toString(), QString::fromStdString(caller.name));
	QCOMPARE(row.value("dir").toString(), QString("in"));
	QCOMPARE(row.value("missed").toBool(), false);
	QVERIFY2(row.value("duration").toInt() >= heardReports - 1,
		 QJsonDocument(row).toJson().constData());

	/* The speaker played the tone that went to the caller and came
	 * back. */
	const double heard = heardTone(speaker, toneHz);
	QVERIFY2(heard > toneLevel / 2 && heard < toneLevel * 1.5, qPrintable(QString::number(heard)));
	const double other = heardTone(speaker, toneHz * 1.5);
	QVERIFY2(other < toneLevel / 20, qPrintable(QString::number(other)));
}

/* A first call's window shows where the pointer then rests, on its Answer
 * button; that call is declined from the program, and a second caller's
 * window appears in the same place, under the pointer. Clicks that come
 * before the pointer moves (the guard's time made long, so that a loaded
 * machine's late click is still one) are ignored, and the call keeps
 * ringing; once the pointer moved over the window, a click answers. */
void TestIncomingIntegration::windowUnderThePointerWaitsForItToMove()
{
	Kamailio sip({line, caller});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat).setValue("incoming/click_guard_ms", 3600000);
	std::optional<Program> program;
	QVERIFY(startedWithLine(home, program, line, sip.proxy(), startMs));
	QVERIFY(setCoreSetting(home, "ui.incoming_call", "\"window_center\""));
	QVERIFY(setCoreSetting(home, "audio.ring", "false"));
	QCOMPARE(QProcess::execute("xdotool", {"mousemove", "1", "1"}), 0);

	/* The window of the ringing call other than last, once it reports its
	 * Answer button: the button's place on the screen. */
	QJsonObject window;
	const auto shown = [&](const QString &last) {
		const QJsonObject now = home.lastProbe("incoming-window");
		if (now.value("call").toString() == last || !now.value("answer").isArray())
			return false;
		window = now;
		return true;
	};
	const auto answerAt = [&] {
		const QJsonArray answer = window.value("answer").toArray();
		return QPoint(window.value("x").toInt() + answer[0].toInt(),
			      window.value("y").toInt() + answer[1].toInt());
	};

	const std::unique_ptr<Sipp> first = callerRings(sip);
	QTRY_VERIFY_WITH_TIMEOUT(shown(QString()), stepMs);
	const QString firstCall = window.value("call").toString();
	const QPoint answer = answerAt();
	QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(answer.x()),
					       QString::number(answer.y())}),
		 0);
	QVERIFY(home.runCommand("decline " + firstCall));
	QTRY_VERIFY_WITH_TIMEOUT(!incomingShows(), stepMs);

	const std::unique_ptr<Sipp> second = callerRings(sip);
	QTRY_VERIFY_WITH_TIMEOUT(shown(firstCall), stepMs);
	QCOMPARE(answerAt(), answer);
	QVERIFY(window.value("armed") == false);
	QTRY_VERIFY_WITH_TIMEOUT(incomingShows(), stepMs);
	/* Clicks where the pointer rests, each of them ignored. */
	constexpr int clicks = 3;
	QCOMPARE(QProcess::execute("xdotool", {"click", "--repeat", QString::number(clicks), "--delay", "150", "1"}),
		 0);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("incoming-window").value("ignored").toInt(), clicks, stepMs);
	QVERIFY(second->wait_messages(answered, 1, std::chrono::milliseconds(0)).empty());
	QCOMPARE(home.lastProbe("incoming-window").value("call").toString(), window.value("call").toString());
	QVERIFY(incomingShows());

	/* The pointer moved over the window, and back onto Answer: taken. */
	QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(answer.x() - 40),
					       QString::number(answer.y() - 4)}),
		 0);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("incoming-window").value("armed").toBool(), stepMs);
	QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(answer.x()),
					       QString::number(answer.y())}),
		 0);
	QCOMPARE(QProcess::execute("xdotool", {"click", "1"}), 0);
	QVERIFY2(!second->wait_messages(answered, 1, std::chrono::milliseconds(stepMs)).empty(),
		 second->output().c_str());
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("call-card").value("state").toString(), QString("established"),
				  stepMs);
	const std::vector<SippMsg> invites = second->wait_messages(sentInvite, 1, std::chrono::milliseconds(0));
	QVERIFY(!invites.empty());
	QVERIFY(tellToHangUp(*second, caller.name, invites.back().header("Call-ID")));
	QCOMPARE(second->wait(std::chrono::milliseconds(stepMs)), 0);
}

void TestIncomingIntegration::windowOverAnotherProgramWaitsForAMove_data()
{
	QTest::addColumn<bool>("anotherProgram");
	QTest::addColumn<bool>("windowManager");
	QTest::newRow("over another program") << true << false;
	QTest::newRow("over the bare screen") << false << false;
	QTest::newRow("over another program, with a window manager") << true << true;
	QTest::newRow("over the bare screen, with a window manager") << false << true;
}

/* The main window moved away from the middle of the screen; where a
 * ringing call's window shows its Answer, the pointer rests over another
 * program's window (xmessage) or the bare screen, with or without a
 * window manager (openbox). A call's window maps there: clicks where the
 * pointer rests (the guard's time made long, so that a loaded machine's
 * late click is still one) leave the call ringing; a drift of a pixel
 * too; once the pointer moved over the window, a click answers. */
void TestIncomingIntegration::windowOverAnotherProgramWaitsForAMove()
{
	QFETCH(bool, anotherProgram);
	QFETCH(bool, windowManager);
	QProcess manager;
	if (windowManager) {
		manager.start("openbox", {});
		QVERIFY2(manager.waitForStarted(stepMs), "openbox did not start");
		QTRY_VERIFY_WITH_TIMEOUT(QProcess::execute("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}) == 0 &&
						 [] {
							 QProcess prop;
							 prop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
							 return prop.waitForFinished(stepMs) &&
								prop.readAllStandardOutput().contains("window id");
						 }(),
					 stepMs);
	}
	Kamailio sip({line, caller});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat).setValue("incoming/click_guard_ms", 3600000);
	std::optional<Program> program;
	QVERIFY(startedWithLine(home, program, line, sip.proxy(), startMs));
	QVERIFY(setCoreSetting(home, "ui.incoming_call", "\"window_center\""));
	QVERIFY(setCoreSetting(home, "audio.ring", "false"));
	QVERIFY(onWindow(mainTitle, {"windowmove", "--sync", "%1", "1000", "700"}));
	QCOMPARE(QProcess::execute("xdotool", {"mousemove", "1", "1"}), 0);

	QJsonObject window;
	const auto shown = [&](const QString &last) {
		const QJsonObject now = home.lastProbe("incoming-window");
		if (now.value("call").toString() == last || !now.value("answer").isArray())
			return false;
		window = now;
		return true;
	};
	const auto answerAt = [&] {
		const QJsonArray answer = window.value("answer").toArray();
		return QPoint(window.value("x").toInt() + answer[0].toInt(), window.value("y").toInt() + answer[1].toInt());
	};
	const auto pointerTo = [](QPoint at) {
		return QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())}) == 0;
	};

	/* A first call finds where the window shows its Answer. */
	const std::unique_ptr<Sipp> first = callerRings(sip);
	QTRY_VERIFY_WITH_TIMEOUT(shown(QString()), stepMs);
	const QString firstCall = window.value("call").toString();
	const QPoint answer = answerAt();
	QVERIFY(home.runCommand("decline " + firstCall));
	QTRY_VERIFY_WITH_TIMEOUT(!incomingShows(), stepMs);

	QProcess other;
	if (anotherProgram) {
		other.start("xmessage", {"-geometry", QString("400x240+%1+%2").arg(answer.x() - 200).arg(answer.y() - 120),
					 "Another program"});
		QVERIFY(other.waitForStarted(stepMs));
		QVERIFY(onWindow("xmessage", {}));
	}
	QVERIFY(pointerTo(answer));

	const std::unique_ptr<Sipp> second = callerRings(sip);
	QTRY_VERIFY_WITH_TIMEOUT(shown(firstCall), stepMs);
	QCOMPARE(answerAt(), answer);
	QTRY_VERIFY_WITH_TIMEOUT(incomingShows(), stepMs);
	/* Clicks where the pointer rests, then one after a drift of a pixel:
	 * each of them ignored. */
	constexpr int clicks = 2;
	QCOMPARE(QProcess::execute("xdotool", {"click", "--repeat", QString::number(clicks), "--delay", "600", "1"}), 0);
	QVERIFY(pointerTo(answer + QPoint(1, 0)));
	QCOMPARE(QProcess::execute("xdotool", {"click", "1"}), 0);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("incoming-window").value("ignored").toInt(), clicks + 1, stepMs);
	QVERIFY(second->wait_messages(answered, 1, std::chrono::milliseconds(0)).empty());
	QVERIFY(incomingShows());

	/* The pointer moved over the window, and back onto Answer: taken. */
	QVERIFY(pointerTo(answer - QPoint(40, 0)));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("incoming-window").value("armed").toBool(), stepMs);
	QVERIFY(pointerTo(answer));
	QCOMPARE(QProcess::execute("xdotool", {"click", "1"}), 0);
	QVERIFY2(!second->wait_messages(answered, 1, std::chrono::milliseconds(stepMs)).empty(),
		 second->output().c_str());
	const std::vector<SippMsg> invites = second->wait_messages(sentInvite, 1, std::chrono::milliseconds(0));
	QVERIFY(!invites.empty());
	QVERIFY(tellToHangUp(*second, caller.name, invites.back().header("Call-ID")));
	QCOMPARE(second->wait(std::chrono::milliseconds(stepMs)), 0);
}

void TestIncomingIntegration::cardUnderThePointerWaitsForItToMove_data()
{
	QTest::addColumn<QString>("button");
	QTest::newRow("Answer") << "answer";
	QTest::newRow("Decline") << "decline";
}

/* Calls shown by notification, the main window at 1040x680 on the
 * keypad: a first call's card shows where its Answer (or Decline) is, and
 * the pointer rests there once that call was declined. A second caller's
 * card comes with the button in the same place: a click there with the
 * pointer unmoved but for a pixel's drift (the guard's time made long, so
 * that a loaded machine's late click is still one) is ignored and the
 * call rings on; once the pointer moved, a click there acts. */
void TestIncomingIntegration::cardUnderThePointerWaitsForItToMove()
{
	QFETCH(QString, button);
	Kamailio sip({line, caller});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat).setValue("window/click_guard_ms", 3600000);
	std::optional<Program> program;
	QVERIFY(startedWithLine(home, program, line, sip.proxy(), startMs));
	QVERIFY(setCoreSetting(home, "ui.incoming_call", "\"notification\""));
	QVERIFY(setCoreSetting(home, "audio.ring", "false"));
	QVERIFY(onWindow(mainTitle, {"windowsize", "%1", "1040", "680"}));

	/* The card of the ringing call other than last, once it reports the
	 * button. */
	QJsonObject card;
	const auto shown = [&](const QString &last) {
		const QJsonObject now = home.lastProbe("call-card");
		if (now.value("call").toString() == last || now.value("state").toString() != "incoming" ||
		    !now.value(button).isArray())
			return false;
		card = now;
		return true;
	};
	const std::unique_ptr<Sipp> first = callerRings(sip);
	QTRY_VERIFY_WITH_TIMEOUT(shown(QString()), stepMs);
	const QString firstCall = card.value("call").toString();
	const QJsonValue at = card.value(button);
	QVERIFY(home.runCommand("decline " + firstCall));
	QVERIFY2(!first->wait_messages(declined, 1, std::chrono::milliseconds(stepMs)).empty(),
		 first->output().c_str());
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("click-guard").value("calls").toInt(), 0, stepMs);
	QVERIFY(pointInWindow(mainTitle, at));

	const std::unique_ptr<Sipp> second = callerRings(sip);
	QTRY_VERIFY_WITH_TIMEOUT(shown(firstCall), stepMs);
	const QString call = card.value("call").toString();
	QCOMPARE(card.value(button), at);
	/* What came under the resting pointer waits for it to move; the
	 * click a person makes about half a second later, after the hand on
	 * the mouse drifted a pixel. */
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("click-guard").value("armed").toBool(), stepMs);
	QCOMPARE(QProcess::execute("xdotool", {"mousemove_relative", "1", "0", "click", "1"}), 0);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("click-guard").value("ignored").toInt(), 1, stepMs);
	const int reports = home.count("probe call-card {");
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe call-card {") > reports + 1, stepMs);
	QCOMPARE(home.lastProbe("call-card").value("call").toString(), call);
	QCOMPARE(home.lastProbe("call-card").value("state").toString(), QString("incoming"));
	QVERIFY(second->wait_messages(answered, 1, std::chrono::milliseconds(0)).empty());

	QVERIFY(second->wait_messages(declined, 1, std::chrono::milliseconds(0)).empty());

	/* Moved, then clicked there: taken. */
	QVERIFY(clickInWindow(mainTitle, at));
	if (button == "decline") {
		QVERIFY2(!second->wait_messages(declined, 1, std::chrono::milliseconds(stepMs)).empty(),
			 second->output().c_str());
		return;
	}
	QVERIFY2(!second->wait_messages(answered, 1, std::chrono::milliseconds(stepMs)).empty(),
		 second->output().c_str());
	const std::vector<SippMsg> invites = second->wait_messages(sentInvite, 1, std::chrono::milliseconds(0));
	QVERIFY(!invites.empty());
	QVERIFY(tellToHangUp(*second, caller.name, invites.back().header("Call-ID")));
	QCOMPARE(second->wait(std::chrono::milliseconds(stepMs)), 0);
}

QTEST_MAIN(TestIncomingIntegration)
#include "tst_incoming_itest.moc"
