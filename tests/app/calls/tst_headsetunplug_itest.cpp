// A USB headset taken into use by the bridge ("audio.new_device" "use")
// and pulled out during an echo call, with the real core on a PulseAudio
// server of the test's own that made the headset its default, as desktops
// do: the bridge falls back to the devices that remain, never to the one
// that went; the call's audio goes on through them both ways (the
// remaining microphone's tone comes back on the remaining speaker), the
// next call carries audio, the choice shown and remembered is the one in
// use, and no notice says what isn't so.
#include "../../core/src/devices/pulse_devices.h"
#include "bridge_line.h"
#include "corebridge.h"
#include "home_test.h"
#include "sipp.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int waitMs = 30000;
constexpr unsigned micHz = 700;
/* The echoed tone, well above what a silent speaker carries. */
constexpr double heard = 150;
const QString headsetSink = "alsa_output.usb-Acme_USB-00.analog-stereo";

QString selectedName(const CoreBridge &bridge, const char *kind)
{
	return bridge.audioDevices().value("selected").toMap().value(kind).toMap().value("name").toString();
}

/* The entry of the players' list named so, empty when none. */
QVariantMap player(const CoreBridge &bridge, const QString &name)
{
	for (const QVariant &d : bridge.audioDevices().value("players").toList())
		if (d.toMap().value("name").toString() == name)
			return d.toMap();
	return {};
}

} // namespace

class TestHeadsetUnplugIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void theCallGoesOnThroughTheDevicesThatRemain();

private:
	Sipp *callee();
	QString dialled();
	/* Asks for the lists until they give the headset as the system's
	 * default (the server made it so). */
	bool headsetIsTheDefault();
	/* Waits until the ear hears the tone (or no longer does). */
	bool tone(bool on);

	std::unique_ptr<PulseServer> pulse_;
	std::unique_ptr<ToneMic> builtin_;
	std::unique_ptr<PulseDevices> headset_;
	std::unique_ptr<SinkEar> ear_;
	std::vector<std::unique_ptr<Sipp>> peers_;
	std::unique_ptr<CoreBridge> bridge_;
};

void TestHeadsetUnplugIntegration::init()
{
	HomeTest::init();
	pulse_ = std::make_unique<PulseServer>();
	QVERIFY(pulse_->ok());
	builtin_ = std::make_unique<ToneMic>("builtin_mic", "BuiltinMic", micHz);
	headset_ = std::make_unique<PulseDevices>();
	QVERIFY(builtin_->ok());
	QCOMPARE(system("pactl set-default-source builtin_mic"), 0);
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	qputenv("SVILO_AUDIO_DRIVER", "coreaudio");
	qputenv("SVILO_AUDIO_SOURCE", "");
	qputenv("SVILO_AUDIO_PLAYER", "");
	bridge_ = bridgeWithLine({{"id", "l1"}, {"uri", "sip:alice@127.0.0.1"}, {"register", false}},
				 waitMs);
	QVERIFY(bridge_);
}

void TestHeadsetUnplugIntegration::cleanup()
{
	bridge_.reset();
	peers_.clear();
	ear_.reset();
	headset_.reset();
	builtin_.reset();
	pulse_.reset();
	for (const char *name : {"SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE", "SVILO_AUDIO_DRIVER",
				 "SVILO_AUDIO_SOURCE", "SVILO_AUDIO_PLAYER"})
		qunsetenv(name);
	HomeTest::cleanup();
}

Sipp *TestHeadsetUnplugIntegration::callee()
{
	peers_.push_back(std::make_unique<Sipp>(
		"call_uas.xml", free_udp_port(),
		std::vector<std::string>{"-mp", std::to_string(free_udp_port()), "-rtp_echo",
					 "-key", "ring_ms", "0", "-key", "reinv_ms", "0"}));
	return peers_.back().get();
}

QString TestHeadsetUnplugIntegration::dialled()
{
	Sipp *peer = callee();
	const int before = bridge_->calls()->count();
	bridge_->dialWith(QString("sip:bob@127.0.0.1:%1").arg(peer->port()), "l1", QString());
	if (!QTest::qWaitFor([&] { return bridge_->calls()->count() > before; }, waitMs))
		return {};
	const QString id =
		bridge_->calls()->item(bridge_->calls()->count() - 1).value("call").toString();
	if (!QTest::qWaitFor([&] {
		    return bridge_->calls()->get(id).value("state").toString() == "established";
	    }, waitMs))
		return {};
	return id;
}

