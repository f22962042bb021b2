// The bridge's line features with the real core: two calls to sipp peers,
// muted and unmuted with the system microphone, merged into a conference
// on this computer and split again; a park key, do-not-disturb and a
// refused forwarding through the core; and a headset plugged into the test
// mixer, offered, used and pulled out.
#include "bridge_line.h"
#include "corebridge.h"
#include "home_test.h"
#include "sipp.h"

#include <QDataStream>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int waitMs = 20000;

/* A mono 16-bit WAV file of silence. */
bool writeSilence(const QString &path, int seconds)
{
	const quint32 rate = 8000, bytes = rate * 2 * quint32(seconds);
	QFile f(path);
	if (!f.open(QIODevice::WriteOnly))
		return false;
	QDataStream out(&f);
	out.setByteOrder(QDataStream::LittleEndian);
	out.writeRawData("RIFF", 4);
	out << quint32(36 + bytes);
	out.writeRawData("WAVEfmt ", 8);
	out << quint32(16) << quint16(1) << quint16(1) << rate << rate * 2 << quint16(2)
	    << quint16(16);
	out.writeRawData("data", 4);
	out << bytes;
	f.write(QByteArray(int(bytes), '\0'));
	return f.error() == QFileDevice::NoError;
}

/* The test mixer's lists: the built-in card, and a USB headset when
 * plugged; the first source and sink are the system's defaults. */
bool writeMixer(const QString &path, bool headset, bool micMuted)
{
	const auto dev = [](const char *name, const char *bus, const char *form,
			    const char *description) {
		return QJsonObject{{"name", name}, {"bus", bus}, {"form_factor", form},
				   {"description", description}};
	};
	QJsonObject mic = dev("builtin-mic", "pci", "internal", "Built-in Microphone");
	mic.insert("muted", micMuted);
	QJsonArray sources{mic}, sinks{dev("builtin-spk", "pci", "internal", "Built-in Speakers")};
	if (headset) {
		QJsonObject in = dev("alsa_input.usb-Foo_Headset-00.mono", "usb", "headset", "Foo Headset");
		in.insert("muted", false);
		sources.append(in);
		sinks.append(dev("alsa_output.usb-Foo_Headset-00.stereo", "usb", "headset", "Foo Headset"));
	}
	const QJsonObject lists{{"driver", "coreaudio"}, {"default_source", "builtin-mic"},
				{"default_sink", "builtin-spk"}, {"sources", sources}, {"sinks", sinks}};
	QFile f(path + ".tmp");
	if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(lists).toJson()) < 0)
		return false;
	f.close();
	QFile::remove(path);
	return QFile::rename(path + ".tmp", path);
}

QString selectedName(const CoreBridge &bridge, const char *kind)
{
	return bridge.audioDevices().value("selected").toMap().value(kind).toMap().value("name").toString();
}

} // namespace

class TestCallFeaturesIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void twoCallsMergedThenSplit();
	void parkKeyDndAndForwarding();
	void headsetOfferedUsedAndPulledOut();

private:
	/* A sipp callee that answers and sends the audio back. */
	Sipp *callee();
	QString dialled(const QString &to);

	void startWithLine(bool fileAudio);

	QTemporaryDir files_;
	std::vector<std::unique_ptr<Sipp>> peers_;
	std::unique_ptr<CoreBridge> bridge_;
};

void TestCallFeaturesIntegration::init()
{
	HomeTest::init();
	QVERIFY(files_.isValid());
	QVERIFY(writeMixer(files_.filePath("mixer.json"), false, true));
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	qputenv("SVILO_FAKE_MIXER", files_.filePath("mixer.json").toUtf8());
}

