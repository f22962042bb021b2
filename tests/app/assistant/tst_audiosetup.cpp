// The audio assistant alone over a fake link: offered once per settings
// file, its steps, the ring test walking the outputs, the microphone levels
// and the automatic choice, the voice test's phases, and a call closing it.
#include "areas.h"
#include "fake_link.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Plays the core's part by hand: a test opens the assistant, answers its request for the device
// lists, speaks events at it, and then compares the commands it sent with the state it shows. The
// builders below shape that JSON, and openWith() and openOnMics() bring the assistant to step 1 or
// step 2. Link and areas are built anew for each test and data row, so command counts start at
// zero. The assistant's timers are found by object name and fired directly, which spares the tests
// real waiting.
QJsonObject device(const QString &name, bool isDefault = false, bool muted = false)
{
	return {{"driver", "pulse"}, {"name", name}, {"description", name.toUpper()},
		{"default", isDefault}, {"muted", muted}};
}

// An empty player still yields a "selected" entry, but with a name that matches no device. The
// assistant then starts on the default output or, where none is marked, on the first.
QJsonObject lists(const QJsonArray &outputs, const QJsonArray &inputs,
		  const QString &player = {})
{
	return {{"outputs", outputs}, {"inputs", inputs},
		{"selected", QJsonObject{{"player", QJsonObject{{"driver", "pulse"},
								 {"name", player}}}}}};
}

/* One level report: {name, level_db, voice} per input. */
struct Level {
	QString name;
	double db;
	bool voice;
};
// "silent" is false in each row, so level and voice alone decide the outcome. A report may leave
// out listed inputs or name unlisted ones; the tests use both.
QJsonObject levels(const QList<Level> &rows)
{
	QJsonArray devices;
	for (const Level &l : rows)
		devices.append(QJsonObject{{"driver", "pulse"}, {"name", l.name},
					   {"level_db", l.db}, {"voice", l.voice},
					   {"silent", false}});
	return {{"ev", "audio.mic_levels"}, {"devices", devices}};
}

// An empty phase or an empty level array leaves its key out altogether, so voice("", ramp(20)) is
// an event with new levels and no phase. Other keys, such as "peaks" or "error", come in through
// more.
QJsonObject voice(const QString &phase, const QJsonArray &levels = {}, QJsonObject more = {})
{
	more.insert("ev", "audio.voice_test");
	if (!phase.isEmpty())
		more.insert("phase", phase);
	if (!levels.isEmpty())
		more.insert("levels", levels);
	return more;
}

// Each value tells its own index: 0, 0.001, 0.002 and so on. A test can thus see from the first
// value kept how many older ones were dropped.
QJsonArray ramp(int n)
{
	QJsonArray values;
	for (int i = 0; i < n; i++)
		values.append(i / 1000.0);
	return values;
}

} // namespace

class TestAudioSetup : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void offeredOncePerSettingsFile();
	void laterAndStartWhileOpen();
	void levelsMapFromDecibels_data();
	void levelsMapFromDecibels();
	void noOutputHeardAfterEveryOutputRang_data();
	void noOutputHeardAfterEveryOutputRang();
	void theHeardOutputServesCallsAndRing();
	void eachStepAppliesItsChoiceOnGoingOn_data();
	void eachStepAppliesItsChoiceOnGoingOn();
	void aPlugFollowsTheLists_data();
	void aPlugFollowsTheLists();
	void aPauseKeepsTheTimeLeft();
	void theRingEndsOrFallsBack();
	void stepsAndTheirActivity();
	void theVoiceChoosesTheInput();
	void aChosenInputStays();
	void theHintAfterQuiet();
	void aRefreshKeepsTheLevels();
	void unmuteReadsTheListAgain();
	void theVoiceTestFollowsTheCore();
	void theVoiceTestFails();
	void aCallClosesIt();

private:
	AudioAssistant &setup() { return areas_->audioSetup; }
	/* Opens with start() and answers the device list. */
	void openWith(const QJsonObject &reply);
	/* Opens on step 2 with these inputs (no outputs). */
	void openOnMics(const QJsonArray &inputs);
	// Looks the timer up by its object name, so renaming a timer in the assistant breaks these
	// tests at run time, not when they are built.
	QTimer *timer(const char *name) { return setup().findChild<QTimer *>(name); }
	/* The timer's time is up, whatever is left of it. */
	void fire(const char *name) { QVERIFY(QMetaObject::invokeMethod(timer(name), "timeout")); }
	// Counts from the start of the running test, as init() makes a new link. Tests that care about
	// one action take the count before it and compare afterwards.
	int count(const QString &cmd) const { return link_->sentNames().count(cmd); }
	/* The device choices sent so far, in order. */
	QList<QJsonObject> selects() const
	{
		QList<QJsonObject> out;
		for (const FakeLink::Sent &s : link_->sent())
			if (s.cmd == "audio.select")
				out.append(s.args);
		return out;
	}

	// One folder serves the whole run, while link_ and areas_ are replaced around each test.
	QTemporaryDir dir_;
	std::unique_ptr<FakeLink> link_;
	std::unique_ptr<Areas> areas_;
};

