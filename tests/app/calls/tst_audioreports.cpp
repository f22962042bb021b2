// Poor-audio reports against the scripted core: noted once per call, made
// into a text when the call ends (length, worst figures, last sample), and
// handed over together once no call is listed any more.
#include "audioreports.h"
#include "bridge_test.h"
#include "core_double.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Sends one sample as the core's event. "ev" and "call" are inserted last, so they win over the
// same keys in the figures; both also show up in the report's "last" line, which holds the whole
// event.
void stats(const QString &call, const QJsonObject &figures)
{
	QJsonObject ev = figures;
	ev.insert("ev", "call.stats");
	ev.insert("call", call);
	CoreDouble::deliver(ev);
}

/* How long the bridge may take to drop an ended call's row. */
constexpr int rowGoneMs = 10000;

} // namespace

// The tests feed events to the inherited bridge_ and watch two signals. audioReportsChanged
// follows the mark on a call at once, while audioReportReady comes after the bridge has dropped
// the ended rows, so it is waited for up to rowGoneMs.
class TestAudioReports : public BridgeTest
{
	Q_OBJECT

private slots:
	void notedOncePerListedCall();
	void worstFigures_data();
	void worstFigures();
	void reportOfAnEndedCall();
	void neverEstablishedCallLastedNothing();
	void queueWaitsForTheLastCall();
	void unreportedCallReleasesTheQueue();
};

// An unknown call is ignored, and a second report of the same call emits nothing: one change for
// the mark, one more when the call ends.
void TestAudioReports::notedOncePerListedCall()
{
	QSignalSpy changed(bridge_.get(), &CoreBridge::audioReportsChanged);
	bridge_->reportAudio("unknown");
	QVERIFY(!bridge_->audioReported("unknown"));
	CoreDouble::deliver(callEvent("c1", "established", {{"dir", "in"}}));
	bridge_->reportAudio("c1");
	bridge_->reportAudio("c1");
	QVERIFY(bridge_->audioReported("c1"));
	QCOMPARE(changed.count(), 1);
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "in"}, {"code", 200}}));
	// The mark goes with the "ended" event itself, without waiting for the row to be dropped.
	QVERIFY(!bridge_->audioReported("c1"));
	QCOMPARE(changed.count(), 2);
	/* Reporting is offered, not checked, by the screens. */
	QVERIFY(!bridge_->canReportAudio());
	QVERIFY(CoreDouble::lastCommand("prov.report").isEmpty());
}

// The worst is the lowest MOS but the highest of every other figure, each sought on its own across
// the samples. A figure no sample has is shown as a dash, not as 0.
void TestAudioReports::worstFigures_data()
{
	QTest::addColumn<QVariantList>("samples");
	QTest::addColumn<QString>("figures");
	QTest::addColumn<QString>("last");

	const auto sample = [](const QVariantMap &m) { return QVariant(m); };
	QTest::newRow("none") << QVariantList()
			      << "worst MOS -, loss - %, jitter - ms, RTT - ms, buffer - ms" << "{}";
	// MOS 4.1, 3.2, 3.9 gives 3.2 and loss 0, 2.5, 1 gives 2.5, both from the second sample; RTT
	// is in the third alone. The last line is the third sample whole, not the worst one.
	QTest::newRow("lowest MOS, highest loss")
		<< QVariantList{sample({{"mos", 4.1}, {"loss_pct", 0}}),
				sample({{"mos", 3.2}, {"loss_pct", 2.5}}),
				sample({{"mos", 3.9}, {"loss_pct", 1}, {"rtt_ms", 12}})}
		<< "worst MOS 3.2, loss 2.5 %, jitter - ms, RTT 12.0 ms, buffer - ms"
		<< R"({"loss_pct":1,"mos":3.9,"rtt_ms":12})";
	// "loud" counts as 0, so 7.26 wins and is rounded to 7.3; 60.04 beats 40 and shows as 60.0.
	// The last line keeps the figures unrounded.
	QTest::newRow("not a number counts 0")
		<< QVariantList{sample({{"rx_jitter_ms", "loud"}, {"jb_delay_ms", 40}}),
				sample({{"rx_jitter_ms", 7.26}, {"jb_delay_ms", 60.04}})}
		<< "worst MOS -, loss - %, jitter 7.3 ms, RTT - ms, buffer 60.0 ms"
		<< R"({"jb_delay_ms":60.04,"rx_jitter_ms":7.26})";
}

void TestAudioReports::worstFigures()
{
	QFETCH(QVariantList, samples);
	QFETCH(QString, figures);
	QFETCH(QString, last);
	// The "%2" in the address looks like a place marker of QString::arg; it has to come through
	// unchanged.
	const QString text = AudioReports::text("call with sip:%2B1@x at now", samples, 42);
	QCOMPARE(text.split('\n'),
		 (QStringList{"Poor audio reported by the user: call with sip:%2B1@x at now, 42s",
			      figures, "last: " + last}));
}

