// A headset on a sequenced-packet socket, with the real core and sipp
// callers: a ringing call lights the ring lamp, the hook switch answers
// it, mute mutes it in the core, flash answers a waiting call and swaps
// back, pulling the headset mid-call keeps the calls, and hanging up
// clears the lamps.
#include "bridge_line.h"
#include "corebridge.h"
#include "corebridgelink.h"
#include "descriptors.h"
#include "headsets.h"
#include "home_test.h"
#include "sipp.h"
#include "socket_headset.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int waitMs = 20000;

/* Jabra report 2: hook switch bit 0, phone mute bit 2, flash bit 3. */
const QByteArray onHook("\x02\x00", 2), offHook("\x02\x01", 2), muteDown("\x02\x05", 2),
	flashDown("\x02\x09", 2);
/* Lamps of report 2: off-hook 0, ring 1, mute 2, hold 3, ringer 4. */
constexpr char offHookLamp = 0x01, ringLamps = 0x12, muteLamp = 0x04;

} // namespace

class TestHeadsetsIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void callsDrivenFromTheHeadset();

private:
	void startWithLine();
	/* A sipp caller that answers holds and resumes and waits for BYE. */
	Sipp *caller();
	QString state(const QString &call) const
	{
		return bridge_->calls()->get(call).value("state").toString();
	}
	bool onHold(const QString &call) const
	{
		return bridge_->calls()->get(call).value("on_hold").toBool();
	}
	/* The last lamp report the headset got. */
	QByteArray lamps();
	/* One button report, then its release; each is a change. */
	bool click(const QByteArray &down, const QByteArray &up);

	QTemporaryDir files_;
	int corePort_ = 0;
	std::vector<std::unique_ptr<Sipp>> callers_;
	std::unique_ptr<CoreBridge> bridge_;
	std::unique_ptr<SocketHeadset> headset_;
	QByteArray lastLamps_;
};

void TestHeadsetsIntegration::init()
{
	HomeTest::init();
	QVERIFY(files_.isValid());
	corePort_ = free_udp_port();
	qputenv("SVILO_SIP_LISTEN", QByteArray("127.0.0.1:") + QByteArray::number(corePort_));
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	qputenv("SVILO_AUDIO_DRIVER", "aufile");
	qputenv("SVILO_AUDIO_SOURCE", SVILO_RINGTONE_WAV);
	qputenv("SVILO_AUDIO_PLAYER", files_.filePath("speaker.wav").toUtf8());
	qputenv("SVILO_HIDRAW_DIR", files_.filePath("hidraw").toUtf8());
}

void TestHeadsetsIntegration::cleanup()
{
	bridge_.reset();
	callers_.clear();
	headset_.reset();
	for (const char *name : {"SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE", "SVILO_AUDIO_DRIVER",
				 "SVILO_AUDIO_SOURCE", "SVILO_AUDIO_PLAYER", "SVILO_HIDRAW_DIR"})
		qunsetenv(name);
	HomeTest::cleanup();
}

void TestHeadsetsIntegration::startWithLine()
{
	/* A line that does not register: calls come straight from sipp. */
	bridge_ = bridgeWithLine({{"id", "l1"}, {"uri", "sip:alice@127.0.0.1"}, {"register", false}},
				 waitMs);
	QVERIFY(bridge_);
}

Sipp *TestHeadsetsIntegration::caller()
{
	callers_.push_back(std::make_unique<Sipp>(
		"call_uac_hangup.xml", free_udp_port(),
		std::vector<std::string>{"-m", "1", "-l", "1", "-mp", std::to_string(free_udp_port()),
					 "-key", "bye_ms", "0", "-key", "on_hold", "0"},
		"127.0.0.1:" + std::to_string(corePort_)));
	return callers_.back().get();
}

QByteArray TestHeadsetsIntegration::lamps()
{
	const QList<QByteArray> got = headset_->lamps();
	if (!got.isEmpty())
		lastLamps_ = got.last();
	return lastLamps_;
}