void TestAudioSetup::init()
{
	link_ = std::make_unique<FakeLink>();
	areas_ = std::make_unique<Areas>(*link_, dir_.path());
}

void TestAudioSetup::cleanup()
{
	// The areas were built on the link, so they go first and the link outlives them.
	areas_.reset();
	link_.reset();
}

void TestAudioSetup::openWith(const QJsonObject &reply)
{
	setup().start();
	// The request stays open until it is answered here, so a test decides when the lists arrive
	// and can also let them come too late.
	QVERIFY(link_->answer("audio.setup_devices", reply));
}

void TestAudioSetup::openOnMics(const QJsonArray &inputs)
{
	openWith(lists({}, inputs));
	setup().next();
	QCOMPARE(setup().step(), 2);
}

// The mark that the offer was made is stored as soon as the assistant opens, before the user does
// anything. The second offerIfDue() finds it and stays closed.
void TestAudioSetup::offeredOncePerSettingsFile()
{
	QSignalSpy opened(&setup(), &AudioAssistant::openChanged);
	setup().offerIfDue();
	QVERIFY(setup().isOpen());
	QVERIFY(setup().offered());
	QCOMPARE(link_->prefs().value("audio/assistant_offered"), QVariant(true));
	QVERIFY(link_->logLines().join('\n').contains("audio setup: offered"));

	setup().close();
	setup().offerIfDue();
	QVERIFY(!setup().isOpen());
	// One change for opening and one for closing; the refused second offer adds none.
	QCOMPARE(opened.count(), 2);
}

void TestAudioSetup::laterAndStartWhileOpen()
{
	setup().start();
	// Opening by hand is not an offer. An offer that falls due meanwhile is skipped without
	// storing the mark, so it is not used up.
	QVERIFY(!setup().offered());
	setup().offerIfDue();
	QVERIFY(!link_->prefs().contains("audio/assistant_offered"));

	QVERIFY(link_->answer("audio.setup_devices", lists({device("a")}, {})));
	setup().next();
	// start() on an open assistant must not throw the user back to step 1.
	setup().start();
	QCOMPARE(setup().step(), 2);

	// later() stores the mark even though this assistant was opened by hand, so the offer below
	// stays away.
	setup().later();
	QVERIFY(!setup().isOpen());
	QCOMPARE(link_->prefs().value("audio/assistant_offered"), QVariant(true));
	setup().offerIfDue();
	QVERIFY(!setup().isOpen());
}

// The rows fit a straight line from -60 dB to 0 dB, cut off at both ends: level = (db + 60) / 60.
// For example -15 dB gives 45 / 60 = 0.75, while -90 stays at 0 and +6 stays at 1.
void TestAudioSetup::levelsMapFromDecibels_data()
{
	QTest::addColumn<double>("db");
	QTest::addColumn<double>("level");
	QTest::newRow("floor") << -90.0 << 0.0;
	QTest::newRow("-60") << -60.0 << 0.0;
	QTest::newRow("-30") << -30.0 << 0.5;
	QTest::newRow("-15") << -15.0 << 0.75;
	QTest::newRow("0") << 0.0 << 1.0;
	QTest::newRow("above") << 6.0 << 1.0;
}

void TestAudioSetup::levelsMapFromDecibels()
{
	QFETCH(double, db);
	QFETCH(double, level);
	openOnMics({device("a"), device("b")});
	// The report names an input that is not in the list, which must be ignored, and says nothing
	// of b. An input without a report has no "level" key at all, which differs from a level of 0.
	link_->speak(levels({{"a", db, false}, {"elsewhere", 0, true}}));
	const QVariantList inputs = setup().inputs();
	QCOMPARE(inputs.at(0).toMap().value("level").toDouble(), level);
	QVERIFY(!inputs.at(1).toMap().contains("level"));
}

