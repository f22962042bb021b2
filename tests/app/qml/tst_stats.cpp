// The call statistics panel against the scripted core's "call.stats"
// events: the score and its verdict, the figures and their rounding, the
// media details, the graphs of the last minute and their scale, and the
// report of poor audio.
#include "callscreen_test.h"
#include "core_double.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

// Delivers one second of figures as the core would. A field left out of fields is absent from the
// event, which is how the tests play a second without a score or a codec. The default c1 is the
// call that init() gives the panel.
void sample(const QJsonObject &fields, const QString &call = QStringLiteral("c1"))
{
	QJsonObject ev = fields;
	ev.insert("ev", "call.stats");
	ev.insert("call", call);
	CoreDouble::deliver(ev);
}

// The object names of the six figures. Each has a "value" and a "graph" below it, so the loops can
// make the same checks on all six.
const QStringList figures{"loss", "jitter", "rtt", "bitrate", "jitterBuffer", "mos"};

} // namespace

class TestStats : public CallScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void score_data();
	void score();
	void figuresAreRounded();
	void noSample();
	void missingFields();
	void graphsFromTheSecondSample();
	void flatGraph();
	void scaleStretchesForAMinute();
	void otherCallsAreIgnored();
	void reportPoorAudio();
	void noReportAfterTheCall();
	void frenchTexts();
	void labelsNeverRunIntoValues_data();
	void labelsNeverRunIntoValues();

private:
	QQuickItem *stats() const { return item("stats"); }
	// The name "value" occurs once in each figure, so the search has to start at the figure's own
	// item. The same goes for graph() below.
	QString value(const QString &figure) const { return textOf("value", item(figure)); }
	QQuickItem *graph(const QString &figure) const { return item("graph", item(figure)); }
	QVariantList points(const QString &figure) const;
};

void TestStats::init()
{
	// This init() hides the base class's slot of the same name, and Qt Test runs just the one it
	// finds, so the base has to be called by hand, before anything uses the core or the window.
	CallScreenTest::init();
	callState("c1", "established");
	QVERIFY(show("Window { width: 400; height: 560\n"
		     "  CallStats { objectName: 'stats'; x: 10; width: 380; callId: 'c1' } }"));
}

QVariantList TestStats::points(const QString &figure) const
{
	// A QML function hands back its result as a QVariant, so that is the type to ask for; the list
	// of x and y maps is unpacked from it afterwards.
	QVariant out;
	QMetaObject::invokeMethod(graph(figure), "points", Q_RETURN_ARG(QVariant, out));
	return out.toList();
}

void TestStats::score_data()
{
	// A QJsonValue rather than a double, so that a null can stand for a second without a score.
	QTest::addColumn<QJsonValue>("mos");
	QTest::addColumn<QString>("header");

	// The verdict goes by the score as it came, not as it is shown: 4.16 reads 4.2 but is still
	// Good, as Excellent starts at a true 4.2.
	QTest::newRow("4.16") << QJsonValue(4.16) << "4.2 / 5 · Good";
	QTest::newRow("4.2") << QJsonValue(4.2) << "4.2 / 5 · Excellent";
	QTest::newRow("3.8") << QJsonValue(3.8) << "3.8 / 5 · Good";
	QTest::newRow("3.3") << QJsonValue(3.3) << "3.3 / 5 · Fair";
	// The same at the lower bound: 3.29 reads 3.3, yet falls short of the 3.3 that Fair needs.
	QTest::newRow("3.29") << QJsonValue(3.29) << "3.3 / 5 · Poor";
	// A whole score is shown without a decimal: 4, not 4.0.
	QTest::newRow("4") << QJsonValue(4) << "4 / 5 · Good";
	QTest::newRow("no score") << QJsonValue() << "–";
}

void TestStats::score()
{
	QFETCH(QJsonValue, mos);
	QFETCH(QString, header);

	// Without a score a sample still arrives, with a round trip time alone, so this row differs
	// from noSample(), where nothing has come at all.
	sample(mos.isNull() ? QJsonObject{{"rtt_ms", 20}} : QJsonObject{{"mos", mos}});
	QCOMPARE(textOf("score"), header);
	// The first word of the header is the number, "4.2" of "4.2 / 5 · Good", so the figure must be
	// rounded just as the header is.
	QCOMPARE(value("mos"), mos.isNull() ? QString("–") : header.section(' ', 0, 0));
}

