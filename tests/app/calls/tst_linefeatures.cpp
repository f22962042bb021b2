// Do-not-disturb, forwarding and the voicemail counters against the
// scripted core: the core's reports as the screens see them, the user's
// changes as commands, and new voicemail told once.
#include "bridge_test.h"
#include "core_double.h"

#include <QtTest>

namespace {

// Leaves "until" out when it is 0, so a report without an end time also tests that the bridge
// falls back to 0.
void dndReport(bool active, const QString &mode, qint64 until = 0)
{
	QJsonObject ev{{"ev", "dnd.state"}, {"active", active}, {"mode", mode}};
	if (until)
		ev.insert("until", until);
	CoreDouble::deliver(ev);
}

void forwardReport(const QString &account, const QString &mode, const QString &to)
{
	CoreDouble::deliver(QJsonObject{{"ev", "forward.state"}, {"account", account},
					{"supported", true}, {"mode", mode}, {"to", to},
					{"confirm", false}, {"assumed", false}});
}

// "waiting" follows from the new count, and the old count is fixed at 1; the sums in
// voicemailAtStartWithTwoLines depend on that 1.
void voicemailReport(const QString &account, int fresh)
{
	CoreDouble::deliver(QJsonObject{{"ev", "voicemail.state"}, {"account", account},
					{"waiting", fresh > 0}, {"new", fresh}, {"old", 1}});
}

} // namespace

class TestLineFeatures : public BridgeTest
{
	Q_OBJECT

private slots:
	void dndReports();
	void dndSilencesTheRingingCall();
	void setDnd_data();
	void setDnd();
	void forwardsFollowTheLines();
	void forwardChangeIsAnswered();
	void voicemailAtStartWithTwoLines();
};

void TestLineFeatures::dndReports()
{
	// Before the first report the mode is empty, which is not the same as "off".
	QCOMPARE(bridge_->dndMode(), QString());
	QSignalSpy changed(bridge_.get(), &CoreBridge::dndChanged);
	// A report without "active" is ignored, so the mode "on" in it raises no signal.
	CoreDouble::deliver(QJsonObject{{"ev", "dnd.state"}, {"mode", "on"}});
	QCOMPARE(changed.count(), 0);
	dndReport(true, "schedule", 1000);
	QCOMPARE(changed.count(), 1);
	QVERIFY(bridge_->dnd());
	QCOMPARE(bridge_->dndMode(), QString("schedule"));
	QCOMPARE(bridge_->dndUntil(), 1000);
	dndReport(true, "schedule", 1000);
	QCOMPARE(changed.count(), 1);
	// Only the end time differs from the report before, and that alone counts as a change.
	dndReport(true, "schedule", 2000);
	QCOMPARE(changed.count(), 2);
	// This report has no "until", so the 2000 held before must go back to 0.
	dndReport(false, "off");
	QCOMPARE(changed.count(), 3);
	QCOMPARE(bridge_->dndUntil(), 0);
}

void TestLineFeatures::dndSilencesTheRingingCall()
{
	CoreDouble::deliver(callEvent("c1", "incoming", {{"dir", "in"}}));
	QVERIFY(CoreDouble::lastCommand("audio.ring").contains("file"));
	// The call is still ringing when do-not-disturb comes on, so the bridge has to stop a ringtone
	// it already started.
	dndReport(true, "on");
	QCOMPARE(CoreDouble::lastCommand("audio.ring").value("stop").toBool(), true);
	dndReport(false, "off");
	// The call was never answered or ended, so ringing starts again once do-not-disturb is off.
	QVERIFY(CoreDouble::lastCommand("audio.ring").contains("file"));
	// Start, stop and start again make three commands; a fourth would mean that the bridge repeats
	// itself.
	QCOMPARE(countOf("audio.ring"), 3);
}

void TestLineFeatures::setDnd_data()
{
	QTest::addColumn<bool>("active");
	QTest::addColumn<QString>("mode");
	QTest::addColumn<bool>("on");
	QTest::addColumn<QString>("sent"); /* "" nothing */
	QTest::newRow("already on") << true << "on" << true << "";
	QTest::newRow("already off") << false << "off" << false << "";
	QTest::newRow("switch on") << false << "off" << true << "on";
	QTest::newRow("switch off") << true << "on" << false << "off";
	// The phone is already silent, yet "on" is sent because the mode held is "schedule"; compare
	// "already on", where active and mode agree with the switch and nothing is sent.
	QTest::newRow("on replaces a schedule in force") << true << "schedule" << true << "on";
	QTest::newRow("off replaces a waiting schedule") << false << "schedule" << false << "off";
}