void TestAudioSetup::noOutputHeardAfterEveryOutputRang_data()
{
	QTest::addColumn<int>("outputs");
	// The output indexes expected after each "no" but the last. With three outputs and out1
	// selected the ring starts at 1, goes on to 2 and wraps round to 0; with one output the first
	// "no" already ends the search.
	QTest::addColumn<QList<int>>("rung");
	QTest::newRow("one") << 1 << QList<int>{};
	QTest::newRow("three from the second") << 3 << QList<int>{2, 0};
}

void TestAudioSetup::noOutputHeardAfterEveryOutputRang()
{
	QFETCH(int, outputs);
	QFETCH(QList<int>, rung);
	QJsonArray list;
	for (int i = 0; i < outputs; i++)
		list.append(device(QString("out%1").arg(i)));
	// The selected player decides where the walk starts. The single output gets an empty name and
	// is found as the first in the list.
	openWith(lists(list, {}, outputs > 1 ? "out1" : ""));
	const int first = outputs > 1 ? 1 : 0;
	QCOMPARE(setup().outputIndex(), first);
	setup().startRing();
	QCOMPARE(link_->lastArgs("audio.ring_test").value("device").toString(),
		 QString("out%1").arg(first));

	for (int index : rung) {
		setup().answerRing(false);
		QCOMPARE(setup().outputIndex(), index);
		QCOMPARE(setup().ringState(), QString("ringing"));
		QVERIFY(!setup().noOutputHeard());
		QCOMPARE(link_->lastArgs("audio.ring_test").value("device").toString(),
			 QString("out%1").arg(index));
	}
	// This "no" comes when every output has rung once. The walk stops instead of going round
	// again, and the index stays on the output that rang last: 0 in the row with three.
	setup().answerRing(false);
	QVERIFY(setup().noOutputHeard());
	QCOMPARE(setup().ringState(), QString("idle"));
	QCOMPARE(setup().outputIndex(), rung.isEmpty() ? first : rung.last());
	QCOMPARE(link_->lastArgs("audio.ring_test"), QJsonObject({{"stop", true}}));

	/* Playing again keeps the note; a pick clears it. */
	setup().toggleRing();
	QVERIFY(setup().noOutputHeard());
	// Picking an output also rings it at once, so no separate start is needed before the state is
	// checked.
	setup().chooseOutput(0);
	QVERIFY(!setup().noOutputHeard());
	QCOMPARE(setup().ringState(), QString("ringing"));
}

void TestAudioSetup::theHeardOutputServesCallsAndRing()
{
	// No player is selected, so the default output a is the current one. Its name is shown from
	// the description, which device() writes in capitals.
	openWith(lists({device("a", true), device("b")}, {device("mic")}));
	QCOMPARE(setup().outputName(), QString("A"));
	setup().chooseOutput(1);
	// A "yes" counts for the output picked just before and moves on to step 2 by itself, without
	// next().
	setup().answerRing(true);
	QCOMPARE(setup().step(), 2);
	QCOMPARE(setup().ringState(), QString("idle"));
	QVERIFY(link_->logLines().join('\n').contains("audio setup: step 2"));
	QVERIFY(setup().ringHeard());
	/* "Yes" makes the output heard the one for calls and the ring at once. */
	const QJsonObject b{{"driver", "pulse"}, {"name", "b"}};
	QCOMPARE(selects(), (QList<QJsonObject>{{{"player", b}}, {{"alert", b}}}));
	// No input was picked, yet going on from step 2 applies one: the single microphone in the
	// list.
	setup().next();
	const QJsonObject mic{{"driver", "pulse"}, {"name", "mic"}};
	QCOMPARE(selects(), (QList<QJsonObject>{{{"player", b}}, {{"alert", b}}, {{"source", mic}}}));
	setup().close();
	setup().start();
	QVERIFY(link_->answer("audio.setup_devices", lists({device("a", true), device("b")}, {device("mic")})));

	/* Skipped, or not heard: the ring step didn't pass. */
	setup().back();
	// A pick is not yet an answer. Going on with next() instead of a "yes" reaches step 2 as well,
	// but ringHeard() stays false.
	setup().chooseOutput(0);
	QVERIFY(!setup().ringHeard());
	setup().next();
	QCOMPARE(setup().step(), 2);
	QVERIFY(!setup().ringHeard());
}

