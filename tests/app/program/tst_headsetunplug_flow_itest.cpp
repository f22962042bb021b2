// A USB headset pulled out during a call, end to end: the real program on
// an X server of its own inside a private session bus, on a PulseAudio
// server of the test's own that makes each new device its default, as
// desktops do, its manual line at a sipp server that answers and sends the
// audio back. The built-in microphone hears a steady tone; the built-in
// speaker is listened to through its monitor. With "When a headset is
// plugged in" on "use" and no device chosen before, the headset is plugged
// in and takes the calls; it is pulled out during a call: the echoed tone
// comes back on the speaker that remains, the window says only what is so
// (its notice, read from the picture of the window), Settings' choosers
// name the devices in use (as the window draws them), and the next call
// carries audio both ways. Also with a screen reader's client listening
// on the accessibility bus.
#include "../../ua/modules/coreaudio/pulse_server.h"
#include "../../core/src/devices/pulse_devices.h"

#include "atspi_tree.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "program_sip.h"
#include "shot_text.h"
#include "sipp.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

constexpr int startMs = 60000;
/* Deadlines that only a hang misses on a loaded machine. */
constexpr int stepMs = 60000;
constexpr unsigned micHz = 700;
/* The echoed tone, well above what a silent speaker carries. */
constexpr double heard = 150;
const QString title = QStringLiteral("Sulvan Ilo");
const char headsetCard[] = "usb-Acme_USB-00";
const QString back = QStringLiteral("USBHeadset unplugged: back to the previous device.");

/* The texts of the notices shown since the count of toasts given. */
QStringList toastsSince(const ProgramHome &home, qsizetype from)
{
	const QString mark = QStringLiteral(" probe toast ");
	QStringList texts;
	for (const QString &record : home.log().filter(mark).mid(from))
		texts << QJsonDocument::fromJson(record.section(mark, 1).toUtf8())
				 .object()
				 .value("text")
				 .toString();
	return texts;
}

bool established(const ProgramHome &home)
{
	const QJsonValue up = home.lastProbe("calls-panel").value("established");
	return up.toInt() > 0 || up.toBool();
}

/* What the settings page draws right of a row's label (a chooser's
 * current device), read from pictures of the window until ok() takes it:
 * the label is looked for in the page's left column above where the probe
 * puts the audio assistant's button, the Audio section's last control. */
QString rowShows(const ProgramHome &home, const QString &label,
		 const std::function<bool(const QString &)> &ok)
{
	return readPicturesUntil(
		[&home] { return home.takePicture(); },
		[&home, &label](const QImage &shot) {
			const QJsonArray button = home.lastProbe("settings").value("audioSetup").toArray();
			const QRect column(0, button.at(1).toInt() - 450, button.at(0).toInt() + 40, 430);
			const QRect at = findShotWord(shot.copy(column), label);
			if (at.isEmpty())
				return QString();
			const QRect row = at.translated(column.topLeft());
			return readShotText(shot, QRect(row.right() + 8, row.top() - 10, 560, row.height() + 20));
		},
		ok);
}

} // namespace

class TestHeadsetUnplugFlow : public QObject
{
	Q_OBJECT

private slots:
	void theCallGoesOnAndTheWindowSaysWhatIsSo_data();
	void theCallGoesOnAndTheWindowSaysWhatIsSo();
};

void TestHeadsetUnplugFlow::theCallGoesOnAndTheWindowSaysWhatIsSo_data()
{
	QTest::addColumn<bool>("reader");
	QTest::newRow("plain") << false;
	QTest::newRow("a screen reader listening") << true;
}

