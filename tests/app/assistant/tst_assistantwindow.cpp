// The audio assistant's window offscreen over the bridge on the scripted
// core: its width rule, the ring step clicked where its probe says and
// silenced with Space or Escape, the microphone rows and notes, the voice
// test's wave and the summary's lines, French, and the main window
// offering it once a line is up.
#include "core_double.h"
#include "quick_texts.h"
#include "reader_tree.h"
#include "screen_test.h"

#include <QAccessible>
#include <QQmlContext>
#include <QSettings>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <functional>

namespace {

QByteArray windowQml(int width, int height = 600)
{
	return QByteArray("import QtQuick\nimport SvIlo\nWindow { width: ") + QByteArray::number(width) +
	       "; height: " + QByteArray::number(height) + "; visible: true\n  AudioAssistant {} }";
}

QJsonObject device(const QString &name, bool isDefault = false, bool muted = false)
{
	return {{"driver", "pulse"}, {"name", name}, {"description", "Device " + name},
		{"default", isDefault}, {"muted", muted}};
}

void answerDevices(const QJsonArray &outputs, const QJsonArray &inputs)
{
	CoreDouble::answer("audio.setup_devices",
			   {{"ok", true},
			    {"data", QJsonObject{{"outputs", outputs}, {"inputs", inputs},
						 {"selected", QJsonObject{}}}}});
}

/* The item's box in its window. */
QRectF boxOf(const QQuickItem *item)
{
	return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

/* The texts and controls that an item shows, each one box (a control's
 * own texts are inside it), as far as a clipping view lets them show:
 * their boxes in the window, with a name for the messages. */
void collectParts(QQuickItem *from, const QRectF &clip, QList<QPair<QString, QRectF>> &parts)
{
	for (QQuickItem *child : from->childItems()) {
		if (!child->isVisible() || child->opacity() == 0 || child->width() <= 0 || child->height() <= 0)
			continue;
		const bool text = child->inherits("QQuickText") && !child->property("text").toString().isEmpty();
		if (text || child->inherits("QQuickControl")) {
			const QRectF box = boxOf(child).intersected(clip);
			if (!box.isEmpty())
				parts.append({QStringLiteral("%1 \"%2\"").arg(child->objectName(), child->property("text").toString()), box});
			continue;
		}
		collectParts(child, child->clip() ? clip.intersected(boxOf(child)) : clip, parts);
	}
}

} // namespace

class TestAssistantWindow : public ScreenTest
{
	Q_OBJECT

private slots:
	void widthFollowsTheWindow_data();
	void widthFollowsTheWindow();
	void ringStep();
	void spaceOrEscapeStopsTheRing();
	void anOfferTakesNoKeysTypedBeforeIt();
	void noLabelFollowsTheOutputs_data();
	void noLabelFollowsTheOutputs();
	void microphoneRows();
	void waveBarsFromTheRight();
	void playbackSweep_data();
	void playbackSweep();
	void voiceTestAndSummary_data();
	void voiceTestAndSummary();
	void voiceTestMovesNoButton_data();
	void voiceTestMovesNoButton();
	void ringAndHintMoveNoButton_data();
	void ringAndHintMoveNoButton();
	void escapeLeavesFromWhereTheStepPutsTheKeys_data();
	void escapeLeavesFromWhereTheStepPutsTheKeys();
	void theOpenListSaysTheEntryTheKeysAreOn();
	void frenchAndDark();
	void nothingOverlapsAtTheSmallestWindow_data();
	void nothingOverlapsAtTheSmallestWindow();
	void stepsAreMarkedDoneOnlyWhenPassed_data();
	void stepsAreMarkedDoneOnlyWhenPassed();
	void theMainWindowOffersItOnce();
	void aDoubleClickGoesOneStep_data();
	void aDoubleClickGoesOneStep();
	void theWindowBehindIsDimmed();
	void theChosenMicrophoneReadsChecked();

private:
	QObject *setup() const
	{
		return engine_->rootContext()->contextProperty("AudioSetup").value<QObject *>();
	}
	void call(const char *method) { QMetaObject::invokeMethod(setup(), method); }
	void call(const char *method, bool arg) { QMetaObject::invokeMethod(setup(), method, Q_ARG(bool, arg)); }
	/* The window shown with the assistant opened by start() on step 1
	 * with these devices. */
	QJsonObject openWith(const QJsonArray &outputs, const QJsonArray &inputs,
			     const char *how = "start");
};

QJsonObject TestAssistantWindow::openWith(const QJsonArray &outputs, const QJsonArray &inputs,
					  const char *how)
{
	if (!show(windowQml(800)))
		return {};
	call(how);
	answerDevices(outputs, inputs);
	return nextProbe("audio-assistant");
}

void TestAssistantWindow::widthFollowsTheWindow_data()
{
	QTest::addColumn<int>("window");
	QTest::addColumn<int>("width");
	QTest::newRow("narrow") << 500 << 452;
	QTest::newRow("wide") << 1040 << 660;
}

void TestAssistantWindow::widthFollowsTheWindow()
{
	QFETCH(int, window);
	QFETCH(int, width);
	QVERIFY(show(windowQml(window)));
	call("start");
	QObject *popup = root_->findChild<QObject *>("audioAssistant");
	QVERIFY(popup);
	QTRY_VERIFY(popup->property("opened").toBool());
	QCOMPARE(popup->property("width").toInt(), width);
}

void TestAssistantWindow::ringStep()
{
	QJsonObject r = openWith({device("a", true), device("b")}, {}, "offerIfDue");
	QCOMPARE(r.value("outputs").toInt(), 2);
	QCOMPARE(r.value("output").toInt(), 0);
	QVERIFY(!r.value("later").isNull());
	QVERIFY(r.value("back").isNull());
	QVERIFY(r.value("yes").isNull());
	QCOMPARE(textOf("nextButton"), QString("Skip"));
	QCOMPARE(textOf("ringButton"), QString("Play the ring"));

	const QJsonValue ringAt = r.value("ringButton");
	QVERIFY(clickAt(ringAt));
	QCOMPARE(argsOf("audio.ring_test").value("device").toString(), QString("a"));
	r = nextProbe("audio-assistant");
	QCOMPARE(r.value("ring").toString(), QString("ringing"));
	/* The question shows below: the button stays under the pointer. */
	QCOMPARE(r.value("ringButton"), ringAt);
	QCOMPARE(textOf("ringButton"), QString("Pause"));
	QVERIFY(clickAt(r.value("no")));
	QCOMPARE(argsOf("audio.ring_test").value("device").toString(), QString("b"));

	/* The ring file played to its end. */
	deliver("audio.ring_test", {{"done", true}});
	r = nextProbe("audio-assistant");
	QCOMPARE(r.value("ring").toString(), QString("ended"));
	QCOMPARE(textOf("ringButton"), QString("Play the ring"));
	QVERIFY(!r.value("yes").isNull());

	QVERIFY(clickAt(r.value("yes")));
	/* Heard: calls and the ring go to that output from now on. */
	QCOMPARE(countOf("audio.select"), 2);
	QCOMPARE(argsOf("audio.select"),
		 QJsonObject({{"alert", QJsonObject{{"driver", "pulse"}, {"name", "b"}}}}));
	r = nextProbe("audio-assistant");
	QCOMPARE(r.value("step").toInt(), 2);
	QVERIFY(r.value("later").isNull());
	QVERIFY(r.value("ringButton").isNull());
	QVERIFY(r.value("yes").isNull());
	QVERIFY(r.value("replay").isNull());
	QVERIFY(!r.value("next").isNull());
	QVERIFY(!r.value("back").isNull());
}

void TestAssistantWindow::spaceOrEscapeStopsTheRing()
{
	QJsonObject r = openWith({device("a")}, {}, "offerIfDue");
	QVERIFY(clickAt(r.value("ringButton")));
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(setup()->property("ringState").toString(), QString("paused"));
	QCOMPARE(argsOf("audio.ring_test"), QJsonObject({{"stop", true}}));

	/* Paused: Space is no silence; Escape silences a ring and a second
	 * one puts the offer away. */
	call("toggleRing");
	QTest::keyClick(window_, Qt::Key_Escape);
	QCOMPARE(setup()->property("ringState").toString(), QString("paused"));
	QVERIFY(setup()->property("open").toBool());
	QTest::keyClick(window_, Qt::Key_Escape);
	QVERIFY(!setup()->property("open").toBool());
	QCOMPARE(QSettings(TestHome::settingsFile(), QSettings::IniFormat)
			 .value("audio/assistant_offered"),
		 QVariant(true));
}

/* Offered, the assistant opens by itself while the user may be typing
 * elsewhere: the keys that come on act on nothing in it (no output is
 * picked, no ring starts) until the user moves them in with Tab. */
void TestAssistantWindow::anOfferTakesNoKeysTypedBeforeIt()
{
	QJsonObject r = openWith({device("a"), device("b")}, {}, "offerIfDue");
	QCOMPARE(r.value("output").toInt(), 0);
	QObject *popup = root_->findChild<QObject *>("audioAssistant");
	QVERIFY(popup);
	QTRY_VERIFY(popup->property("opened").toBool());
	for (Qt::Key key : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Return, Qt::Key_Down, Qt::Key_Space,
			    Qt::Key_Return})
		QTest::keyClick(window_, key);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(countOf("audio.ring_test"), 0);
	r = nextProbe("audio-assistant");
	QCOMPARE(r.value("output").toInt(), 0);
	QCOMPARE(r.value("ring").toString(), QString("idle"));
	QCOMPARE(item("outputCombo")->property("displayText").toString(), QString("Device a"));
	QCOMPARE(textOf("ringButton"), QString("Play the ring"));
	QVERIFY(setup()->property("open").toBool());

