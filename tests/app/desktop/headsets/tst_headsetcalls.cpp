// The headset buttons acting on calls and the lamps following the calls,
// with headsets of the makers' shapes on sequenced-packet sockets.
#include "calls_spec.h"
#include "descriptors.h"
#include "headset_rig.h"

#include <QtTest>

namespace {

// Takes ints so that report values need no casts; each one is cut to a single byte.
QByteArray bytes(std::initializer_list<int> list)
{
	QByteArray out;
	for (int b : list)
		out.append(char(b));
	return out;
}

} // namespace

// The tests plug a socket headset into a fresh rig, start it, and then compare what the link
// recorded and which lamp packets arrived. Reading hs.lamps() empties the queue, so a bare call to
// it discards the packets so far and the next one shows only what came later.
class TestHeadsetCalls : public QObject
{
	Q_OBJECT

private slots:
	void buttonsActOnCalls_data();
	void buttonsActOnCalls();
	void firstReportOfZeroDoesNothing();
	void lampsFollowCalls_data();
	void lampsFollowCalls();
	void unchangedLampsAreNotSentTwice();
	void unmatchedButtonRefreshesLampsLater_data();
	void unmatchedButtonRefreshesLampsLater();
	void buttonsSwitchedOff();
	void lampsGoOffAtShutdown();
};

// Each row gives the calls that exist, the reports sent in order, and the exact list of actions
// expected. An empty line column means that no log line is checked.
void TestHeadsetCalls::buttonsActOnCalls_data()
{
	QTest::addColumn<QByteArray>("descriptor");
	QTest::addColumn<QString>("calls");
	QTest::addColumn<QByteArray>("prime"); /* sent while no call exists */
	QTest::addColumn<QList<QByteArray>>("reports");
	QTest::addColumn<QStringList>("actions");
	QTest::addColumn<QString>("line");
	using L = QList<QByteArray>;
	const QByteArray yealink = descriptors::yealink(), epos = descriptors::epos();
	// An absolute hook switch acts on a change, so rows that test going on-hook first send hookUp;
	// the later 0 is then a change from 1. Rows with none start from an unpressed headset.
	const QByteArray none, hookUp = bytes({1});
	/* Yealink bits: hook 0, mute 1, flash 2; absolute. */
	QTest::newRow("off-hook answers the ringing call") << yealink << "c1 incoming" << none
		<< L{bytes({1})} << QStringList{"answer c1"} << "answer c1";
	QTest::newRow("on-hook leaves a ringing call alone") << yealink << "c1 incoming" << hookUp
		<< L{bytes({0})} << QStringList{} << "";
	// Two established calls are ended by one conference action, not by a hangup for each call.
	QTest::newRow("on-hook with two established calls") << yealink
		<< "c1 established, c2 established" << hookUp << L{bytes({0})}
		<< QStringList{"end conference"} << "end conference";
	QTest::newRow("on-hook with one held call") << yealink << "c1 established held" << hookUp
		<< L{bytes({0})} << QStringList{"hangup c1"} << "hang up c1";
	// The held c1 must survive: with c2 still ringing, on-hook is aimed at the call being set up.
	QTest::newRow("on-hook ends the call being set up, not the held one") << yealink
		<< "c1 established held, c2 ringing" << hookUp << L{bytes({0})}
		<< QStringList{"hangup c2"} << "hang up c2";
	QTest::newRow("off-hook during a call does nothing") << yealink << "c1 established"
		<< none << L{bytes({1})} << QStringList{} << "";
	// 4 is bit 2, the flash key. The 0 after it is the release, which must not add a second
	// action.
	QTest::newRow("flash holds the one call") << yealink << "c1 established" << none
		<< L{bytes({4}), bytes({0})} << QStringList{"hold c1 on"} << "";
	QTest::newRow("flash resumes the one held call") << yealink << "c1 established held"
		<< none << L{bytes({4})} << QStringList{"hold c1 off"} << "";
	// Only the resume of c1 is expected as an action; no separate hold of c2 is asked for.
	QTest::newRow("flash swaps to the held call") << yealink
		<< "c1 established held, c2 established" << none << L{bytes({4})}
		<< QStringList{"hold c1 off"} << "swap to c1";
	// With two held calls there is no single call to resume, so neither is touched.
	QTest::newRow("flash with two held calls does nothing") << yealink
		<< "c1 established held, c2 established held" << none << L{bytes({4})}
		<< QStringList{} << "";
	QTest::newRow("flash answers a waiting call") << yealink << "c1 established, c2 incoming"
		<< none << L{bytes({4})} << QStringList{"answer c2"} << "answer waiting c2";
	// One unmuted call is enough to make the press mean mute on, and it goes to c1 as well
	// although c1 is muted already. The value 2 is bit 1, and the 0 is its release.
	QTest::newRow("mute mutes every established call") << yealink
		<< "c1 established muted, c2 established" << none << L{bytes({2}), bytes({0})}
		<< QStringList{"mute c1 on", "mute c2 on"} << "mute on";
	QTest::newRow("mute unmutes when all are muted") << yealink << "c1 established muted"
		<< none << L{bytes({2})} << QStringList{"mute c1 off"} << "mute off";
	/* EPOS: report 1, hook button, mute and flash report presses. */
	QTest::newRow("hook button answers on the press only") << epos << "c1 incoming" << none
		<< L{bytes({1, 1}), bytes({1, 0})} << QStringList{"answer c1"} << "answer c1";
	// The same press that answers a ringing call hangs up when the call is live; the release again
	// does nothing.
	QTest::newRow("hook button hangs up a live call") << epos << "c1 established" << none
		<< L{bytes({1, 1}), bytes({1, 0})} << QStringList{"hangup c1"} << "hang up c1";
	// The value goes 2, 0, 2, so there are two presses. Both ask for mute on, because the test
	// does not mark c1 as muted in between.
	QTest::newRow("each relative press acts") << epos << "c1 established" << none
		<< L{bytes({1, 2}), bytes({1, 0}), bytes({1, 2})}
		<< QStringList{"mute c1 on", "mute c1 on"}
		<< "mute on";
	/* Jabra: report 2, absolute hook switch, relative mute and flash. */
	QTest::newRow("numbered reports") << descriptors::jabra() << "c1 established, c2 incoming"
		<< none << L{bytes({2, 8})} << QStringList{"answer c2"} << "answer waiting c2";
}