void TestLineFeatures::setDnd()
{
	QFETCH(bool, active);
	QFETCH(QString, mode);
	QFETCH(bool, on);
	QFETCH(QString, sent);
	// The starting state comes from a report as the core would send it; only a schedule gets an
	// end time.
	dndReport(active, mode, mode == "schedule" ? 5000 : 0);
	// Clears what was sent so far, so that the empty list expected below speaks of setDnd() alone.
	CoreDouble::clearCommands();
	QSignalSpy changed(bridge_.get(), &CoreBridge::dndChanged);
	bridge_->setDnd(on);
	// The switch only asks. The state shown stays as it was until the core reports the new one, so
	// there is no signal and dnd() still gives the old value.
	QCOMPARE(changed.count(), 0);
	QCOMPARE(bridge_->dnd(), active);
	if (sent.isEmpty()) {
		QVERIFY(CoreDouble::commands().isEmpty());
		return;
	}
	const QJsonObject set = CoreDouble::lastCommand("settings.set");
	QCOMPARE(set.value("key").toString(), QString("dnd.mode"));
	QCOMPARE(set.value("value").toString(), sent);
}

void TestLineFeatures::forwardsFollowTheLines()
{
	// The lines come up in the order b, a, c, while the forward reports below come for a first and
	// then b; this tells list order apart from report order and from sorting by name.
	lineState("prov:b", "registered", {{"display_name", "Sales"}});
	lineState("prov:a", "registered");
	lineState("prov:c", "registered");
	QSignalSpy changed(bridge_.get(), &CoreBridge::forwardChanged);
	forwardReport("prov:a", "external", "5145550100");
	forwardReport("prov:b", "internal", "202");
	forwardReport("gone", "off", "");
	// Each report raises the signal, even the one for "gone", which has no line and doesn't appear
	// in the list.
	QCOMPARE(changed.count(), 3);
	const QVariantList list = bridge_->forwards();
	// Two entries from three lines and three reports: prov:c has no report and "gone" has no line.
	QCOMPARE(list.size(), 2);
	const QVariantMap first = list.at(0).toMap();
	QCOMPARE(first.value("account").toString(), QString("prov:b"));
	// The label is the display name with the account in brackets, without its "prov:" part; prov:a
	// has no display name, so its label is just "a".
	QCOMPARE(first.value("label").toString(), QString("Sales (b)"));
	QCOMPARE(first.value("to").toString(), QString("202"));
	// The event's name belongs to the message and must not leak into the map the screens get.
	QVERIFY(!first.contains("ev"));
	QCOMPARE(list.at(1).toMap().value("label").toString(), QString("a"));
	QCOMPARE(list.at(1).toMap().value("mode").toString(), QString("external"));
	/* A later report replaces the line's state. */
	forwardReport("prov:a", "off", "");
	QCOMPARE(bridge_->forwards().at(1).toMap().value("mode").toString(), QString("off"));
}

