// The audio assistant against the real core on a PulseAudio server of the
// test's own, with two null sinks beside the server's own and two sources
// (a sine tone and silence): the ring plays on each output in turn, read
// back from that sink's monitor; the microphone levels follow the tone in
// one source only; the voice test records the tone and plays it back on
// the chosen output. And a headset plugged in and answered "always" is
// taken into use without asking after a restart.
#include "../../core/src/devices/pulse_devices.h"

#include "audiosetup.h"
#include "corebridge.h"
#include "home_test.h"

#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Runs the assistant with a live core and judges the sound by what comes out of the sinks. The
// sound server and its devices last for the whole run, while startBridge() makes a new bridge for
// each test and once more within the restart test. The assistant is taken from the QML context
// under the name the screens use. The core works in its own time, so the tests wait for states and
// signals, each wait bounded by this limit.
constexpr int waitMs = 20000;

/* True once a loud sample comes out of the sink's monitor, read with
 * parec; false when none comes within the wait. */
bool soundOn(const QString &sink)
{
	QProcess rec;
	rec.start("parec", {"--device=" + sink + ".monitor", "--raw", "--format=s16le",
			    "--rate=16000", "--channels=1", "--latency-msec=20"});
	if (!rec.waitForStarted())
		return false;
	bool loud = false;
	// Output arrives in pieces of any length and may end in the middle of a sample. The odd byte
	// is kept here for the next round.
	QByteArray carry;
	const bool heard = QTest::qWaitFor(
		[&] {
			rec.waitForReadyRead(50);
			carry += rec.readAllStandardOutput();
			for (qsizetype i = 0; i + 1 < carry.size(); i += 2) {
				// Low byte first: E9 03 gives 0x03E9 = 1001, which is just loud enough. Without
				// quint8 a low byte above 7F would be sign-extended and spoil the high one.
				const auto sample = qint16(quint8(carry[i]) | (quint8(carry[i + 1]) << 8));
				if (std::abs(int(sample)) > 1000)
					loud = true;
			}
			// Keeps one byte or none: of 5 bytes the samples at 0 and 2 are used up and byte 4
			// stays.
			carry = carry.right(carry.size() % 2);
			return loud;
		},
		waitMs);
	// The recording has no end of its own. Waiting after the kill keeps the QProcess from being
	// destroyed while it still runs.
	rec.kill();
	rec.waitForFinished();
	return heard;
}

int indexOf(const QVariantList &list, const QString &uid)
{
	for (int i = 0; i < list.size(); i++)
		if (list.at(i).toMap().value("uid").toString() == uid)
			return i;
	return -1;
}

QString uidAt(const QVariantList &list, int index)
{
	// value() gives an empty entry for an index out of range, so the result is then an empty
	// string.
	return list.value(index).toMap().value("uid").toString();
}

} // namespace

class TestAudioSetupIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void initTestCase();
	void init();
	void cleanup();
	void theRingPlaysOnEachOutputInTurn();
	void levelsFollowTheToneInOneSource();
	void theVoiceTestRecordsAndPlaysBack();
	void anAlwaysAnswerOutlivesARestart();

private:
	void startBridge();
	AudioAssistant &setup() { return *setup_; }

	std::unique_ptr<PulseServer> pulse_;
	std::unique_ptr<PulseDevices> devices_;
	std::unique_ptr<CoreBridge> bridge_;
	std::unique_ptr<QQmlEngine> engine_;
	// Not owned here. It is valid as long as the bridge lives, and cleared when that goes.
	AudioAssistant *setup_ = nullptr;
};

void TestAudioSetupIntegration::initTestCase()
{
	// The server must be up before devices can be loaded into it.
	pulse_ = std::make_unique<PulseServer>();
	QVERIFY(pulse_->ok());
	devices_ = std::make_unique<PulseDevices>();
	for (const char *sink : {"out_a", "out_b"})
		QVERIFY(devices_->load(std::string("module-null-sink rate=48000 sink_name=") + sink +
				       " sink_properties=device.description=Speaker_" + sink));
	QVERIFY(devices_->load("module-sine-source source_name=mic_tone frequency=440 rate=48000"));
	QVERIFY(devices_->load("module-null-source source_name=mic_quiet rate=48000"));
}