void TestCallFeaturesIntegration::startWithLine(bool fileAudio)
{
	if (fileAudio) {
		QVERIFY(writeSilence(files_.filePath("mic.wav"), 30));
		qputenv("SVILO_AUDIO_DRIVER", "aufile");
		qputenv("SVILO_AUDIO_SOURCE", files_.filePath("mic.wav").toUtf8());
		qputenv("SVILO_AUDIO_PLAYER", files_.filePath("speaker.wav").toUtf8());
	}
	/* A line that does not register: calls go straight to the peers. */
	bridge_ = bridgeWithLine({{"id", "l1"}, {"uri", "sip:alice@127.0.0.1"}, {"register", false}},
				 waitMs);
	QVERIFY(bridge_);
}

void TestCallFeaturesIntegration::cleanup()
{
	bridge_.reset();
	peers_.clear();
	for (const char *name : {"SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE", "SVILO_AUDIO_DRIVER",
				 "SVILO_AUDIO_SOURCE", "SVILO_AUDIO_PLAYER", "SVILO_FAKE_MIXER"})
		qunsetenv(name);
	HomeTest::cleanup();
}

Sipp *TestCallFeaturesIntegration::callee()
{
	peers_.push_back(std::make_unique<Sipp>(
		"call_uas.xml", free_udp_port(),
		std::vector<std::string>{"-mp", std::to_string(free_udp_port()), "-rtp_echo",
					 "-key", "ring_ms", "0", "-key", "reinv_ms", "0"}));
	return peers_.back().get();
}

QString TestCallFeaturesIntegration::dialled(const QString &to)
{
	const int before = bridge_->calls()->count();
	bridge_->dialWith(to, "l1", QString());
	if (!QTest::qWaitFor([&] { return bridge_->calls()->count() > before; }, waitMs))
		return {};
	return bridge_->calls()->item(bridge_->calls()->count() - 1).value("call").toString();
}

void TestCallFeaturesIntegration::twoCallsMergedThenSplit()
{
	startWithLine(true);
	QStringList ids;
	for (int i = 0; i < 2; ++i) {
		Sipp *peer = callee();
		const QString id = dialled(QString("sip:bob@127.0.0.1:%1").arg(peer->port()));
		QVERIFY2(!id.isEmpty(), peer->output().c_str());
		QTRY_COMPARE_WITH_TIMEOUT(bridge_->calls()->get(id).value("state").toString(),
					  QString("established"), waitMs);
		ids << id;
	}
	/* The second call put the first on hold. */
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->calls()->get(ids.at(0)).value("on_hold").toBool(), waitMs);

	/* Muted in the system and on the second call; one "Unmute" lifts the
	 * system mute first, then the call's. */
	bridge_->setMute(ids.at(1), true);
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->calls()->get(ids.at(1)).value("muted").toBool(), waitMs);
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->mic().value("muted").toBool(), waitMs);
	bridge_->unmuteMic();
	bridge_->setMute(ids.at(1), false);
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->mic().value("muted").toBool(), waitMs);
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->calls()->get(ids.at(1)).value("muted").toBool(), waitMs);

	QSignalSpy changed(bridge_.get(), &CoreBridge::confChanged);
	bridge_->mergeCalls();
	QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), waitMs);
	QCOMPARE(bridge_->confMode(), QString("local"));
	QVERIFY(bridge_->confParticipants().isEmpty());
	for (const QString &id : ids)
		QTRY_VERIFY_WITH_TIMEOUT(bridge_->calls()->get(id).value("conference").toBool(), waitMs);

	bridge_->splitCall(ids.at(1));
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->calls()->get(ids.at(1)).value("conference").toBool(), waitMs);

	bridge_->endConference();
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->calls()->get(ids.at(0)).value("conference").toBool(), waitMs);
	for (const QString &id : ids)
		bridge_->hangup(id);
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->calls()->count(), 0, waitMs);
}