// selected is how many of the three choices have been sent by the end: 0 before the output step is
// passed, 2 after it (calls and ring), 3 once the microphone step is passed too.
void TestAudioSetup::eachStepAppliesItsChoiceOnGoingOn_data()
{
	QTest::addColumn<int>("steps");
	// The name of the method that leaves the step, except "call", which stands for an incoming
	// call, and "back", which is repeated until step 1.
	QTest::addColumn<QString>("leave");
	QTest::addColumn<int>("selected");
	QTest::newRow("closed on step 1") << 0 << "close" << 0;
	QTest::newRow("put off on step 1") << 0 << "later" << 0;
	QTest::newRow("closed on step 2") << 1 << "close" << 2;
	QTest::newRow("back to step 1") << 1 << "back" << 2;
	QTest::newRow("closed on step 3") << 2 << "close" << 3;
	QTest::newRow("a call on step 3") << 2 << "call" << 3;
	QTest::newRow("closed on the summary") << 3 << "close" << 3;
	QTest::newRow("done") << 3 << "next" << 3;
}

/* Going on from the output step applies the output for calls and the
 * ring; going on from the microphone step applies the microphone. What a
 * step left without going on chose is not applied, and leaving later
 * takes nothing back. */
void TestAudioSetup::eachStepAppliesItsChoiceOnGoingOn()
{
	QFETCH(int, steps);
	QFETCH(QString, leave);
	QFETCH(int, selected);
	// The test picks b and m1, while a is selected and m2 is the default. The choices sent can
	// therefore not be mistaken for the values the assistant started with.
	openWith(lists({device("a"), device("b")}, {device("m1"), device("m2", true)}, "a"));
	setup().chooseOutput(1);
	for (int i = 0; i < steps; i++) {
		// With steps = 2 the first round leaves step 1, and the second finds step 2, picks m1 and
		// goes on. With steps = 1 the loop ends on step 2 before an input is picked.
		if (setup().step() == 2)
			setup().chooseInput(0);
		setup().next();
	}
	QCOMPARE(setup().step(), steps + 1);
	if (leave == "call")
		link_->speak({{"ev", "call.state"}, {"call", "c1"}, {"state", "ringing"}, {"dir", "in"},
			     {"peer", "sip:200@example.com"}, {"account", "l1"}});
	else if (leave == "back")
		while (setup().step() > 1)
			setup().back();
	else
		QVERIFY(QMetaObject::invokeMethod(&setup(), leave.toLatin1().constData()));
	const QJsonObject b{{"driver", "pulse"}, {"name", "b"}};
	const QList<QJsonObject> all{{{"player", b}},
				     {{"alert", b}},
				     {{"source", QJsonObject{{"driver", "pulse"}, {"name", "m1"}}}}};
	// The choices go out in a fixed order, so the expected list is the first few of all. Comparing
	// whole lists also catches a choice sent twice or taken back on leaving.
	QCOMPARE(selects(), all.mid(0, selected));
}

void TestAudioSetup::aPlugFollowsTheLists_data()
{
	QTest::addColumn<QJsonObject>("before");
	QTest::addColumn<int>("step");
	// The output picked, and so set ringing, before the plug; -1 leaves the ring alone.
	QTest::addColumn<int>("rung");
	QTest::addColumn<QJsonObject>("after");
	QTest::addColumn<int>("output");
	QTest::addColumn<QString>("ring");
	/* The inputs listened to after the plug; -1: the monitor not sent
	 * again. */
	QTest::addColumn<int>("monitored");
	QTest::newRow("a first output") << lists({}, {}) << 1 << -1
					<< lists({device("a")}, {device("mic")}) << 0 << "idle" << -1;
	// The new output comes first in the list and moves b from index 1 to 2. The choice must follow
	// the device, not the number, and the ring must go on.
	QTest::newRow("another output while one rings")
		<< lists({device("a"), device("b")}, {}) << 1 << 1
		<< lists({device("new"), device("a"), device("b")}, {}) << 2 << "ringing" << -1;
	// With b gone the choice falls back to the default output a, which must not start ringing
	// unasked.
	QTest::newRow("the ringing output pulled out")
		<< lists({device("a", true), device("b")}, {}) << 1 << 1 << lists({device("a", true)}, {})
		<< 0 << "idle" << -1;
	QTest::newRow("a microphone on step 2")
		<< lists({device("a")}, {device("mic")}) << 2 << -1
		<< lists({device("a")}, {device("mic"), device("headset")}) << 0 << "idle" << 2;
	// A plug that changes no input must not send the monitor again.
	QTest::newRow("nothing new on step 2")
		<< lists({device("a")}, {device("mic")}) << 2 << -1 << lists({device("a")}, {device("mic")})
		<< 0 << "idle" << -1;
}

