// Rows that a model makes in the program's main window, over the real
// bridge on the scripted core, as the pages' width changes. Rows gone or
// re-made just before the pages narrow: the forwarding bar's row when the
// forward goes off, the settings' forwarding and lines rows at a line's
// change, the settings' headset rows when a headset goes (the headsets
// object over a device folder of the test's own), and the diagnostics'
// steps at a step's result; the
// rows that went are freed (as the event loop frees them), then a call
// rings and its column narrows the pages at the next frame; the window
// lives on, and the rows left show, each as wide as its column and inside
// the window. And the forwarding bar's text at every width, in English and
// in French, beside a call's column or not: clear of the bar's buttons and
// inside the bar.
#include "core_double.h"
#include "descriptors.h"
#include "headset_rig.h"
#include "quick_find.h"
#include "screen_test.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* The item whose parent is the column of a model's rows: the row. */
QQuickItem *rowOf(QQuickItem *item)
{
	while (item && item->parentItem() &&
	       !QString(item->parentItem()->metaObject()->className()).startsWith("ModelRows"))
		item = item->parentItem();
	return item && item->parentItem() ? item : nullptr;
}

/* The core's event taken by the bridge, and nothing else run: no frame
 * comes between two of them. */
void handOver(CoreBridge *bridge, const QString &name, QJsonObject fields)
{
	fields.insert("ev", name);
	CoreDouble::emitEvent(fields);
	QCoreApplication::sendPostedEvents(bridge, QEvent::MetaCall);
}

} // namespace

class TestRowsAndWidth : public ScreenTest
{
	Q_OBJECT

private slots:
	void rowsGoJustBeforeThePagesNarrow_data();
	void rowsGoJustBeforeThePagesNarrow();
	void barTextClearOfItsButtons_data();
	void barTextClearOfItsButtons();
};

void TestRowsAndWidth::rowsGoJustBeforeThePagesNarrow_data()
{
	QTest::addColumn<QString>("page");
	QTest::addColumn<QString>("change");
	QTest::addColumn<QString>("rowText");
	/* How many rows show after the change (-1: as many as before), and
	 * words of the first one's text. */
	QTest::addColumn<int>("rows");
	QTest::addColumn<QString>("words");
	QTest::newRow("forwarding bar, forward off") << "dialer" << "forward off" << "forwardText" << 0 << "";
	QTest::newRow("settings' forwarding, forward changed")
		<< "settings" << "forward changed" << "fwText" << 1 << "Also rings at 514-555-0100";
	QTest::newRow("settings' lines, line failed") << "settings" << "line failed" << "lineText" << 1 << "Failed";
	QTest::newRow("settings' headsets, headset gone") << "settings" << "headset gone" << "headsetText" << 1 << "Works";
	QTest::newRow("diagnostics' steps, STUN answered")
		<< "diagnostics" << "STUN answered" << "stepTitle" << -1 << "";
}