void TestHeadsetUnplugFlow::theCallGoesOnAndTheWindowSaysWhatIsSo()
{
	QFETCH(bool, reader);

	QTemporaryDir sound;
	const QString socket = sound.filePath("native");
	PulseServer pulse(socket.toStdString());
	QVERIFY(pulse.ok());
	ToneMic builtin("builtin_mic", "BuiltinMic", micHz);
	QVERIFY(builtin.ok());
	QCOMPARE(system("pactl set-default-source builtin_mic"), 0);
	Sipp server("proxy_line.xml", free_udp_port(),
		    {"-set", "invite", "answer", "-mp", std::to_string(free_udp_port()), "-rtp_echo"});
	QVERIFY(server.running());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	std::optional<AtspiTree> tree;
	if (reader) {
		tree.emplace();
		QVERIFY(tree->connected());
	}

	ProgramHome home;
	writeManualLine(home, {"alice", "alice-secret"}, "sip:127.0.0.1:" + std::to_string(server.port()),
			"Alice");
	home.setVariable("PULSE_SERVER", "unix:" + socket);
	home.setVariable("SVILO_AUDIO_DRIVER", "coreaudio");
	home.setVariable("LANG", "en_CA.UTF-8");
	if (reader)
		home.setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
	Program program(home, {});
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("line-dot").value("main").toString(), QString("registered"),
				  startMs);
	if (reader)
		QTRY_VERIFY_WITH_TIMEOUT(tree->application("sv-ilo").has_value(), startMs);
	QVERIFY(home.runCommand(R"(core settings.set {"key":"audio.new_device","value":"use"})"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count(R"("audio.new_device":{"v":"use")") > 0, stepMs);

	/* Plugged in and made the system's default: taken into use. */
	PulseDevices headset;
	QVERIFY(headset.plug_headset(headsetCard, "USBHeadset"));
	QCOMPARE(system("pactl set-default-sink alsa_output.usb-Acme_USB-00.analog-stereo"
			" && pactl set-default-source alsa_input.usb-Acme_USB-00.analog-stereo"),
		 0);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("toast").value("text").toString(),
				  QString("USBHeadset is used for calls."), stepMs);
	SinkEar ear("testsink");
	QVERIFY(ear.ok());

	QVERIFY(home.runCommand("dial 5145550123"));
	QTRY_VERIFY_WITH_TIMEOUT(established(home), stepMs);
	QVERIFY(callCardSettled(home, stepMs));
	/* The tone is the built-in microphone's, heard only through the
	 * call: none while the headset has the call. */
	QVERIFY2(ear.tone(micHz) < heard, qPrintable(QString::number(ear.tone(micHz))));

	/* Pulled out: the tone of the microphone that remains comes back on
	 * the speaker that remains. */
	const qsizetype toasts = home.count(" probe toast ");
	const int removed = home.count("audio: removed");
	QElapsedTimer unplugged;
	unplugged.start();
	headset.unplug_all();
	QVERIFY2(ear.wait_tone(micHz, heard, std::chrono::milliseconds(stepMs)),
		 qPrintable(QString::number(ear.tone(micHz))));
	qInfo("echoed tone on the remaining speaker %lld ms after the unplug", unplugged.elapsed());
	QTRY_VERIFY_WITH_TIMEOUT(home.count("audio: removed") > removed, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(!toastsSince(home, toasts).isEmpty(), stepMs);
	/* Said as it is, and drawn: the picture of the notice reads so. */
	QCOMPARE(toastsSince(home, toasts).constFirst(), back);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("notice-shot").value("text").toString() == back, stepMs);
	/* The picture's file is written again for a later notice: read until
	 * a whole one reads so. */
	if (home.lastProbe("notice-shot").value("shown").toBool()) {
		const QStringList words{"unplugged", "previous", "device"};
		const QString drawn = readPicturesUntil(
			[&home] { return home.lastProbe("notice-shot").value("file").toString(); },
			readWholeShot, [&words](const QString &text) { return showsWords(text, words); });
		QVERIFY2(showsWords(drawn, words), qPrintable(drawn));
	}

	/* Settings' choosers name the devices in use, as drawn. */
	QVERIFY(clickUntil(
		title, [&home] { return home.lastProbe("sms").value("settingsNav"); },
		[&home] { return home.count("probe settings {") > 0; }, stepMs));
	QVERIFY(wheelSettingsTo(home, title, {600, 400}, "audioSetup", 560, 720));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("settings").value("speaker").toString(),
				  QString("TestSink (default)"), stepMs);
	QCOMPARE(home.lastProbe("settings").value("mic").toString(), QString("BuiltinMic (default)"));
	const auto shows = [](const QString &device) {
		return [device](const QString &text) {
			return text.contains(device, Qt::CaseInsensitive) &&
			       !text.contains("USBHeadset", Qt::CaseInsensitive) &&
			       !text.contains("System default", Qt::CaseInsensitive);
		};
	};
	const QString speaker = rowShows(home, "Speaker", shows("TestSink"));
	QVERIFY2(shows("TestSink")(speaker), qPrintable(speaker));
	const QString mic = rowShows(home, "Microphone", shows("BuiltinMic"));
	QVERIFY2(shows("BuiltinMic")(mic), qPrintable(mic));
	QVERIFY(ear.wait_tone(micHz, heard, std::chrono::milliseconds(stepMs)));

	/* Hung up, then the next call carries audio both ways. */
	const QString call = home.lastProbe("call-card").value("call").toString();
	QVERIFY(home.runCommand(QStringLiteral("core call.hangup {\"call\":\"%1\"}").arg(call)));
	QVERIFY2(QTest::qWaitFor([&] { return ear.tone(micHz) < heard; }, stepMs),
		 qPrintable(QString::number(ear.tone(micHz))));
	QVERIFY(home.runCommand("dial 5145550123"));
	QTRY_VERIFY_WITH_TIMEOUT(established(home), stepMs);
	QVERIFY2(ear.wait_tone(micHz, heard, std::chrono::milliseconds(stepMs)),
		 qPrintable(QString::number(ear.tone(micHz))));

	/* Nothing said that isn't so: the fall back told once (or once for
	 * each direction, when the server took the microphone away a poll
	 * before the speaker). */
	const QStringList told = toastsSince(home, toasts);
	QVERIFY2(told.size() <= 2 && told.count(back) == told.size(), qPrintable(told.join('\n')));
	QCOMPARE(program.process().state(), QProcess::Running);
}

QTEST_MAIN(TestHeadsetUnplugFlow)
#include "tst_headsetunplug_flow_itest.moc"