void TestHeadsetCalls::buttonsActOnCalls()
{
	QFETCH(QByteArray, descriptor);
	QFETCH(QString, calls);
	QFETCH(QByteArray, prime);
	QFETCH(QList<QByteArray>, reports);
	QFETCH(QStringList, actions);
	QFETCH(QString, line);
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptor);
	QVERIFY(rig.start());
	// Priming comes before setCalls, so the hook state is set while there is no call for it to act
	// on. The empty action list checked next proves that the actions compared later come from the
	// row's own reports.
	if (!prime.isEmpty())
		QVERIFY(rig.press(hs, prime));
	QCOMPARE(rig.link.actions, QStringList{});
	rig.link.setCalls(callRows(calls));
	for (const QByteArray &report : reports)
		QVERIFY(rig.press(hs, report));
	QCOMPARE(rig.link.actions, actions);
	// The line only has to be somewhere in the log, since the reports and the start are logged
	// there too.
	if (!line.isEmpty())
		QVERIFY2(rig.link.lines.contains(line), qPrintable(rig.link.lines.join('\n')));
}

// The starting state counts as zero, so a first report of 0 is no change and must be neither
// logged nor acted on.
void TestHeadsetCalls::firstReportOfZeroDoesNothing()
{
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::yealink());
	QVERIFY(rig.start());
	rig.link.setCalls(callRows("c1 incoming"));
	// Sequenced packets keep their order, so once the 1 has been handled the 0 before it has been
	// read as well, and its missing log line means something.
	QVERIFY(hs.send(bytes({0})));
	QVERIFY(rig.press(hs, bytes({1})));
	QVERIFY(!rig.link.lines.contains("hs1 Telephony/Hook Switch = 0"));
	QVERIFY(rig.link.lines.contains("hs1 Telephony/Hook Switch = 1"));
	QCOMPARE(rig.link.actions, QStringList{"answer c1"});
}