void TestAudioSetup::aPlugFollowsTheLists()
{
	QFETCH(QJsonObject, before);
	QFETCH(int, step);
	QFETCH(int, rung);
	QFETCH(QJsonObject, after);
	QFETCH(int, output);
	QFETCH(QString, ring);
	QFETCH(int, monitored);
	openWith(before);
	if (step == 2)
		setup().next();
	if (rung >= 0)
		setup().chooseOutput(rung);
	// Counted after the set-up, because entering step 2 and picking an output send these commands
	// themselves.
	const int monitors = count("audio.mic_monitor");
	const int rings = count("audio.ring_test");

	QVERIFY(link_->speak({{"ev", "audio.device"}, {"action", "added"}, {"device", "card"}}));
	/* The settings' lists and the assistant's, both read again. */
	QVERIFY(link_->answer("audio.setup_devices", after));
	QVERIFY(link_->answer("audio.setup_devices", after));
	QCOMPARE(setup().outputs().size(), after.value("outputs").toArray().size());
	QCOMPARE(setup().inputs().size(), after.value("inputs").toArray().size());
	QCOMPARE(setup().outputIndex(), output);
	QCOMPARE(setup().ringState(), ring);
	// If the ringing output vanished, the last command must be the stop. Otherwise no ring command
	// may go out, not even when the index of the ringing output moved.
	if (rung >= 0 && ring == "idle")
		QCOMPARE(link_->lastArgs("audio.ring_test"), QJsonObject({{"stop", true}}));
	else
		QCOMPARE(count("audio.ring_test"), rings);
	if (monitored < 0)
		QCOMPARE(count("audio.mic_monitor"), monitors);
	else
		QCOMPARE(link_->lastArgs("audio.mic_monitor").value("devices").toArray().size(), monitored);

	/* Closed, it asks for nothing. */
	setup().close();
	// One more read is the one for the settings' lists. An assistant still listening would make it
	// two.
	const int reads = count("audio.setup_devices");
	QVERIFY(link_->speak({{"ev", "audio.device"}, {"action", "removed"}, {"device", "card"}}));
	QCOMPARE(count("audio.setup_devices"), reads + 1);
}

void TestAudioSetup::aPauseKeepsTheTimeLeft()
{
	openWith(lists({device("a")}, {}));
	// Makes sure the ring is idle, so that the next toggle is a fresh start with the full time and
	// not a pause.
	setup().silence();
	QCOMPARE(setup().ringState(), QString("idle"));
	setup().toggleRing();
	QCOMPARE(setup().ringState(), QString("ringing"));
	QCOMPARE(timer("ringTimer")->interval(), AudioAssistant::ringMs);
	setup().toggleRing();
	QCOMPARE(setup().ringState(), QString("paused"));
	QVERIFY(!timer("ringTimer")->isActive());
	const int rings = count("audio.ring_test");

	// Going on sends the ring command anew, but the timer gets what was left and not the full
	// time. Hardly any time passes in the test, so the remainder may still equal ringMs, but it
	// must be at least 1.
	setup().toggleRing();
	QCOMPARE(setup().ringState(), QString("ringing"));
	QCOMPARE(count("audio.ring_test"), rings + 1);
	const int left = timer("ringTimer")->interval();
	QVERIFY2(left >= 1 && left <= AudioAssistant::ringMs, qPrintable(QString::number(left)));

	/* A new start drops the pause. */
	setup().silence();
	setup().startRing();
	QCOMPARE(timer("ringTimer")->interval(), AudioAssistant::ringMs);
}

void TestAudioSetup::theRingEndsOrFallsBack()
{
	openWith(lists({device("a"), device("b")}, {}));
	setup().startRing();
	// The core reports the end of the sound. The state becomes "ended", not "idle", and a stop is
	// sent all the same.
	link_->speak({{"ev", "audio.ring_test"}, {"done", true}});
	QCOMPARE(setup().ringState(), QString("ended"));
	QCOMPARE(link_->lastArgs("audio.ring_test"), QJsonObject({{"stop", true}}));

	/* A late "done", and an answer while ended, send no stop. */
	const int rings = count("audio.ring_test");
	link_->speak({{"ev", "audio.ring_test"}, {"done", true}});
	QCOMPARE(setup().ringState(), QString("ended"));

	setup().toggleRing();
	// Several ring commands are still unanswered at this point, so two failed answers can arrive.
	// A failure leads to "idle", unlike a ring that ran its course.
	QVERIFY(link_->answer("audio.ring_test", {}, "device_error"));
	QVERIFY(link_->answer("audio.ring_test", {}, "device_error"));
	QCOMPARE(setup().ringState(), QString("idle"));
	// Two commands more for the toggle and both failed answers together. If each answer sent a
	// command of its own, there would be three.
	QCOMPARE(count("audio.ring_test"), rings + 2);

	/* The timer running out ends it too. */
	setup().startRing();
	fire("ringTimer");
	QCOMPARE(setup().ringState(), QString("ended"));
}