bool TestHeadsetUnplugIntegration::headsetIsTheDefault()
{
	QDeadlineTimer deadline(waitMs);
	while (!deadline.hasExpired()) {
		QSignalSpy changed(bridge_.get(), &CoreBridge::audioDevicesChanged);
		bridge_->refreshAudioDevices();
		if (!changed.wait(waitMs))
			return false;
		if (player(*bridge_, "USBHeadset").value("default").toBool())
			return true;
	}
	return false;
}

bool TestHeadsetUnplugIntegration::tone(bool on)
{
	return QTest::qWaitFor([&] { return (ear_->tone(micHz) >= heard) == on; }, waitMs);
}

void TestHeadsetUnplugIntegration::theCallGoesOnThroughTheDevicesThatRemain()
{
	bridge_->setSetting("audio.new_device", "use");
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->setting("audio.new_device").toString(), QString("use"),
				  waitMs);
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);

	/* Plugged in and made the system's default: taken into use. */
	QVERIFY(headset_->plug_headset("usb-Acme_USB-00", "USBHeadset"));
	QCOMPARE(system(("pactl set-default-sink " + headsetSink +
			 " && pactl set-default-source alsa_input.usb-Acme_USB-00.analog-stereo")
				.toUtf8()
				.constData()),
		 0);
	QTRY_COMPARE_WITH_TIMEOUT(selectedName(*bridge_, "player"), QString("USBHeadset"), waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(selectedName(*bridge_, "source"), QString("USBHeadset"), waitMs);
	QVERIFY(notice.contains({QString("USBHeadset is used for calls.")}));
	QVERIFY(headsetIsTheDefault());
	ear_ = std::make_unique<SinkEar>("testsink");
	QVERIFY(ear_->ok());

	const QString id = dialled();
	QVERIFY(!id.isEmpty());
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->callStats(id).size() >= 2, waitMs);
	/* The tone is the remaining microphone's, heard only through the
	 * call: none while the headset has the call. */
	QVERIFY(ear_->tone(micHz) < heard);

	/* Pulled out: the tone of the microphone that remains comes back
	 * on the speaker that remains. */
	notice.clear();
	QElapsedTimer unplugged;
	unplugged.start();
	headset_.reset();
	QVERIFY2(tone(true), qPrintable(QString::number(ear_->tone(micHz))));
	qInfo("echoed tone on the remaining speaker %lld ms after the unplug", unplugged.elapsed());
	QTRY_COMPARE_WITH_TIMEOUT(selectedName(*bridge_, "player"), QString("TestSink"), waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(selectedName(*bridge_, "source"), QString("BuiltinMic"), waitMs);
	QTRY_VERIFY_WITH_TIMEOUT(!notice.isEmpty(), waitMs);
	qInfo("fallen back %lld ms after the unplug", unplugged.elapsed());
	/* Once, or once for each direction when the server took the
	 * microphone away a poll before the speaker. */
	const auto onlyBack = [&notice] {
		for (const QList<QVariant> &n : notice)
			if (n.at(0).toString() != "USBHeadset unplugged: back to the previous device.")
				return false;
		return notice.size() <= 2;
	};
	QVERIFY2(onlyBack(), qPrintable(notice.at(notice.size() - 1).at(0).toString()));
	QCOMPARE(bridge_->pref("audio/player").toMap().value("name").toString(), QString("TestSink"));
	QCOMPARE(bridge_->pref("audio/source").toMap().value("name").toString(),
		 QString("BuiltinMic"));
	/* The choice shown is a listed device: the one the core uses. */
	QVERIFY(!player(*bridge_, "TestSink").isEmpty());
	QVERIFY(tone(true));

	/* The next call carries audio both ways. */
	bridge_->hangup(id);
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->calls()->count(), 0, waitMs);
	QVERIFY(tone(false));
	const QString next = dialled();
	QVERIFY(!next.isEmpty());
	QVERIFY2(tone(true), qPrintable(QString::number(ear_->tone(micHz))));
	QVERIFY(onlyBack());
	bridge_->hangup(next);
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->calls()->count(), 0, waitMs);
}

QTEST_GUILESS_MAIN(TestHeadsetUnplugIntegration)
#include "tst_headsetunplug_itest.moc"