void TestRowsAndWidth::rowsGoJustBeforeThePagesNarrow()
{
	QFETCH(QString, page);
	QFETCH(QString, change);
	QFETCH(QString, rowText);
	QFETCH(int, rows);
	QFETCH(QString, words);

	/* A headset that works and an entry of the device folder that is no
	 * device. */
	HeadsetRig rig;
	if (change == "headset gone") {
		rig.plug("b", descriptors::poly(), "HID_NAME=Works\n");
		QVERIFY(QDir().mkpath(rig.folder() + "/c/dev"));
		QVERIFY(QFile::copy(rig.folder() + "/b/report_descriptor", rig.folder() + "/c/report_descriptor"));
		QVERIFY(rig.start());
		setContext("Headsets", rig.headsets.get());
	}
	QVERIFY(showMain());
	addLine("l1");
	deliver("forward.state", {{"account", "l1"}, {"mode", "internal"}, {"to", "204"}, {"supported", true}});
	QVERIFY(QMetaObject::invokeMethod(window_, "openPage", Q_ARG(QVariant, page)));
	if (page == "diagnostics") {
		click(item("netButton"));
		answerCommand(CoreDouble::lastCommand("diag.stun"), {{"ok", true}, {"data", QJsonObject{{"tag", "s1"}}}});
	}
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const qsizetype before = shownItems(window_->contentItem(), rowText).size();
	QVERIFY(before > 0);

	const QPointer<QQuickItem> oldText = shownItems(window_->contentItem(), rowText).value(0);
	if (change == "forward off")
		handOver(core_.get(), "forward.state", {{"account", "l1"}, {"mode", "off"}, {"supported", true}});
	else if (change == "forward changed")
		handOver(core_.get(), "forward.state",
			 {{"account", "l1"}, {"mode", "external"}, {"to", "5145550100"}, {"supported", true}});
	else if (change == "line failed")
		handOver(core_.get(), "account.state", {{"account", "l1"}, {"state", "failed"}, {"reason", "403"}});
	else if (change == "headset gone") {
		QVERIFY(QDir(rig.folder() + "/c").removeRecursively());
		rig.headsets->rescan();
	} else
		handOver(core_.get(), "diag.result",
			 {{"tag", "s1"}, {"ok", true}, {"public", "198.51.100.7:5000"}, {"nat", false}});
	/* The rows that went are freed, as the event loop frees them, and a
	 * call rings: its column narrows the pages at the next frame. */
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	QVERIFY(oldText.isNull());
	handOver(core_.get(), "call.state", callEvent("c1", "ringing", {{"account", "l1"}}));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QVERIFY(item("callsPanel") && item("callsPanel")->isVisible());

	const QList<QQuickItem *> shown = shownItems(window_->contentItem(), rowText);
	QCOMPARE(shown.size(), rows < 0 ? before : rows);
	if (!words.isEmpty())
		QVERIFY2(shown.first()->property("text").toString().contains(words),
			 qPrintable(shown.first()->property("text").toString()));
	for (QQuickItem *t : shown) {
		QQuickItem *row = rowOf(t);
		QVERIFY(row);
		QCOMPARE(row->width(), row->parentItem()->width());
		QVERIFY(t->mapToScene(QPointF(t->width(), 0)).x() <= window_->width());
	}
	if (rows == 0)
		QCOMPARE(item("forwardBanner") ? item("forwardBanner")->height() : 0.0, 0.0);
}

void TestRowsAndWidth::barTextClearOfItsButtons_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<int>("width");
	QTest::addColumn<bool>("call");
	QTest::newRow("English, smallest, beside a call") << "en" << 760 << true;
	QTest::newRow("French, smallest, beside a call") << "fr" << 760 << true;
	QTest::newRow("French, smallest") << "fr" << 760 << false;
	QTest::newRow("French, 1040, beside a call") << "fr" << 1040 << true;
	QTest::newRow("English, full width, beside a call") << "en" << 1280 << true;
}

void TestRowsAndWidth::barTextClearOfItsButtons()
{
	QFETCH(QString, language);
	QFETCH(int, width);
	QFETCH(bool, call);

	QVERIFY(showMain());
	core_->setLanguageMode(language);
	window_->resize(width, 560);
	addLine("l1");
	addLine("l2");
	/* Two lines: the bar names the forwarded one. */
	deliver("forward.state", {{"account", "l1"}, {"mode", "internal"}, {"to", "204"}, {"supported", false},
				  {"assumed", true}});
	deliver("forward.state", {{"account", "l2"}, {"mode", "off"}, {"supported", true}});
	if (call)
		callState("c1", "ringing", {{"account", "l1"}});
	QTRY_COMPARE(window_->contentItem()->width(), double(width));
	QVERIFY(QQuickTest::qWaitForPolish(window_));

	if (const QString shots = qEnvironmentVariable("SETTINGS_SHOTS"); !shots.isEmpty())
		QVERIFY(window_->grabWindow().save(
			shots + "/bar-" + QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-") + ".png"));
	QQuickItem *bar = item("forwardBanner");
	QQuickItem *text = item("forwardText");
	QVERIFY(bar && text && bar->isVisible());
	const QRectF barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
	const QRectF textBox = text->mapRectToScene(
		QRectF(0, 0, text->property("contentWidth").toDouble(), text->property("contentHeight").toDouble()));
	QVERIFY2(barBox.contains(textBox), qPrintable(QString("%1 outside the bar").arg(text->property("text").toString())));
	for (const char *name : {"forwardChange", "forwardOff"}) {
		QQuickItem *button = item(name);
		QVERIFY(button);
		const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
		QVERIFY2(!box.intersects(textBox), name);
		QVERIFY2(barBox.contains(box), name);
	}
}

QTEST_MAIN(TestRowsAndWidth)
#include "tst_rowsandwidth.moc"