void TestAudioSetup::stepsAndTheirActivity()
{
	openWith(lists({}, {device("a"), device("b", true)}));
	// Step 1 is the first, so going back from it does nothing.
	setup().back();
	QCOMPARE(setup().step(), 1);
	setup().next();
	QCOMPARE(link_->lastArgs("audio.mic_monitor").value("devices").toArray().size(), 2);
	QVERIFY(timer("micHintTimer")->isActive());
	QVERIFY(timer("refreshTimer")->isActive());

	/* No input chosen: the default one is the microphone, and the
	 * screens are told. */
	QSignalSpy inputs(&setup(), &AudioAssistant::inputsChanged);
	setup().next();
	QCOMPARE(setup().step(), 3);
	QCOMPARE(setup().inputIndex(), 1);
	QVERIFY(inputs.count() >= 1);
	// Leaving step 2 must release the microphones before the voice test records from one of them.
	QCOMPARE(link_->lastArgs("audio.mic_monitor"), QJsonObject({{"stop", true}}));
	QVERIFY(!timer("micHintTimer")->isActive());
	// There are no outputs here, so the command carries no player keys.
	QCOMPARE(link_->lastArgs("audio.voice_test"),
		 QJsonObject({{"driver", "pulse"}, {"device", "b"}}));
	QCOMPARE(setup().inputName(), QString("B"));

	setup().next();
	QCOMPARE(setup().step(), 4);
	QCOMPARE(link_->lastArgs("audio.select"),
		 QJsonObject({{"source", QJsonObject{{"driver", "pulse"}, {"name", "b"}}}}));
	QCOMPARE(count("audio.voice_stop"), 1);
	QCOMPARE(setup().voicePhase(), QString("idle"));
	/* Back to the voice test starts it again. */
	setup().back();
	QCOMPARE(count("audio.voice_test"), 2);
	setup().next();
	// From the last step, next() closes the assistant.
	setup().next();
	QVERIFY(!setup().isOpen());

	/* A device reply after closing changes nothing. */
	setup().start();
	setup().close();
	// The lists asked for by start() arrive when the assistant is closed already, and must not
	// fill it.
	QVERIFY(link_->answer("audio.setup_devices", lists({device("x")}, {})));
	QVERIFY(setup().outputs().isEmpty());
}

void TestAudioSetup::theVoiceChoosesTheInput()
{
	openOnMics({device("a"), device("b", true), device("c")});
	// Though b is the default, nothing is chosen on step 2 until a voice is heard or the user
	// picks.
	QCOMPARE(setup().inputIndex(), -1);
	// Five reports: a has a voice in all of them, c in the first three (i < 3) and b in none, so a
	// leads with 5 to 3.
	for (int i = 0; i < 5; i++)
		link_->speak(levels({{"a", -20, true}, {"b", -70, false}, {"c", -20, i < 3}}));
	QCOMPARE(setup().inputIndex(), 0);
	QCOMPARE(setup().inputs().at(0).toMap().value("voiceTicks").toInt(), 5);
	// A report with b alone moves the choice to b, although a had a voice in five reports and b in
	// just this one.
	link_->speak(levels({{"b", -20, true}}));
	QCOMPARE(setup().inputIndex(), 1);
	QVERIFY(setup().inputs().at(1).toMap().value("heard").toBool());
	QVERIFY(!setup().inputs().at(1).toMap().value("error").toBool());

	/* Equal counts: the earlier stays, one more moves the choice. */
	setup().close();
	openOnMics({device("a"), device("b")});
	for (int i = 0; i < 3; i++)
		link_->speak(levels({{"a", -20, true}, {"b", -20, true}}));
	QCOMPARE(setup().inputIndex(), 0);
	link_->speak(levels({{"b", -20, true}}));
	QCOMPARE(setup().inputIndex(), 1);

	/* Reports outside step 2 change nothing. */
	setup().back();
	link_->speak(levels({{"a", 0, true}}));
	// The level is still that of -20 dB, (60 - 20) / 60 = 2/3. The 0 dB report sent on step 1
	// would have made it 1.
	QCOMPARE(setup().inputs().at(0).toMap().value("level").toDouble(), 2.0 / 3.0);
}