bool TestHeadsetsIntegration::click(const QByteArray &down, const QByteArray &up)
{
	return headset_->send(down) && headset_->send(up);
}

void TestHeadsetsIntegration::callsDrivenFromTheHeadset()
{
	startWithLine();
	headset_ = std::make_unique<SocketHeadset>(
		files_.filePath("hidraw"), "hidraw0", descriptors::jabra(),
		"HID_ID=0003:00000B0E:0000030C\nHID_NAME=Jabra Evolve2 65\n");
	CoreBridgeLink link(*bridge_);
	Headsets headsets(link, bridge_->link());
	headsets.start();
	QVERIFY(headset_->accept());
	QCOMPARE(headsets.state(), QString("ready"));
	QCOMPARE(lamps(), QByteArray("\x02\x00", 2));

	/* A call rings: the ring lamp and the ringer. */
	Sipp *first = caller();
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->calls()->count(), 1, waitMs);
	const QString c1 = bridge_->calls()->item(0).value("call").toString();
	QTRY_COMPARE_WITH_TIMEOUT(state(c1), QString("incoming"), waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(lamps(), QByteArray("\x02").append(ringLamps), waitMs);

	/* Off the hook: answered. */
	QVERIFY(headset_->send(offHook));
	QTRY_COMPARE_WITH_TIMEOUT(state(c1), QString("established"), waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(lamps(), QByteArray("\x02").append(offHookLamp), waitMs);

	/* Mute: the core mutes the call. */
	QVERIFY(click(muteDown, offHook));
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->calls()->get(c1).value("muted").toBool(), waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(lamps(), QByteArray("\x02").append(offHookLamp | muteLamp),
				  waitMs);

	/* A second call waits; flash answers it and holds the first, flash
	 * again swaps back to the first. */
	Sipp *second = caller();
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->calls()->count(), 2, waitMs);
	QString c2;
	for (int row = 0; row < 2; ++row)
		if (bridge_->calls()->item(row).value("call").toString() != c1)
			c2 = bridge_->calls()->item(row).value("call").toString();
	QTRY_COMPARE_WITH_TIMEOUT(state(c2), QString("incoming"), waitMs);
	QVERIFY(click(flashDown, offHook));
	QTRY_COMPARE_WITH_TIMEOUT(state(c2), QString("established"), waitMs);
	QTRY_VERIFY_WITH_TIMEOUT(onHold(c1), waitMs);
	QVERIFY(click(flashDown, offHook));
	QTRY_VERIFY_WITH_TIMEOUT(!onHold(c1) && onHold(c2), waitMs);

	/* Pulled out mid-call: the calls stay; back in, it opens again. */
	headset_->hangUp();
	QTRY_COMPARE_WITH_TIMEOUT(headsets.state(), QString("none"), waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(headsets.state(), QString("ready"), waitMs);
	QVERIFY(headset_->accept());
	QCOMPARE(state(c1), QString("established"));
	QCOMPARE(state(c2), QString("established"));

	/* On the hook (after the reopened headset's first report): the
	 * active call ends; once more: the held one. No lamp stays lit. */
	QVERIFY(click(offHook, onHook));
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->calls()->get(c1).isEmpty() || state(c1) == "ended", waitMs);
	QCOMPARE(state(c2), QString("established"));
	QVERIFY(click(offHook, onHook));
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->calls()->get(c2).isEmpty() || state(c2) == "ended", waitMs);
	QTRY_COMPARE_WITH_TIMEOUT(lamps(), QByteArray("\x02\x00", 2), waitMs);
	QCOMPARE(first->wait(std::chrono::milliseconds(waitMs)), 0);
	QCOMPARE(second->wait(std::chrono::milliseconds(waitMs)), 0);
}

QTEST_GUILESS_MAIN(TestHeadsetsIntegration)
#include "tst_headsets_itest.moc"