void TestAudioSetupIntegration::init()
{
	HomeTest::init();
	startBridge();
}

void TestAudioSetupIntegration::cleanup()
{
	// Still null if startBridge() failed before it found the assistant.
	if (setup_)
		setup_->close();
	engine_.reset();
	bridge_.reset();
	setup_ = nullptr;
	HomeTest::cleanup();
}

void TestAudioSetupIntegration::startBridge()
{
	// The engine's context refers to objects of the bridge, so it goes first. The old bridge must
	// also be gone before a new one starts, as the restart test calls this with one running.
	engine_.reset();
	bridge_.reset();
	bridge_ = std::make_unique<CoreBridge>();
	bridge_->setLanguageMode(QStringLiteral("en"));
	QVERIFY(bridge_->start());
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->ready(), waitMs);
	engine_ = std::make_unique<QQmlEngine>();
	bridge_->exposeAreas(*engine_->rootContext());
	// Both a missing property and one of another type give null here, which the check below
	// catches.
	setup_ = qobject_cast<AudioAssistant *>(
		engine_->rootContext()->contextProperty("AudioSetup").value<QObject *>());
	QVERIFY(setup_);
}

void TestAudioSetupIntegration::theRingPlaysOnEachOutputInTurn()
{
	setup().start();
	// Two sinks loaded by the test and the server's own make three.
	QTRY_VERIFY_WITH_TIMEOUT(setup().outputs().size() >= 3, waitMs);
	const QVariantList outputs = setup().outputs();
	QVERIFY(indexOf(outputs, "out_a") >= 0);
	QVERIFY(indexOf(outputs, "out_b") >= 0);

	setup().startRing();
	QStringList rung;
	// One round per output. Each "no" moves the ring on to the next, and the one in the last round
	// must end it.
	for (int i = 0; i < outputs.size(); i++) {
		QCOMPARE(setup().ringState(), QString("ringing"));
		const QString sink = uidAt(outputs, setup().outputIndex());
		QVERIFY2(soundOn(sink), qPrintable(sink));
		rung << sink;
		setup().answerRing(false);
	}
	QVERIFY(setup().noOutputHeard());
	QCOMPARE(setup().ringState(), QString("idle"));
	// The walk starts at whichever output is current, so its order is not fixed. Equal sorted
	// lists show that each output rang exactly once.
	rung.sort();
	QStringList all;
	for (const QVariant &o : outputs)
		all << o.toMap().value("uid").toString();
	all.sort();
	QCOMPARE(rung, all);
}

void TestAudioSetupIntegration::levelsFollowTheToneInOneSource()
{
	setup().start();
	QTRY_VERIFY_WITH_TIMEOUT(!setup().inputs().isEmpty(), waitMs);
	setup().next();
	QCOMPARE(setup().step(), 2);
	const int tone = indexOf(setup().inputs(), "mic_tone");
	const int quiet = indexOf(setup().inputs(), "mic_quiet");
	QVERIFY(tone >= 0 && quiet >= 0);
	// Reads the list afresh on each call, because the levels change while the test waits.
	const auto input = [&](int i) { return setup().inputs().value(i).toMap(); };
	QTRY_VERIFY_WITH_TIMEOUT(input(tone).value("level").toDouble() > 0.5, waitMs);
	// Waits for the flag first, since a level of 0 might also mean that no report has come yet.
	QTRY_VERIFY_WITH_TIMEOUT(input(quiet).value("silent").toBool(), waitMs);
	QCOMPARE(input(quiet).value("level").toDouble(), 0.0);
	QVERIFY(input(tone).value("error").toString().isEmpty());
	QVERIFY(!input(tone).value("silent").toBool());
}