void TestAudioSetup::aChosenInputStays()
{
	openOnMics({device("a"), device("b", true)});
	// Two inputs allow the indexes 0 and 1. One below and one above that range are ignored, and
	// the choice stays empty.
	setup().chooseInput(-1);
	setup().chooseInput(2);
	QCOMPARE(setup().inputIndex(), -1);
	setup().chooseInput(0);
	// After a pick by hand a voice elsewhere no longer moves the choice, though its reports are
	// still counted.
	link_->speak(levels({{"b", -20, true}}));
	QCOMPARE(setup().inputIndex(), 0);
	QCOMPARE(setup().inputs().at(1).toMap().value("voiceTicks").toInt(), 1);
	QCOMPARE(setup().inputName(), QString("A"));
	/* Two inputs of one name and driver are both updated. */
	setup().close();
	openOnMics({device("a"), device("a")});
	link_->speak(levels({{"a", -30, false}}));
	for (const QVariant &input : setup().inputs())
		QCOMPARE(input.toMap().value("level").toDouble(), 0.5);
}

void TestAudioSetup::theHintAfterQuiet()
{
	// Without inputs there is nothing to monitor and no command is sent, but the hint timer runs
	// all the same.
	openOnMics({});
	QVERIFY(!link_->sentNames().contains("audio.mic_monitor"));
	QVERIFY(!setup().anyMuted());
	QCOMPARE(setup().inputName(), QString());
	QCOMPARE(timer("micHintTimer")->interval(), AudioAssistant::micHintMs);
	fire("micHintTimer");
	QVERIFY(setup().micHint());

	setup().close();
	openOnMics({device("a")});
	QVERIFY(!setup().micHint());
	fire("micHintTimer");
	QVERIFY(setup().micHint());
	// A voice takes the hint away and starts the quiet time over, so the hint can come back later.
	link_->speak(levels({{"a", -20, true}}));
	QVERIFY(!setup().micHint());
	QCOMPARE(timer("micHintTimer")->interval(), AudioAssistant::micHintMs);
	QVERIFY(timer("micHintTimer")->isActive());
}

void TestAudioSetup::aRefreshKeepsTheLevels()
{
	openOnMics({device("a"), device("b")});
	link_->speak(levels({{"a", -20, true}, {"b", -30, false}}));
	setup().chooseInput(1);
	fire("refreshTimer");
	QCOMPARE(count("audio.setup_devices"), 2);
	// Input a is gone and b moves up to index 0. Its level of 0.5, from -30 dB, must move with it,
	// while the new input starts without one.
	QVERIFY(link_->answer("audio.setup_devices", lists({}, {device("b"), device("new")})));
	const QVariantList inputs = setup().inputs();
	QCOMPARE(inputs.size(), 2);
	QCOMPARE(inputs.at(0).toMap().value("level").toDouble(), 0.5);
	QVERIFY(!inputs.at(1).toMap().contains("level"));
	/* The number stays: it now names the input that came next. */
	QCOMPARE(setup().inputIndex(), 1);
	QCOMPARE(setup().inputName(), QString("NEW"));
}

void TestAudioSetup::unmuteReadsTheListAgain()
{
	openOnMics({device("a", false, true), device("b")});
	QVERIFY(setup().anyMuted());
	setup().unmute(2);
	setup().unmute(-1);
	QVERIFY(!link_->sentNames().contains("audio.unmute"));
	setup().unmute(0);
	QCOMPARE(link_->lastArgs("audio.unmute"), QJsonObject({{"name", "a"}}));
	// A failed unmute reads the list again too. The muted state comes from that list and not from
	// the answer, so here it stays muted.
	QVERIFY(link_->answer("audio.unmute", {}, "mixer_error"));
	QVERIFY(link_->answer("audio.setup_devices", lists({}, {device("a", false, true), device("b")})));
	QVERIFY(setup().anyMuted());
	setup().unmute(0);
	QVERIFY(link_->answer("audio.unmute"));
	QVERIFY(link_->answer("audio.setup_devices", lists({}, {device("a"), device("b")})));
	QVERIFY(!setup().anyMuted());
}