	/* Moved in, the keys act there. */
	QTest::keyClick(window_, Qt::Key_Tab);
	QQuickItem *focused = window_->activeFocusItem();
	QVERIFY(focused && focused->isVisible());
	QVERIFY(focused->objectName().endsWith("Button") || focused->objectName() == "outputCombo");
}

void TestAssistantWindow::noLabelFollowsTheOutputs_data()
{
	QTest::addColumn<int>("outputs");
	QTest::addColumn<QString>("label");
	QTest::newRow("one") << 1 << "No";
	QTest::newRow("two") << 2 << "No, try the next output";
}

void TestAssistantWindow::noLabelFollowsTheOutputs()
{
	QFETCH(int, outputs);
	QFETCH(QString, label);
	QJsonArray list;
	for (int i = 0; i < outputs; i++)
		list.append(device(QString::number(i)));
	openWith(list, {});
	call("toggleRing");
	QCOMPARE(textOf("noButton"), label);
}

void TestAssistantWindow::microphoneRows()
{
	openWith({}, {device("a", false, true), device("b", true), device("c")});
	QVERIFY(!item("ringButton")->isEnabled());
	call("next");
	QJsonObject r = nextProbe("audio-assistant");
	QCOMPARE(r.value("step").toInt(), 2);
	QVERIFY(r.value("muted").toBool());
	QVERIFY(!r.value("unmute").isNull());
	QVERIFY(clickAt(r.value("unmute")));
	QCOMPARE(argsOf("audio.mic_monitor").value("devices").toArray().size(), 3);
	QCOMPARE(argsOf("audio.unmute"), QJsonObject({{"name", "a"}}));

	deliver("audio.mic_levels",
		{{"devices",
		  QJsonArray{QJsonObject{{"driver", "pulse"}, {"name", "a"}, {"level_db", -90},
					 {"error", "device_error"}},
			     QJsonObject{{"driver", "pulse"}, {"name", "b"}, {"level_db", -20},
					 {"voice", true}},
			     QJsonObject{{"driver", "pulse"}, {"name", "c"}, {"level_db", -90},
					 {"silent", true}}}}});
	r = nextProbe("audio-assistant");
	QCOMPARE(r.value("input").toInt(), 1);
	QCOMPARE(r.value("heard").toArray(), QJsonArray({false, true, false}));
	QCOMPARE(r.value("silent").toArray(), QJsonArray({false, false, true}));
	QCOMPARE(textOf("status", item("micRow0")), QString("Unavailable"));
	QCOMPARE(textOf("status", item("micRow1")), QString("Voice detected"));
	QCOMPARE(textOf("status", item("micRow2")), QString("No sound"));

	/* A click on a row chooses it; Space on a focused row too. */
	QQuickItem *row = item("micRow2");
	QVERIFY(clickAt(centreOf(row)));
	QCOMPARE(setup()->property("inputIndex").toInt(), 2);
	item("micRow0")->forceActiveFocus();
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(setup()->property("inputIndex").toInt(), 0);
}