void TestStats::figuresAreRounded()
{
	sample({{"mos", 4.41}, {"loss_pct", 0.25}, {"rx_jitter_ms", 3}, {"rtt_ms", 12},
		{"rx_kbps", 40.04}, {"tx_kbps", 39.96}, {"jb_delay_ms", 60},
		{"codec", "opus/48000/2"}, {"secure", true},
		{"local_addr", "127.0.0.1:40000"}, {"remote_addr", "127.0.0.1:40002"}});
	// 0.25 is exact in binary, so this is a true tie, and it has to go up to 0.3 rather than to
	// the even 0.2.
	QCOMPARE(value("loss"), QString("0.3 %"));
	QCOMPARE(value("jitter"), QString("3 ms"));
	QCOMPARE(value("rtt"), QString("12 ms"));
	// Received comes first, then sent. 40.04 and 39.96 both round to 40.0, and the zero decimal is
	// dropped.
	QCOMPARE(value("bitrate"), QString("40 / 40 kbit/s"));
	QCOMPARE(value("jitterBuffer"), QString("60 ms"));
	QCOMPARE(value("mos"), QString("4.4"));
	QCOMPARE(textOf("codec"), QString("opus/48000/2"));
	QCOMPARE(textOf("encryption"), QString("Encrypted (SRTP)"));
	QCOMPARE(textOf("localMedia"), QString("127.0.0.1:40000"));
	QCOMPARE(textOf("remoteMedia"), QString("127.0.0.1:40002"));
}

void TestStats::noSample()
{
	QCOMPARE(textOf("score"), QString("–"));
	for (const QString &figure : figures) {
		// The bitrate holds two numbers and shows a dash for each of them.
		QCOMPARE(value(figure), figure == "bitrate" ? QString("– / –") : QString("–"));
		QVERIFY(!graph(figure)->isVisible());
	}
	for (const char *detail : {"codec", "localMedia", "remoteMedia"})
		QCOMPARE(textOf(detail), QString("–"));
	// Encryption has no dash: until a sample says that the media is secure, the panel says that it
	// isn't.
	QCOMPARE(textOf("encryption"), QString("Not encrypted"));
}

void TestStats::missingFields()
{
	sample({{"mos", 4.3}, {"rtt_ms", 30}, {"codec", "PCMU/8000/1"}});
	// A sample replaces the one before it whole. The score and the codec of the first must not
	// linger beside the new round trip time, or the panel would show old figures as current.
	sample({{"rtt_ms", 40}, {"secure", false}});
	QCOMPARE(textOf("score"), QString("–"));
	QCOMPARE(value("mos"), QString("–"));
	QCOMPARE(value("rtt"), QString("40 ms"));
	QCOMPARE(textOf("codec"), QString("–"));
	QCOMPARE(textOf("encryption"), QString("Not encrypted"));
	/* The second without a score counts as 0 in its graph. */
	QCOMPARE(graph("mos")->property("values").toList(), (QVariantList{4.3, 0}));
}

void TestStats::graphsFromTheSecondSample()
{
	const QJsonObject full{{"mos", 4.3}, {"loss_pct", 1}, {"rx_jitter_ms", 5}, {"rtt_ms", 50},
			       {"rx_kbps", 40}, {"tx_kbps", 40}, {"jb_delay_ms", 60}};
	sample(full);
	// One sample gives one point and no line to draw, so the graphs stay hidden until the second.
	for (const QString &figure : figures)
		QVERIFY2(!graph(figure)->isVisible(), qPrintable(figure));
	sample(full);
	// The graphs have just been shown; their widths, which the expected points are worked out
	// from, are settled once the layout has been polished.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	for (const QString &figure : figures) {
		QVERIFY2(graph(figure)->isVisible(), qPrintable(figure));
		const double width = graph(figure)->width();
		const QVariantList line = points(figure);
		QCOMPARE(line.size(), 2);
		QCOMPARE(line.at(0).toMap().value("x").toDouble(), 1.0);
		// Sixty samples span the graph with 59 gaps between them and a margin of 1 at either side.
		// At a width of 120 the gap is 118 / 59 = 2, so the second point stands at x = 3.
		QCOMPARE(line.at(1).toMap().value("x").toDouble(), 1 + (width - 2) / 59);
	}
	/* The bitrate graph draws what comes in. */
	QCOMPARE(graph("bitrate")->property("values").toList(), (QVariantList{40, 40}));
}