// The first byte is the report number, 0 when the descriptor has none, and the second holds the
// lamp bits. An empty list means that the calls must cause no packet.
void TestHeadsetCalls::lampsFollowCalls_data()
{
	QTest::addColumn<QByteArray>("descriptor");
	QTest::addColumn<QString>("calls");
	QTest::addColumn<QList<QByteArray>>("lamps");
	using L = QList<QByteArray>;
	/* Yealink: off-hook 0, mute 1, ring 2, hold 3. */
	QTest::newRow("ringing") << descriptors::yealink() << "c1 incoming" << L{bytes({0, 4})};
	// Off-hook (1) plus mute (2) gives 3.
	QTest::newRow("muted call") << descriptors::yealink() << "c1 established muted"
				    << L{bytes({0, 3})};
	// Off-hook (1) plus hold (8) gives 9: a held call still counts as off-hook.
	QTest::newRow("every call held") << descriptors::yealink() << "c1 established held"
					 << L{bytes({0, 9})};
	// The hold lamp needs every call held, so one active call leaves only off-hook, 1.
	QTest::newRow("one of two held") << descriptors::yealink()
		<< "c1 established held, c2 established" << L{bytes({0, 1})};
	// The lamps stay all off, as they were sent at opening, so nothing is sent again.
	QTest::newRow("ended calls are not live") << descriptors::yealink() << "c1 ended"
						   << L{};
	/* Jabra, report 2: off-hook 0, ring 1, mute 2, hold 3, ringer 4. */
	QTest::newRow("ringer and ring lamp") << descriptors::jabra() << "c1 incoming"
					      << L{bytes({2, 0x12})};
	// Off-hook (1), ring (2) and ringer (16) add up to 0x13. Without the established call the
	// off-hook bit is missing, which gives the 0x12 of the row before.
	QTest::newRow("call waiting") << descriptors::jabra() << "c1 established, c2 incoming"
				      << L{bytes({2, 0x13})};
	/* EPOS: the lamps as slots of an array, from 1. */
	QTest::newRow("array lamps") << descriptors::epos() << "c1 established muted"
				     << L{bytes({1, 0x0D})};
	QTest::newRow("poly") << descriptors::poly() << "c1 established muted"
			      << L{bytes({3, 3})};
	// Mute and ring have no lamp here, so those states are left out and only the off-hook bit is
	// sent.
	QTest::newRow("off-hook lamp alone") << descriptors::offHookLampOnly()
		<< "c1 established muted, c2 incoming" << L{bytes({0, 1})};
	QTest::newRow("no lamps") << descriptors::noLamps() << "c1 incoming" << L{};
}

void TestHeadsetCalls::lampsFollowCalls()
{
	QFETCH(QByteArray, descriptor);
	QFETCH(QString, calls);
	QFETCH(QList<QByteArray>, lamps);
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptor);
	QVERIFY(rig.start());
	/* Opening sends the lamps as they are: all off. */
	const QList<QByteArray> opened = hs.lamps();
	// Both conditions are needed: the ended-call row also expects no later packet, but its headset
	// has lamps and so still gets one at opening.
	QCOMPARE(opened.size(), lamps.isEmpty() && descriptor == descriptors::noLamps() ? 0 : 1);
	// Every byte must be zero except a report number in front: {0, 0} has two zeros of two bytes,
	// {2, 0} has one of two.
	if (!opened.isEmpty())
		QCOMPARE(opened.first().count('\0'), opened.first().size() - (opened.first()[0] != 0));
	rig.link.setCalls(callRows(calls));
	// lamps() does not wait, so the packet must have been written by the time setCalls returns.
	QCOMPARE(hs.lamps(), lamps);
}

void TestHeadsetCalls::unchangedLampsAreNotSentTwice()
{
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::yealink());
	QVERIFY(rig.start());
	hs.lamps();
	rig.link.setCalls(callRows("c1 incoming"));
	QCOMPARE(hs.lamps(), QList<QByteArray>{bytes({0, 4})});
	// This changes the call's row but not what the lamps show, so no packet may follow.
	rig.link.calls.upsert({{"call", "c1"}, {"peer", "sip:bob@127.0.0.1"}});
	QCOMPARE(hs.lamps(), QList<QByteArray>{});
	// A forced sync sends the lamps even when they equal the last ones sent.
	rig.headsets->sync(true);
	QCOMPARE(hs.lamps(), QList<QByteArray>{bytes({0, 4})});
	const QVariantMap leds = rig.link.probes.last().second.value("leds").toMap();
	QCOMPARE(rig.link.probes.last().first, QString("headset-leds"));
	QCOMPARE(leds, (QVariantMap{{"LED/Off-Hook", false}, {"LED/Mute", false},
				    {"LED/Ring", true}, {"LED/Hold", false}}));
}