void TestAssistantWindow::waveBarsFromTheRight()
{
	openWith({}, {});
	call("next");
	call("next");
	QJsonArray levels;
	for (int i = 0; i < 37; i++)
		levels.append(0.5);
	levels.append(0.25);
	levels.append(0);
	levels.append(2);
	deliver("audio.voice_test", {{"phase", "listening"}, {"levels", levels}});
	QQuickItem *wave = item("wave");
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QList<QQuickItem *> bars;
	for (QQuickItem *child : wave->childItems())
		if (child->property("at").isValid())
			bars.append(child);
	QCOMPARE(bars.size(), 160);
	std::sort(bars.begin(), bars.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
	const double cell = wave->height() - 16;
	QCOMPARE(bars.at(159)->height(), cell);
	QCOMPARE(bars.at(158)->height(), 2.0);
	QCOMPARE(bars.at(157)->height(), cell / 2);
	QVERIFY(bars.at(120)->height() > 2);
	QCOMPARE(bars.at(119)->height(), 2.0);
	QCOMPARE(bars.at(0)->height(), 2.0);
}

void TestAssistantWindow::playbackSweep_data()
{
	QTest::addColumn<int>("durationMs");
	QTest::addColumn<int>("sweepMs");
	QTest::newRow("3 s") << 3000 << 3000;
	QTest::newRow("short") << 150 << 200;
	QTest::newRow("none") << 0 << 200;
}

void TestAssistantWindow::playbackSweep()
{
	QFETCH(int, durationMs);
	QFETCH(int, sweepMs);
	openWith({}, {});
	call("next");
	call("next");
	QJsonArray peaks;
	for (int i = 0; i < 120; i++)
		peaks.append(0.5);
	deliver("audio.voice_test", {{"phase", "playing"}, {"peaks", peaks},
				     {"duration_ms", durationMs}, {"heard", true}});
	QObject *sweep = root_->findChild<QObject *>("progressAnim");
	QVERIFY(sweep);
	QCOMPARE(sweep->property("duration").toInt(), sweepMs);
	/* The played part lights from the left; the rest is dimmed. */
	QObject *popup = root_->findChild<QObject *>("audioAssistant");
	QMetaObject::invokeMethod(sweep, "stop");
	popup->setProperty("playProgress", 0.5);
	QQuickItem *wave = item("wave");
	int lit = 0;
	for (QQuickItem *bar : wave->childItems())
		if (bar->property("lit").toBool())
			++lit;
	QCOMPARE(lit, 61);
	deliver("audio.voice_test", {{"phase", "done"}});
	lit = 0;
	for (QQuickItem *bar : wave->childItems())
		if (bar->property("lit").toBool())
			++lit;
	QCOMPARE(lit, 120);
	/* A new step drops the sweep. */
	call("next");
	QCOMPARE(popup->property("playProgress").toDouble(), -1.0);
}

void TestAssistantWindow::voiceTestAndSummary_data()
{
	QTest::addColumn<bool>("recorded");
	QTest::addColumn<bool>("heard");
	QTest::addColumn<QString>("summary");
	QTest::addColumn<QString>("title");
	QTest::newRow("heard") << true << true << "Your voice was recorded and played back."
			       << "Your audio is ready.";
	QTest::newRow("no voice") << true << false << "No voice detected."
				  << "Your voice wasn't heard: check the microphone.";
	QTest::newRow("skipped") << false << false << "Not done."
				 << "Your devices are chosen, but not tested.";
}

void TestAssistantWindow::voiceTestAndSummary()
{
	QFETCH(bool, recorded);
	QFETCH(bool, heard);
	QFETCH(QString, summary);
	QFETCH(QString, title);
	openWith({device("spk")}, {device("mic")});
	call("next");
	call("next");
	QCOMPARE(argsOf("audio.voice_test").value("player").toString(), QString("spk"));
	QJsonObject r = nextProbe("audio-assistant");
	QCOMPARE(r.value("voice").toString(), QString("listening"));
	if (recorded) {
		QJsonArray peaks;
		for (int i = 0; i < 120; i++)
			peaks.append(0.25);
		deliver("audio.voice_test", {{"phase", "recording"}, {"levels", QJsonArray{0.5, 0.1}}});
		deliver("audio.voice_test", {{"phase", "playing"}, {"peaks", peaks},
					     {"duration_ms", 3000}, {"heard", heard}});
		deliver("audio.voice_test", {{"phase", "done"}});
		r = nextProbe("audio-assistant");
		QVERIFY(!r.value("replay").isNull());
		QVERIFY(!r.value("again").isNull());
		QCOMPARE(item("wave")->property("slots").toInt(), 120);
		QCOMPARE(item("wave")->property("progress").toDouble(), 1.0);
		QVERIFY(clickAt(r.value("replay")));
		QCOMPARE(countOf("audio.voice_replay"), 1);
	}
	QVERIFY(clickAt(nextProbe("audio-assistant").value("next")));
	/* Finished: the devices of the walk are the ones in use. */
	QCOMPARE(countOf("audio.select"), 3);
	QCOMPARE(argsOf("audio.select"),
		 QJsonObject({{"source", QJsonObject{{"driver", "pulse"}, {"name", "mic"}}}}));
	QCOMPARE(textOf("summaryOutput"), QString("Device spk"));
	QCOMPARE(textOf("summaryInput"), QString("Device mic"));
	QCOMPARE(textOf("summaryVoice"), summary);
	QCOMPARE(textOf("summaryTitle"), title);
	QCOMPARE(textOf("nextButton"), QString("Done"));
}

void TestAssistantWindow::voiceTestMovesNoButton_data()
{
	QTest::addColumn<QString>("lang");
	QTest::newRow("English") << "en";
	QTest::newRow("French") << "fr";
}

/* The voice test goes on, recorded, played with no voice heard, done,
 * then failed: the window keeps its size, and Back and Finish (and the
 * close button) stay where the pointer found them. */
void TestAssistantWindow::voiceTestMovesNoButton()
{
	QFETCH(QString, lang);
	core_->setLanguageMode(lang);
	openWith({device("spk")}, {device("mic")});
	call("next");
	call("next");
	QCOMPARE(nextProbe("audio-assistant").value("voice").toString(), QString("listening"));
	const auto places = [this] {
		QStringList at;
		for (const char *name : {"backButton", "nextButton", "closeButton"}) {
			const QPointF p = item(name)->mapToScene({0, 0});
			at << QStringLiteral("%1 %2,%3").arg(name).arg(p.x()).arg(p.y());
		}
		return at;
	};
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QStringList first = places();
	QJsonArray peaks;
	for (int i = 0; i < 120; i++)
		peaks.append(0.25);
	const QList<QJsonObject> phases{
		{{"phase", "recording"}, {"levels", QJsonArray{0.5, 0.1}}},
		{{"phase", "playing"}, {"peaks", peaks}, {"duration_ms", 4000}, {"heard", false}},
		{{"phase", "done"}},
		{{"phase", "error"}, {"error", "no_device"}},
	};
	for (const QJsonObject &phase : phases) {
		deliver("audio.voice_test", phase);
		QCOMPARE(setup()->property("voicePhase").toString(), phase.value("phase").toString());
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		QCOMPARE(places(), first);
	}
}

void TestAssistantWindow::ringAndHintMoveNoButton_data()
{
	QTest::addColumn<QString>("lang");
	QTest::addColumn<QSize>("size");
	QTest::newRow("English, smallest") << "en" << QSize(760, 560);
	QTest::newRow("French, smallest") << "fr" << QSize(760, 560);
	QTest::newRow("English, 1040 x 680") << "en" << QSize(1040, 680);
	QTest::newRow("French, 1040 x 680") << "fr" << QSize(1040, 680);
}

/* An offer on step 1 as the ring plays, goes on to the next output, rings
 * out and finds no output heard, then step 2 as its hint comes: the
 * window keeps its size, and the buttons of its footer and heading stay
 * where the pointer found them, at the smallest main window and at one
 * where the window has room to grow. */
void TestAssistantWindow::ringAndHintMoveNoButton()
{
	QFETCH(QString, lang);
	QFETCH(QSize, size);
	QVERIFY(showMain());
	core_->setLanguageMode(lang);
	window_->resize(size);
	QTRY_COMPARE(window_->contentItem()->size(), QSizeF(size));
	core_->setPref("audio/assistant_offered", false);
	call("offerIfDue");
	answerDevices({device("a"), device("b")}, {device("m1"), device("m2", true)});
	QCOMPARE(nextProbe("audio-assistant").value("outputs").toInt(), 2);
	const auto places = [this](const QStringList &names) {
		QStringList at;
		for (const QString &name : names) {
			const QQuickItem *shown = item(name);
			const QPointF p = shown && shown->isVisible() ? shown->mapToScene({0, 0}) : QPointF(-1, -1);
			at << QStringLiteral("%1 %2,%3").arg(name).arg(p.x()).arg(p.y());
		}
		return at;
	};
	const QStringList stepOne{"laterButton", "nextButton", "closeButton", "ringButton"};
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QStringList first = places(stepOne);
	QVERIFY2(!first.join(' ').contains("-1,-1"), qPrintable(first.join('\n')));
	const QList<std::function<void()>> rings{
		[this] { QVERIFY(clickAt(centreOf(item("ringButton")))); },
		[this] { call("answerRing", false); },
		[this] { deliver("audio.ring_test", {{"done", true}}); },
		[this] { call("answerRing", false); },
	};
	const QStringList states{"ringing", "ringing", "ended", "idle"};
	for (qsizetype i = 0; i < rings.size(); ++i) {
		rings[i]();
		QCOMPARE(setup()->property("ringState").toString(), states[i]);
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		QCOMPARE(places(stepOne), first);
	}
	QVERIFY(setup()->property("noOutputHeard").toBool());

	call("next");
	const QStringList stepTwo{"backButton", "nextButton", "closeButton"};
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QStringList before = places(stepTwo);
	QVERIFY(QMetaObject::invokeMethod(setup()->findChild<QTimer *>("micHintTimer"), "timeout"));
	QVERIFY(setup()->property("micHint").toBool());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(places(stepTwo), before);
}

void TestAssistantWindow::escapeLeavesFromWhereTheStepPutsTheKeys_data()
{
	QTest::addColumn<int>("step");
	QTest::addColumn<QString>("focused");
	QTest::addColumn<int>("applied");
	QTest::newRow("the output") << 1 << "outputCombo" << 0;
	QTest::newRow("a microphone") << 2 << "micRow0" << 2;
	QTest::newRow("the voice test") << 3 << "nextButton" << 3;
}

/* Escape puts the assistant away with the keys where each step puts them
 * (the output's chooser, the first microphone, the button that goes on);
 * the devices of the steps gone through are in use, none other. */
void TestAssistantWindow::escapeLeavesFromWhereTheStepPutsTheKeys()
{
	QFETCH(int, step);
	QFETCH(QString, focused);
	QFETCH(int, applied);
	QVERIFY(showMain());
	call("start");
	answerDevices({device("a"), device("b")}, {device("m1"), device("m2")});
	for (int n = 1; n < step; n++)
		call("next");
	QCOMPARE(setup()->property("step").toInt(), step);
	QTRY_VERIFY2(item(focused) && item(focused)->hasActiveFocus(),
		     qPrintable(QStringLiteral("the keys are on %1").arg(
			     window_->activeFocusItem() ? window_->activeFocusItem()->objectName() : "nothing")));
	QCOMPARE(countOf("audio.select"), applied);
	QTest::keyClick(window_, Qt::Key_Escape);
	QVERIFY(!setup()->property("open").toBool());
	QCOMPARE(countOf("audio.select"), applied);
}

/* The output's list, opened from the keys: the entry the arrow keys are on
 * is the one a screen reader finds focused, as the keys move. */
void TestAssistantWindow::theOpenListSaysTheEntryTheKeysAreOn()
{
	openWith({device("a"), device("b"), device("c")}, {});
	QQuickItem *combo = item("outputCombo");
	QTRY_VERIFY(combo->hasActiveFocus());
	screenReaderStarts();
	QTest::keyClick(window_, Qt::Key_Space);
	QObject *list = combo->property("popup").value<QObject *>();
	QTRY_VERIFY(list->property("opened").toBool());
	const auto focusedEntries = [this] {
		QStringList out;
		for (QAccessibleInterface *entry : shownOfRole(window_, QAccessible::ListItem))
			if (entry->state().focused)
				out << entry->text(QAccessible::Name);
		return out;
	};
	QVERIFY2(focusedEntries() == QStringList{"Device a"}, qPrintable(readOut(window_)));
	QTest::keyClick(window_, Qt::Key_Down);
	QCOMPARE(focusedEntries(), QStringList{"Device b"});
	QTest::keyClick(window_, Qt::Key_Down);
	QCOMPARE(focusedEntries(), QStringList{"Device c"});
	QTest::keyClick(window_, Qt::Key_Up);
	QCOMPARE(focusedEntries(), QStringList{"Device b"});
	/* Return takes it; the list closed, no entry claims the keys. */
	QTest::keyClick(window_, Qt::Key_Return);
	QTRY_VERIFY(!list->property("visible").toBool());
	QCOMPARE(argsOf("audio.ring_test").value("device").toString(), QString("b"));
	QVERIFY(focusedEntries().isEmpty());
}

void TestAssistantWindow::frenchAndDark()
{
	theme()->setProperty("mode", "dark");
	QVERIFY(showMain());
	core_->setLanguageMode(QStringLiteral("fr"));
	window_->resize(760, 560);
	core_->setPref("audio/assistant_offered", false);
	call("offerIfDue");
	answerDevices({device("a"), device("b")}, {device("mic", false, true)});
	call("toggleRing");
	nextProbe("audio-assistant");
	QCOMPARE(textOf("nextButton"), QString("Passer"));
	QCOMPARE(textOf("laterButton"), QString("Plus tard"));
	QCOMPARE(textOf("noButton"), QString("Non, essayer la sortie suivante"));
	/* The French texts put no space before "?" and ";". */
	QVERIFY2(visibleTexts(item("speakerPage")).contains("Entendez-vous la sonnerie?"),
		 qPrintable(visibleTexts(item("speakerPage")).join('\n')));
	window_->grabWindow().save(QDir::temp().filePath("svilo-assistant-fr-1.png"));
	/* Every control within the window. */
	for (const char *name : {"ringButton", "yesButton", "noButton", "nextButton", "laterButton"}) {
		const QPoint at = centreOf(item(name));
		QVERIFY2(at.x() > 0 && at.x() < 760 && at.y() > 0 && at.y() < 560, name);
	}
	call("next");
	QJsonObject r = nextProbe("audio-assistant");
	QCOMPARE(textOf("status", item("micRow0")), QString("Coupé"));
	QVERIFY2(visibleTexts(item("micPage"))
			 .contains("Parlez normalement, par exemple comptez jusqu’à dix. Le micro qui vous entend "
				   "est choisi; cliquez sur un autre pour le choisir à la place."),
		 qPrintable(visibleTexts(item("micPage")).join('\n')));
	QVERIFY(!r.value("unmute").isNull());
	window_->grabWindow().save(QDir::temp().filePath("svilo-assistant-fr-2.png"));
	call("next");
	call("next");
	nextProbe("audio-assistant");
	QCOMPARE(textOf("summaryVoice"), QString("Non effectué."));
	QCOMPARE(textOf("summaryTitle"), QString("Vos appareils sont choisis, mais pas testés."));
	window_->grabWindow().save(QDir::temp().filePath("svilo-assistant-fr-4.png"));
}

void TestAssistantWindow::nothingOverlapsAtTheSmallestWindow_data()
{
	QTest::addColumn<QString>("lang");
	QTest::newRow("English") << "en";
	QTest::newRow("French") << "fr";
}

/* The smallest main window, each step with all it can show at once: no
 * text or control over another, each inside the window. Step 1 as a
 * person meets it: nothing found, then a device plugged in, then the ring
 * played with a click; its question comes under the ring button. */
void TestAssistantWindow::nothingOverlapsAtTheSmallestWindow()
{
	QFETCH(QString, lang);
	QVERIFY(showMain());
	core_->setLanguageMode(lang);
	window_->resize(760, 560);
	QQuickItem *frame = nullptr;
	const auto checkParts = [&](const QString &what) {
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		QList<QPair<QString, QRectF>> parts;
		collectParts(frame, boxOf(frame), parts);
		QVERIFY2(parts.size() >= 6, qPrintable(what));
		for (qsizetype i = 0; i < parts.size(); ++i) {
			QVERIFY2(QRectF(0, 0, 760, 560).contains(parts[i].second),
				 qPrintable(what + ": " + parts[i].first + " outside the window"));
			for (qsizetype j = i + 1; j < parts.size(); ++j) {
				const QRectF both = parts[i].second.intersected(parts[j].second);
				QVERIFY2(both.width() < 1 || both.height() < 1,
					 qPrintable(QStringLiteral("%1: %2 over %3").arg(what, parts[i].first, parts[j].first)));
			}
		}
		window_->grabWindow().save(QDir::temp().filePath(
			QStringLiteral("svilo-assistant-%1-%2.png").arg(lang, QString(what).replace(' ', '-'))));
	};

	call("start");
	answerDevices({}, {});
	nextProbe("audio-assistant");
	QObject *popup = root_->findChild<QObject *>("audioAssistant");
	QVERIFY(popup);
	frame = popup->property("contentItem").value<QQuickItem *>()->parentItem();
	checkParts("nothing found");
	deliver("audio.device", {{"action", "added"}, {"device", "card"}});
	answerDevices({device("a"), device("b")}, {device("m1", false, true), device("m2", true, true)});
	answerDevices({device("a"), device("b")}, {device("m1", false, true), device("m2", true, true)});
	QJsonObject r = nextProbe("audio-assistant");
	QCOMPARE(r.value("outputs").toInt(), 2);
	const QJsonValue ringAt = r.value("ringButton");
	QVERIFY(clickAt(ringAt));
	r = nextProbe("audio-assistant");
	QCOMPARE(r.value("ring").toString(), QString("ringing"));
	QCOMPARE(r.value("ringButton"), ringAt);
	QVERIFY(pointOf(r.value("yes")).y() > pointOf(ringAt).y());
	checkParts("ringing");
	/* Every output unheard, rung again to its end. */
	call("answerRing", false);
	call("answerRing", false);
	call("toggleRing");
	deliver("audio.ring_test", {{"done", true}});
	QVERIFY(setup()->property("noOutputHeard").toBool());
	QCOMPARE(setup()->property("ringState").toString(), QString("ended"));
	checkParts("ring ended");

	call("next");
	QVERIFY(QMetaObject::invokeMethod(setup()->findChild<QTimer *>("micHintTimer"), "timeout"));
	QVERIFY(setup()->property("micHint").toBool());
	checkParts("microphones");

	call("next");
	QJsonArray peaks;
	for (int i = 0; i < 120; i++)
		peaks.append(0.25);
	deliver("audio.voice_test", {{"phase", "playing"}, {"peaks", peaks}, {"duration_ms", 4000}, {"heard", false}});
	checkParts("voice test");

	call("next");
	checkParts("summary");
}

void TestAssistantWindow::stepsAreMarkedDoneOnlyWhenPassed_data()
{
	QTest::addColumn<bool>("ringHeard");
	QTest::addColumn<bool>("micHeard");
	QTest::addColumn<bool>("voiceHeard");
	QTest::addColumn<QString>("marks");
	QTest::newRow("all passed") << true << true << true << "✓✓✓";
	QTest::newRow("all skipped") << false << false << false << "!!!";
	QTest::newRow("ring heard, no sound") << true << false << false << "✓!!";
}

/* The summary's marks of the three steps: a tick only for a step that
 * passed (the ring heard; the chosen microphone heard the user; the voice
 * test heard a voice), a warning mark for one left without. */
void TestAssistantWindow::stepsAreMarkedDoneOnlyWhenPassed()
{
	QFETCH(bool, ringHeard);
	QFETCH(bool, micHeard);
	QFETCH(bool, voiceHeard);
	QFETCH(QString, marks);
	openWith({device("spk")}, {device("mic")});
	if (ringHeard) {
		call("toggleRing");
		call("answerRing", true);
	} else {
		call("next");
	}
	QCOMPARE(setup()->property("step").toInt(), 2);
	deliver("audio.mic_levels",
		{{"devices", QJsonArray{QJsonObject{{"driver", "pulse"}, {"name", "mic"}, {"level_db", micHeard ? -20 : -90},
						    {"voice", micHeard}, {"silent", !micHeard}}}}});
	call("next");
	if (voiceHeard) {
		QJsonArray peaks;
		for (int i = 0; i < 120; i++)
			peaks.append(0.5);
		deliver("audio.voice_test", {{"phase", "playing"}, {"peaks", peaks}, {"duration_ms", 3000}, {"heard", true}});
	}
	call("next");
	QCOMPARE(setup()->property("step").toInt(), 4);
	QString shown;
	for (int n = 1; n <= 3; n++) {
		QQuickItem *mark = item(QStringLiteral("stepMark%1").arg(n));
		QVERIFY(mark && mark->isVisible());
		shown += textOf("stepMarkText", mark);
		const QColor fill = mark->property("color").value<QColor>();
		QCOMPARE(fill, themeColor(shown.endsWith("✓") ? "successFill" : "warningFill"));
	}
	QCOMPARE(shown, marks);
}

void TestAssistantWindow::theMainWindowOffersItOnce()
{
	QVERIFY(showMain());
	core_->setPref("audio/assistant_offered", false);
	addLine("a", "registered");
	QTRY_VERIFY(setup()->property("open").toBool());
	QVERIFY(setup()->property("offered").toBool());
	/* A call coming in closes it. */
	callState("c1", "incoming");
	QTRY_VERIFY(!setup()->property("open").toBool());
	callState("c1", "ended");
	QVERIFY(!setup()->property("open").toBool());
}


void TestAssistantWindow::aDoubleClickGoesOneStep_data()
{
	QTest::addColumn<bool>("doubleClick");
	QTest::newRow("a double click") << true;
	QTest::newRow("two quick clicks") << false;
}

/* "Skip", "Next" and "Finish" stand on one spot: a double click there (or
 * two clicks in a double click's time) goes one step, never past the
 * microphone; a click once that time is over goes on. */
void TestAssistantWindow::aDoubleClickGoesOneStep()
{
	QFETCH(bool, doubleClick);
	QJsonObject r = openWith({device("a", true)}, {device("mic", true)});
	const QPoint next = pointOf(r.value("next"));
	QVERIFY(doubleClick ? doubleClickAt(next) : clickAt(next) && clickAt(next));
	r = nextProbe("audio-assistant");
	QCOMPARE(r.value("step").toInt(), 2);
	QCOMPARE(pointOf(r.value("next")), next);

	QObject *settle = root_->findChild<QObject *>("stepSettle");
	QVERIFY(settle);
	QTRY_VERIFY(!settle->property("running").toBool());
	QVERIFY(clickAt(next));
	QCOMPARE(nextProbe("audio-assistant").value("step").toInt(), 3);
}

/* While it shows, the rest of the window is dimmed, not covered: a pixel
 * of the page behind is the page's colour under the overlay's at 0.55. */
void TestAssistantWindow::theWindowBehindIsDimmed()
{
	QVERIFY(show("import QtQuick\nimport SvIlo\nWindow { width: 800; height: 600; visible: true\n"
		     "  color: Theme.bg\n  AudioAssistant {} }"));
	call("start");
	answerDevices({device("a", true)}, {});
	QObject *popup = root_->findChild<QObject *>("audioAssistant");
	QTRY_VERIFY(popup->property("opened").toBool());

	const QColor page = themeColor("bg");
	const QColor shade = themeColor("overlayBg");
	const auto blend = [](int under, int over) { return qRound(under * 0.45 + over * 0.55); };
	const QColor wanted(blend(page.red(), shade.red()), blend(page.green(), shade.green()),
			    blend(page.blue(), shade.blue()));
	const auto near = [&](const QColor &c) {
		return qAbs(c.red() - wanted.red()) <= 3 && qAbs(c.green() - wanted.green()) <= 3 &&
		       qAbs(c.blue() - wanted.blue()) <= 3;
	};
	QColor seen;
	QTRY_VERIFY2(near(seen = window_->grabWindow().pixelColor(6, 6)),
		     qPrintable(QStringLiteral("behind the assistant %1, wanted %2 (page %3)")
					.arg(seen.name(), wanted.name(), page.name())));
}

/* The chosen microphone reads as a checked radio button, the others as
 * not checked; a click moves the check. */
void TestAssistantWindow::theChosenMicrophoneReadsChecked()
{
	openWith({}, {device("a"), device("b", true)});
	call("next");
	QCOMPARE(nextProbe("audio-assistant").value("step").toInt(), 2);
	screenReaderStarts();
	QVERIFY(clickAt(centreOf(item("micRow1"))));
	QTRY_COMPARE(setup()->property("inputIndex").toInt(), 1);
	const auto checked = [&](const char *row) {
		QAccessibleInterface *read = QAccessible::queryAccessibleInterface(item(row));
		return read && read->role() == QAccessible::RadioButton && read->state().checkable &&
		       read->state().checked;
	};
	QVERIFY(checked("micRow1"));
	QVERIFY(!checked("micRow0"));
	QVERIFY(clickAt(centreOf(item("micRow0"))));
	QTRY_VERIFY(checked("micRow0"));
	QVERIFY(!checked("micRow1"));
}

QTEST_MAIN(TestAssistantWindow)
#include "tst_assistantwindow.moc"