void TestStats::flatGraph()
{
	QQuickItem *line = graph("loss");
	// With a maximum of 0 and nothing but zeros the scale has no height of its own. The points
	// must still get a real y, at the bottom, and not the result of 0 / 0.
	line->setProperty("maximum", 0);
	sample({{"loss_pct", 0}});
	sample({{"loss_pct", 0}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const double height = line->height();
	QCOMPARE(height, 34.0);
	for (const QVariant &p : points("loss"))
		QCOMPARE(p.toMap().value("y").toDouble(), height - 2);

	/* The line is drawn there, in the figure's colour. */
	const QImage shot = window_->grabWindow();
	// Halfway between the two points: half of a gap of (width - 2) / 59 is (width - 2) / 118. The
	// pixel is taken on the line itself, away from its ends.
	const QPointF at = line->mapToScene(QPointF(1 + (line->width() - 2) / 118, height - 2));
	const QColor danger(theme_->property("tokens").toMap().value("danger").toString());
	QCOMPARE(shot.pixelColor(at.toPoint()).name(), danger.name());
}

void TestStats::scaleStretchesForAMinute()
{
	// Works the scale back from the last point. At a height of 34, a 10 drawn at y = 27 stands 5
	// of the 30 usable pixels up, a sixth, so the top is 10 / (1/6) = 60. The last value must not
	// be 0, or this would divide 0 by 0.
	const auto topOf = [this] {
		/* The value whose point would stand at the top: hi of the scale. */
		const QVariantList line = points("jitter");
		const QVariantMap p = line.last().toMap();
		const double height = graph("jitter")->height();
		const double v = graph("jitter")->property("values").toList().last().toDouble();
		return v / ((height - 2 - p.value("y").toDouble()) / (height - 4));
	};
	// The peak goes in first, so that with the 59 samples after it the window is exactly full and
	// the peak is the next to leave.
	sample({{"rx_jitter_ms", 60}});
	for (int i = 0; i < 59; ++i)
		sample({{"rx_jitter_ms", 10}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(qRound(topOf()), 60);
	const QVariantList full = points("jitter");
	QCOMPARE(full.size(), 60);
	// The sixtieth point is 59 gaps along, 1 + (width - 2), which is the right margin.
	QCOMPARE(full.last().toMap().value("x").toDouble(), graph("jitter")->width() - 1);

	/* A minute later the 60 ms have left the window. */
	sample({{"rx_jitter_ms", 10}});
	QCOMPARE(points("jitter").size(), 60);
	// With only 10s left the top comes back down to 30, not to 10, so slight jitter doesn't fill
	// the graph.
	QCOMPARE(qRound(topOf()), 30);
}

void TestStats::otherCallsAreIgnored()
{
	// The second call is a live one too, so its events are turned away for belonging to another
	// call, not for naming an unknown one.
	callState("c2", "established");
	sample({{"mos", 4.3}});
	sample({{"mos", 2.0}}, "c2");
	QCOMPARE(textOf("score"), QString("4.3 / 5 · Excellent"));
	QCOMPARE(stats()->property("samples").toList().size(), 1);

	// The report button shows only in managed mode with an active state, as reportPoorAudio()
	// checks. A report on c2 must then leave the button of c1 usable.
	core_->chooseManaged();
	deliver("prov.state", {{"state", "active"}});
	core_->reportAudio("c2");
	QCOMPARE(stats()->property("reported").toBool(), false);
	QVERIFY(item("reportButton")->isEnabled());
}

void TestStats::reportPoorAudio()
{
	QQuickItem *button = item("reportButton");
	QVERIFY(!button->isVisible());
	core_->chooseManaged();
	deliver("prov.state", {{"state", "active"}});
	QVERIFY(button->isVisible());
	QCOMPARE(button->property("text").toString(), QString("Report poor audio quality"));

	click(button);
	// The report is held twice: by the core for the call, and by the panel in its reported
	// property. The end of the call below tells the two apart.
	QVERIFY(core_->audioReported("c1"));
	QVERIFY(stats()->property("reported").toBool());
	QVERIFY(!button->isEnabled());
	QCOMPARE(button->property("text").toString(), QString("Reported: sent after the call"));

	/* Taken for sending at the end of the call: it still says so. */
	callState("c1", "ended", {{"code", 200}});
	// The window of init() binds nothing but the call's id, so the test itself has to tell the
	// panel that the call is over.
	stats()->setProperty("ended", true);
	QVERIFY(!core_->audioReported("c1"));
	QVERIFY(!button->isEnabled());
	QCOMPARE(button->property("text").toString(), QString("Reported: sent after the call"));
}

void TestStats::noReportAfterTheCall()
{
	core_->chooseManaged();
	deliver("prov.state", {{"state", "active"}});
	// Ended without a report: the button stays in place but is disabled, and keeps its first text,
	// since nothing was sent.
	stats()->setProperty("ended", true);
	QQuickItem *button = item("reportButton");
	QVERIFY(button->isVisible());
	QVERIFY(!button->isEnabled());
	QCOMPARE(button->property("text").toString(), QString("Report poor audio quality"));
}

void TestStats::frenchTexts()
{
	// The panel already stands in its first language since init(), so its texts have to change
	// while it is shown.
	core_->setLanguageMode("fr");
	sample({{"mos", 4.16}, {"loss_pct", 0.25}});
	// The decimal point stays a point in French.
	QCOMPARE(value("loss"), QString("0.3 %"));
	QCOMPARE(textOf("encryption"), QString("Non chiffré"));
	QCOMPARE(textOf("label", item("loss")), QString("Perte de paquets"));
	QCOMPARE(textOf("label", item("bitrate")), QString("Débit reçu / envoyé"));
	QCOMPARE(textOf("score"), QString("4.2 / 5 · Bon"));
}

void TestStats::labelsNeverRunIntoValues_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<int>("width");
	QTest::newRow("English, wide") << "en" << 380;
	QTest::newRow("English, narrow") << "en" << 300;
	QTest::newRow("French, wide") << "fr" << 380;
	QTest::newRow("French, narrow") << "fr" << 300;
}

void TestStats::labelsNeverRunIntoValues()
{
	QFETCH(QString, language);
	QFETCH(int, width);

	core_->setLanguageMode(language);
	stats()->setWidth(width);
	// Long values on purpose, such as 1234 ms and two bitrates of three digits, to leave the
	// labels the least room.
	sample({{"mos", 4.41}, {"loss_pct", 12.25}, {"rx_jitter_ms", 123.4}, {"rtt_ms", 1234},
		{"rx_kbps", 104.04}, {"tx_kbps", 99.96}, {"jb_delay_ms", 160}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	for (const QString &figure : figures) {
		QQuickItem *label = item("label", item(figure));
		QQuickItem *value = item("value", item(figure));
		// Both boxes are taken to scene coordinates, since each item's own rectangle starts at its
		// own origin and the two could not be compared.
		const QRectF labelBox = label->mapRectToScene(label->boundingRect());
		const QRectF valueBox = value->mapRectToScene(value->boundingRect());
		QVERIFY2(!labelBox.intersects(valueBox), qPrintable(figure));
		/* A label is never crushed below a share of its figure. */
		QVERIFY2(label->width() >= std::min(label->implicitWidth(), item(figure)->width() / 3),
			 qPrintable(figure + ": " + QString::number(label->width())));
	}
}

QTEST_MAIN(TestStats)
#include "tst_stats.moc"