void TestCallFeaturesIntegration::parkKeyDndAndForwarding()
{
	startWithLine(false);
	/* The keys are made again from the lines when asked: a line that
	 * does not register has no line key, but its park key is there. */
	bridge_->command("keys.get");
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->keys().isEmpty(), waitMs);
	const QVariantMap park = bridge_->keys().constFirst().toMap();
	QCOMPARE(park.value("mode").toString(), QString("park"));
	QCOMPARE(park.value("account").toString(), QString("l1"));
	QVERIFY(!bridge_->keysPlaced());
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->pressKey(park.value("slot").toInt());
	QTRY_COMPARE_WITH_TIMEOUT(notice.count(), 1, waitMs);
	QCOMPARE(notice.at(0).at(0).toString(), QString("No call is parked there."));

	QVERIFY(!bridge_->dnd());
	bridge_->setDnd(true);
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->dnd(), waitMs);
	QCOMPARE(bridge_->dndMode(), QString("on"));
	bridge_->setDnd(false);
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->dnd(), waitMs);
	QCOMPARE(bridge_->dndMode(), QString("off"));

	/* Forwarding needs a line of the service: the refusal comes back
	 * as the outcome, and no state changes. */
	QSignalSpy result(bridge_.get(), &CoreBridge::forwardResult);
	bridge_->setForward("l1", "external", "5145550100", false);
	QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, waitMs);
	QCOMPARE(result.at(0).at(0).toBool(), false);
	QCOMPARE(result.at(0).at(1).toString(), QString("no_account"));
	QVERIFY(bridge_->forwards().isEmpty());
}

void TestCallFeaturesIntegration::headsetOfferedUsedAndPulledOut()
{
	startWithLine(false);
	/* The system microphone starts muted: lifted through the core. */
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->mic().value("muted").toBool(), waitMs);
	QCOMPARE(bridge_->mic().value("name").toString(), QString("builtin-mic"));
	bridge_->unmuteMic();
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->mic().value("muted").toBool(), waitMs);

	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->audioDevices().value("sources").toList().isEmpty(), waitMs);
	QSignalSpy offered(bridge_.get(), &CoreBridge::audioDeviceOffered);
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	QVERIFY(writeMixer(files_.filePath("mixer.json"), true, false));
	QTRY_COMPARE_WITH_TIMEOUT(offered.count(), 1, waitMs);
	const QVariantMap dev = offered.at(0).at(0).toMap();
	QCOMPARE(dev.value("input").toString(), QString("alsa_input.usb-Foo_Headset-00.mono"));

	bridge_->useAudioDevice(dev, true);
	QTRY_COMPARE_WITH_TIMEOUT(selectedName(*bridge_, "source"),
				  QString("alsa_input.usb-Foo_Headset-00.mono"), waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(selectedName(*bridge_, "player"),
				  QString("alsa_output.usb-Foo_Headset-00.stereo"), waitMs);
	QVERIFY(notice.contains({QString("Foo Headset is used for calls.")}));
	QCOMPARE(bridge_->pref("audio/source").toMap().value("name").toString(),
		 QString("alsa_input.usb-Foo_Headset-00.mono"));

	/* Pulled out: back to what was in use before (the system default). */
	QVERIFY(writeMixer(files_.filePath("mixer.json"), false, false));
	QTRY_VERIFY_WITH_TIMEOUT(notice.contains({QString("Foo Headset unplugged: back to the previous device.")}),
				 waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(selectedName(*bridge_, "player"), QString("builtin-spk"), waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(selectedName(*bridge_, "source"), QString("builtin-mic"), waitMs);
	QCOMPARE(offered.count(), 2);

	/* Decided "use": plugged in again, it is used without a question. */
	QVERIFY(writeMixer(files_.filePath("mixer.json"), true, false));
	QTRY_COMPARE_WITH_TIMEOUT(selectedName(*bridge_, "source"),
				  QString("alsa_input.usb-Foo_Headset-00.mono"), waitMs);
	QCOMPARE(offered.count(), 2);
}

QTEST_GUILESS_MAIN(TestCallFeaturesIntegration)
#include "tst_callfeatures_itest.moc"