void TestAudioReports::reportOfAnEndedCall()
{
	QSignalSpy ready(bridge_.get(), &CoreBridge::audioReportReady);
	CoreDouble::deliver(callEvent("c1", "established", {{"dir", "out"}}));
	stats("c1", {{"mos", 4.1}});
	stats("c1", {{"mos", 2.6}, {"loss_pct", 3}});
	bridge_->reportAudio("c1");
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "out"}, {"code", 200}}));
	// The ended call is still listed at this point, so its report is held back.
	QCOMPARE(ready.count(), 0);
	QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, rowGoneMs);
	const QStringList lines = ready.at(0).at(0).toString().split('\n');
	QCOMPARE(lines.size(), 3);
	// The time comes from the clock, so just its shape is matched; the length is exact, as the
	// call ends right after it is established.
	static const QRegularExpression first(
		R"(^Poor audio reported by the user: call with sip:5551234@127\.0\.0\.1 at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, 0s$)");
	QVERIFY2(first.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
	QCOMPARE(lines.at(1), QString("worst MOS 2.6, loss 3.0 %, jitter - ms, RTT - ms, buffer - ms"));
	// QJsonObject sorts its keys, which puts "call" and "ev" ahead of the figures.
	QVERIFY2(lines.at(2).startsWith(R"(last: {"call":"c1","ev":"call.stats",)"), qPrintable(lines.at(2)));
}

// The call goes from outgoing straight to ended, so there is no start to count from and no sample:
// the report is still made, with 0s, dashes and an empty object.
void TestAudioReports::neverEstablishedCallLastedNothing()
{
	QSignalSpy ready(bridge_.get(), &CoreBridge::audioReportReady);
	CoreDouble::deliver(callEvent("c1", "outgoing", {{"dir", "out"}}));
	bridge_->reportAudio("c1");
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "out"}, {"code", 487}}));
	QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, rowGoneMs);
	const QStringList lines = ready.at(0).at(0).toString().split('\n');
	QVERIFY(lines.at(0).endsWith(", 0s"));
	QCOMPARE(lines.at(1), QString("worst MOS -, loss - %, jitter - ms, RTT - ms, buffer - ms"));
	QCOMPARE(lines.at(2), QString("last: {}"));
}

// c3 is never reported, yet while it is listed it holds back the reports of the other two.
void TestAudioReports::queueWaitsForTheLastCall()
{
	QSignalSpy ready(bridge_.get(), &CoreBridge::audioReportReady);
	for (const char *id : {"c1", "c2", "c3"})
		CoreDouble::deliver(callEvent(id, "established",
					      {{"dir", "in"}, {"peer", QString("sip:%1@x").arg(id)}}));
	bridge_->reportAudio("c1");
	bridge_->reportAudio("c2");
	CoreDouble::deliver(callEvent("c2", "ended", {{"dir", "in"}, {"peer", "sip:c2@x"}}));
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "in"}, {"peer", "sip:c1@x"}}));
	// Wait for both rows to go first; otherwise the zero below would prove nothing about c3.
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->calls()->count(), 1, rowGoneMs);
	QCOMPARE(ready.count(), 0);

	CoreDouble::deliver(callEvent("c3", "ended", {{"dir", "in"}, {"peer", "sip:c3@x"}}));
	QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, rowGoneMs);
	// One signal carries both reports, parted by a blank line. They stand in the order the calls
	// ended, c2 then c1, not the order they were reported.
	const QStringList texts = ready.at(0).at(0).toString().split("\n\n");
	QCOMPARE(texts.size(), 2);
	QVERIFY(texts.at(0).contains("call with sip:c2@x"));
	QVERIFY(texts.at(1).contains("call with sip:c1@x"));
}

void TestAudioReports::unreportedCallReleasesTheQueue()
{
	QSignalSpy ready(bridge_.get(), &CoreBridge::audioReportReady);
	CoreDouble::deliver(callEvent("c1", "established", {{"dir", "in"}}));
	CoreDouble::deliver(callEvent("c2", "established", {{"dir", "in"}}));
	bridge_->reportAudio("c1");
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "in"}}));
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->calls()->count(), 1, rowGoneMs);
	QCOMPARE(ready.count(), 0);
	CoreDouble::deliver(callEvent("c2", "ended", {{"dir", "in"}}));
	QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, rowGoneMs);
	// c2 releases the queue but adds no text of its own, so there is a single block.
	QCOMPARE(ready.at(0).at(0).toString().split("\n\n").size(), 1);
}

QTEST_MAIN(TestAudioReports)
#include "tst_audioreports.moc"