void TestAudioSetupIntegration::theVoiceTestRecordsAndPlaysBack()
{
	setup().start();
	QTRY_VERIFY_WITH_TIMEOUT(!setup().outputs().isEmpty(), waitMs);
	setup().chooseOutput(indexOf(setup().outputs(), "out_b"));
	setup().answerRing(true);
	QCOMPARE(setup().step(), 2);
	QTRY_VERIFY_WITH_TIMEOUT(indexOf(setup().inputs(), "mic_tone") >= 0, waitMs);
	setup().chooseInput(indexOf(setup().inputs(), "mic_tone"));
	// Set up before the step starts, so that the first playback cannot be missed.
	QSignalSpy played(&setup(), &AudioAssistant::playbackStarted);
	setup().next();
	QCOMPARE(setup().step(), 3);
	QTRY_VERIFY_WITH_TIMEOUT(!setup().liveLevels().isEmpty(), waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(setup().voicePhase(), QString("playing"), waitMs);
	// Has to come right after the phase is reached, while the recording is still being played.
	QVERIFY(soundOn("out_b"));
	QCOMPARE(setup().peaks().size(), 120);
	double loudest = 0;
	for (const QVariant &p : setup().peaks())
		loudest = std::max(loudest, p.toDouble());
	QVERIFY(loudest > 0.1);
	QVERIFY(setup().durationMs() >= 1000);
	QCOMPARE(played.count(), 1);
	QCOMPARE(played.at(0).at(0).toInt(), setup().durationMs());
	QTRY_COMPARE_WITH_TIMEOUT(setup().voicePhase(), QString("done"), waitMs);

	/* Played again on request, then the summary. */
	setup().replay();
	QTRY_COMPARE_WITH_TIMEOUT(played.count(), 2, waitMs);
	setup().next();
	QCOMPARE(setup().step(), 4);
	QCOMPARE(setup().outputName(), QString("Speaker_out_b"));
	QCOMPARE(setup().inputName().isEmpty(), false);
}

void TestAudioSetupIntegration::anAlwaysAnswerOutlivesARestart()
{
	PulseDevices headset;
	// The spy must be in place before the headset is plugged in, or the offer could go by unseen.
	QSignalSpy offers(bridge_.get(), &CoreBridge::audioDeviceOffered);
	QVERIFY(headset.plug_headset("usb-Jabra_Evolve_65", "Jabra_Evolve_65"));
	QTRY_VERIFY_WITH_TIMEOUT(!offers.isEmpty() && !offers.last().at(0).toMap().isEmpty(), waitMs);
	const QVariantMap dev = offers.last().at(0).toMap();
	QSignalSpy notices(bridge_.get(), &CoreBridge::notice);
	bridge_->useAudioDevice(dev, true);
	QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), waitMs);
	QCOMPARE(notices.last().at(0).toString(), QString("Jabra_Evolve_65 is used for calls."));
	// Unplugged before the restart, so that plugging it in again is a new arrival for the new
	// core.
	headset.unplug_all();

	startBridge();
	// startBridge() replaced the bridge, so the spies above watch an object that is gone and new
	// ones are needed.
	QSignalSpy offersAfter(bridge_.get(), &CoreBridge::audioDeviceOffered);
	QSignalSpy noticesAfter(bridge_.get(), &CoreBridge::notice);
	QVERIFY(headset.plug_headset("usb-Jabra_Evolve_65", "Jabra_Evolve_65"));
	QTRY_VERIFY_WITH_TIMEOUT(noticesAfter.count() > 0, waitMs);
	QCOMPARE(noticesAfter.last().at(0).toString(), QString("Jabra_Evolve_65 is used for calls."));
	// The signal may also come with an empty map, which offers nothing. None of them may carry a
	// device, since that would be asking again.
	for (const QList<QVariant> &offer : offersAfter)
		QVERIFY(offer.at(0).toMap().isEmpty());
}

QTEST_MAIN(TestAudioSetupIntegration)
#include "tst_audiosetup_itest.moc"