void TestAudioSetup::theVoiceTestFollowsTheCore()
{
	openWith(lists({device("spk")}, {device("mic")}));
	setup().next();
	// There is nothing to replay before the voice test, so this sends nothing. The same call while
	// the core is still listening is ignored as well.
	setup().replay();
	setup().next();
	QCOMPARE(link_->lastArgs("audio.voice_test"),
		 QJsonObject({{"driver", "pulse"}, {"device", "mic"}, {"player_driver", "pulse"},
			      {"player", "spk"}}));
	QCOMPARE(setup().voicePhase(), QString("listening"));
	setup().replay();
	QVERIFY(!link_->sentNames().contains("audio.voice_replay"));

	QSignalSpy voiceSpy(&setup(), &AudioAssistant::voiceChanged);
	QSignalSpy played(&setup(), &AudioAssistant::playbackStarted);
	// 150 and 20 levels make 170. The first one kept is 0.010, the eleventh, so the ten oldest
	// were dropped to stay within the limit.
	link_->speak(voice("listening", ramp(150)));
	link_->speak(voice("", ramp(20)));
	QCOMPARE(setup().liveLevels().size(), AudioAssistant::maxLiveLevels);
	QCOMPARE(setup().liveLevels().first().toDouble(), 10 / 1000.0);
	// Live levels come often and must not raise voiceChanged. Of the two equal "recording" events
	// below just the first does, as the second changes nothing.
	QCOMPARE(voiceSpy.count(), 0);
	link_->speak(voice("recording", ramp(2), {{"heard", true}}));
	link_->speak(voice("recording", ramp(2), {{"heard", true}}));
	QCOMPARE(voiceSpy.count(), 1);

	QJsonArray peaks = ramp(120);
	link_->speak(voice("playing", {}, {{"peaks", peaks}, {"duration_ms", 2400}, {"heard", true}}));
	QCOMPARE(setup().peaks().size(), 120);
	QCOMPARE(setup().durationMs(), 2400);
	QVERIFY(setup().voiceHeard());
	// Taking the entry out leaves the spy empty, so the next takeFirst() reads the signal of the
	// replay.
	QCOMPARE(played.takeFirst().value(0).toInt(), 2400);
	link_->speak(voice("done"));
	setup().replay();
	QCOMPARE(count("audio.voice_replay"), 1);
	// This event has no duration, which is passed on as 0, and its "heard" replaces the earlier
	// true.
	link_->speak(voice("playing", {}, {{"peaks", peaks}, {"heard", false}}));
	QCOMPARE(played.takeFirst().value(0).toInt(), 0);
	QVERIFY(!setup().voiceHeard());
	QVERIFY(link_->logLines().join('\n').contains("audio setup: voice recording"));

	/* Starting over clears the recording; leaving the step ignores later
	 * events. */
	setup().restartVoice();
	QVERIFY(setup().peaks().isEmpty());
	QVERIFY(setup().liveLevels().isEmpty());
	setup().back();
	link_->speak(voice("recording", ramp(3)));
	QCOMPARE(setup().voicePhase(), QString("idle"));
	setup().restartVoice();
	// The two are the first start and the restart on step 3. The restart after back() was asked
	// for outside that step and sent nothing.
	QCOMPARE(count("audio.voice_test"), 2);
}

void TestAudioSetup::theVoiceTestFails()
{
	openWith(lists({}, {}));
	setup().next();
	setup().next();
	QCOMPARE(link_->lastArgs("audio.voice_test"), QJsonObject());
	// A test can fail in two ways, by a refused command or by a later "error" event. Both must end
	// up in voiceError().
	QVERIFY(link_->answer("audio.voice_test", {}, "device_error"));
	QCOMPARE(setup().voicePhase(), QString("error"));
	QCOMPARE(setup().voiceError(), QString("device_error"));
	setup().restartVoice();
	link_->speak(voice("error", {}, {{"error", "no_audio"}}));
	QCOMPARE(setup().voiceError(), QString("no_audio"));
}

void TestAudioSetup::aCallClosesIt()
{
	openOnMics({device("a")});
	link_->speak({{"ev", "call.state"}, {"call", "c1"}, {"state", "ringing"}, {"dir", "in"},
		     {"peer", "sip:200@example.com"}, {"account", "l1"}});
	QVERIFY(!setup().isOpen());
	QCOMPARE(link_->lastArgs("audio.mic_monitor"), QJsonObject({{"stop", true}}));
	// Closing leaves the step as it was; the next start() goes back to step 1.
	QCOMPARE(setup().step(), 2);
	// The end of the call must not bring the assistant back.
	link_->speak({{"ev", "call.state"}, {"call", "c1"}, {"state", "ended"}, {"dir", "in"},
		     {"peer", "sip:200@example.com"}, {"account", "l1"}});
	QVERIFY(!setup().isOpen());
}

QTEST_GUILESS_MAIN(TestAudioSetup)
#include "tst_audiosetup.moc"