void TestHeadsetCalls::unmatchedButtonRefreshesLampsLater_data()
{
	QTest::addColumn<QByteArray>("report");
	QTest::newRow("off-hook without a call") << bytes({1});
	QTest::newRow("mute without an established call") << bytes({2});
}

void TestHeadsetCalls::unmatchedButtonRefreshesLampsLater()
{
	/* The headset may have lit its own lamp: 800 ms later the lamps are
	 * sent as the calls are, even though they did not change. */
	QFETCH(QByteArray, report);
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::yealink());
	QVERIFY(rig.start());
	// Discards the opening report, so that the later packet can only be the refresh.
	hs.lamps();
	QVERIFY(rig.press(hs, report));
	QCOMPARE(rig.link.actions, QStringList{});
	// One millisecond short of the delay nothing may have been sent; the next step reaches exactly
	// 800.
	rig.clock.advance(799);
	QCOMPARE(hs.lamps(), QList<QByteArray>{});
	rig.clock.advance(1);
	QCOMPARE(hs.lamps(), QList<QByteArray>{bytes({0, 0})});
}

void TestHeadsetCalls::buttonsSwitchedOff()
{
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::yealink());
	QVERIFY(rig.start());
	QCOMPARE(hs.lamps(), QList<QByteArray>{bytes({0, 0})});
	rig.link.setCalls(callRows("c1 incoming"));
	QCOMPARE(hs.lamps(), QList<QByteArray>{bytes({0, 4})});
	QSignalSpy enabled(rig.headsets.get(), &Headsets::enabledChanged);

	rig.headsets->setEnabled(false);
	QCOMPARE(enabled.size(), 1);
	QVERIFY(rig.link.lines.contains("call buttons off"));
	// The lamps go dark although c1 is still ringing.
	QCOMPARE(hs.lamps(), QList<QByteArray>{bytes({0, 0})});
	QCOMPARE(rig.link.prefs().value("headset/buttons"), QVariant(false));
	// Setting the value it already has must not signal a second time.
	rig.headsets->setEnabled(false);
	QCOMPARE(enabled.size(), 1);

	/* The button is logged and probed, and nothing else happens. */
	QVERIFY(rig.press(hs, bytes({1})));
	QCOMPARE(rig.link.lines.last(), QString("hs1 Telephony/Hook Switch = 1"));
	QCOMPARE(rig.link.probes.last().first, QString("headset"));
	QCOMPARE(rig.link.probes.last().second,
		 (QVariantMap{{"device", "hs1"}, {"usage", "Telephony/Hook Switch"}, {"value", 1}}));
	QCOMPARE(rig.link.actions, QStringList{});
	rig.link.setCalls(callRows("c1 established"));
	// This goes past the 800 ms lamp refresh, so neither the new call state nor a delayed refresh
	// from the button press may reach the headset.
	rig.clock.advance(1000);
	QCOMPARE(hs.lamps(), QList<QByteArray>{});

	/* The setting holds for the next start. */
	rig.headsets.reset();
	rig.link.lines.clear();
	// The first Headsets is destroyed before this one is built on the same link, so the disabled
	// state can only come from the stored preference. It is read without calling start().
	Headsets again(rig.link, rig.link, DeviceFolder::folder(rig.folder()), rig.clock);
	QVERIFY(!again.enabled());
	again.setEnabled(true);
	QVERIFY(rig.link.lines.contains("call buttons on"));
	QCOMPARE(rig.link.prefs().value("headset/buttons"), QVariant(true));
}

void TestHeadsetCalls::lampsGoOffAtShutdown()
{
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::jabra());
	QVERIFY(rig.start());
	hs.lamps();
	rig.link.setCalls(callRows("c1 established muted"));
	QCOMPARE(hs.lamps(), QList<QByteArray>{bytes({2, 0x05})});
	// Destroying Headsets must send the all-off report before its connection closes; the packet
	// stays queued in the socket and can still be read afterwards.
	rig.headsets.reset();
	QCOMPARE(hs.lamps(), QList<QByteArray>{bytes({2, 0})});
}

QTEST_GUILESS_MAIN(TestHeadsetCalls)
#include "tst_headsetcalls.moc"