void TestLineFeatures::forwardChangeIsAnswered()
{
	QSignalSpy result(bridge_.get(), &CoreBridge::forwardResult);
	QSignalSpy changed(bridge_.get(), &CoreBridge::forwardChanged);
	// An empty account means that no line was chosen; the key is then left out of the command
	// instead of being sent empty.
	bridge_->setForward("", "external", "5145550100", true);
	QJsonObject set = CoreDouble::lastCommand("forward.set");
	QVERIFY(!set.contains("account"));
	QCOMPARE(set.value("mode").toString(), QString("external"));
	QCOMPARE(set.value("to").toString(), QString("5145550100"));
	QCOMPARE(set.value("confirm").toBool(), true);
	// A refusal in the reply itself ends the change at once, so the result is told here without
	// waiting for a forward.result.
	CoreDouble::answer("forward.set", {{"ok", false}, {"error", "invalid_number"}});
	QCOMPARE(result.count(), 1);
	QCOMPARE(result.at(0).at(0).toBool(), false);
	QCOMPARE(result.at(0).at(1).toString(), QString("invalid_number"));

	bridge_->setForward("prov:a", "off", "", false);
	QCOMPARE(CoreDouble::lastCommand("forward.set").value("account").toString(), QString("prov:a"));
	CoreDouble::answer("forward.set",
			   {{"ok", true}, {"data", QJsonObject{{"via", "sip"}, {"account", "prov:a"}}}});
	/* Taken on, not done: the end comes from the server. */
	QCOMPARE(result.count(), 1);
	// The change under way is prov:a's, so the outcome of another line must not be taken for it.
	CoreDouble::deliver({{"ev", "forward.result"}, {"account", "prov:b"}, {"ok", true}});
	QCOMPARE(result.count(), 1);
	CoreDouble::deliver({{"ev", "forward.result"}, {"account", "prov:a"}, {"ok", true}});
	QCOMPARE(result.count(), 2);
	QCOMPARE(result.at(1).at(0).toBool(), true);
	QCOMPARE(result.at(1).at(1).toString(), QString());
	/* The state itself comes only with the core's report. */
	QCOMPARE(changed.count(), 0);

	/* A server that turns the codes down: the change failed, told once. */
	bridge_->setForward("", "external", "5145550177", false);
	// The request named no account; the one in this reply is what ties the later forward.result to
	// the change.
	CoreDouble::answer("forward.set",
			   {{"ok", true}, {"data", QJsonObject{{"via", "codes"}, {"account", "prov:a"}}}});
	const QJsonObject refused{{"ev", "forward.result"}, {"account", "prov:a"}, {"ok", false},
				  {"error", "refused"}, {"code", 404}};
	CoreDouble::deliver(refused);
	// The first refusal closed the change, so the repeated one finds nothing waiting and the count
	// stops at 3.
	CoreDouble::deliver(refused);
	QCOMPARE(result.count(), 3);
	QCOMPARE(result.at(2).at(0).toBool(), false);
	QCOMPARE(result.at(2).at(1).toString(), QString("refused"));
	QCOMPARE(changed.count(), 0);
}

void TestLineFeatures::voicemailAtStartWithTwoLines()
{
	// A count stored before the core is ready, as if left by an earlier run.
	bridge_->setPref("voicemail/last_new", 5);
	QSignalSpy arrived(bridge_.get(), &CoreBridge::voicemailArrived);
	QSignalSpy changed(bridge_.get(), &CoreBridge::voicemailChanged);
	QVERIFY(!bridge_->voicemailKnown());
	// On core.ready the bridge asks for the voicemail state; the answer below is the reply to that
	// question.
	CoreDouble::deliver({{"ev", "core.ready"}});
	CoreDouble::answer("voicemail.get",
			   {{"ok", true},
			    {"data", QJsonObject{{"accounts",
						  QJsonArray{QJsonObject{{"account", "a"}, {"new", 2}, {"old", 1}},
							     QJsonObject{{"account", "b"}, {"new", 3}}}}}}});
	// One change for each of the two accounts in the answer, but one arrival, which carries the
	// total of 2 + 3 = 5.
	QCOMPARE(changed.count(), 2);
	QCOMPARE(arrived.count(), 1);
	QCOMPARE(arrived.at(0).at(0).toInt(), 5);
	QCOMPARE(bridge_->voicemailNew(), 5);
	// Account b gives no "old", which counts as 0, so the sum is a's 1.
	QCOMPARE(bridge_->voicemailOld(), 1);
	QVERIFY(bridge_->voicemailKnown());
	QCOMPARE(bridge_->pref("voicemail/last_new").toInt(), 5);

	// This replaces b's counts and leaves a's alone: new becomes 2 + 0 = 2 and old becomes 1 + 1 =
	// 2.
	voicemailReport("b", 0);
	QCOMPARE(bridge_->voicemailNew(), 2);
	QCOMPARE(bridge_->voicemailOld(), 2);
	// A falling count is no arrival, but the stored count still follows it down from 5 to 2.
	QCOMPARE(arrived.count(), 1);
	QCOMPARE(bridge_->pref("voicemail/last_new").toInt(), 2);
}

QTEST_MAIN(TestLineFeatures)
#include "tst_linefeatures.moc"
