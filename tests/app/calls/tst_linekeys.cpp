// Line keys and calls elsewhere against the scripted core: the key report,
// a key pressed and what its answer leads to, the user's calls up on
// another device and pulling one here.
#include "bridge_test.h"
#include "core_double.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Reports the user's own calls on a line. There is no "target" here, which is what sets these
// apart from a colleague's dialogs in answeredCallsElsewhere.
void dialogs(const QString &account, const QJsonArray &calls)
{
	CoreDouble::deliver(QJsonObject{{"ev", "dialog.state"}, {"account", account},
					{"supported", true}, {"calls", calls}});
}

// The id is made from the remote address, so two dialogs with different remotes get different ids.
// An empty name leaves "remote_name" out altogether, as the "no name" row needs.
QJsonObject dialog(const QString &state, const QString &remote, const QString &name = {})
{
	QJsonObject d{{"id", "d-" + remote}, {"state", state}, {"direction", "initiator"},
		      {"remote", remote}};
	if (!name.isEmpty())
		d.insert("remote_name", name);
	return d;
}

} // namespace

class TestLineKeys : public BridgeTest
{
	Q_OBJECT

private slots:
	void keyReport();
	void pressSendsTheCallWhenGiven();
	void pressAnswer_data();
	void pressAnswer();
	void parkOutcome_data();
	void parkOutcome();
	void answeredCallsElsewhere_data();
	void answeredCallsElsewhere();
	void noCallElsewhereWhileOneIsUpHere();
	void firstLineWins();
	void takeCallHereDialsTheFeatureCode();
};

void TestLineKeys::keyReport()
{
	QSignalSpy changed(bridge_.get(), &CoreBridge::keysChanged);
	const QJsonArray keys{QJsonObject{{"slot", 1}, {"mode", "line"}, {"label", "201"},
					  {"account", "a"}, {"state", "idle"}, {"calls", 0}},
			      QJsonObject{{"slot", 2}, {"mode", "park"}, {"label", "Park 1"},
					  {"state", "parked"}, {"calls", 1}}};
	CoreDouble::deliver(QJsonObject{{"ev", "keys.state"}, {"keys", keys}, {"placed", true}});
	QCOMPARE(changed.count(), 1);
	QCOMPARE(bridge_->keys().size(), 2);
	QCOMPARE(bridge_->keys().at(1).toMap().value("state").toString(), QString("parked"));
	QVERIFY(bridge_->keysPlaced());

	/* A report without keys changes nothing. */
	CoreDouble::deliver(QJsonObject{{"ev", "keys.state"}, {"placed", false}});
	QCOMPARE(changed.count(), 1);
	QVERIFY(bridge_->keysPlaced());

	// On core.ready the bridge asks for the keys again; the answer below is the reply to that
	// question.
	CoreDouble::deliver({{"ev", "core.ready"}});
	// An empty list is a valid report and clears the keys, unlike a missing one. "placed" is left
	// out here and so counts as false.
	CoreDouble::answer("keys.get", {{"ok", true}, {"data", QJsonObject{{"keys", QJsonArray()}}}});
	QCOMPARE(changed.count(), 2);
	QVERIFY(bridge_->keys().isEmpty());
	QVERIFY(!bridge_->keysPlaced());
}

void TestLineKeys::pressSendsTheCallWhenGiven()
{
	bridge_->pressKey(3);
	QCOMPARE(CoreDouble::lastCommand("keys.press").value("slot").toInt(), 3);
	// Without a call the key is left out of the command, not sent as an empty string.
	QVERIFY(!CoreDouble::lastCommand("keys.press").contains("call"));
	bridge_->pressKey(2, "c1");
	QCOMPARE(CoreDouble::lastCommand("keys.press").value("call").toString(), QString("c1"));
}

void TestLineKeys::pressAnswer_data()
{
	QTest::addColumn<QJsonObject>("reply");
	// The accounts lineKeyPressed should carry, one for each signal. An empty list means no
	// signal, while a list with one empty string means a signal that names no account.
	QTest::addColumn<QStringList>("lineChosen");
	QTest::addColumn<QString>("text");

	const auto ok = [](const QJsonObject &data) {
		return QJsonObject{{"ok", true}, {"data", data}};
	};
	const auto refused = [](const QString &error) {
		return QJsonObject{{"ok", false}, {"error", error}};
	};
	QTest::newRow("line") << ok({{"action", "line"}, {"account", "prov:2"}})
			      << QStringList{"prov:2"} << "";
	QTest::newRow("line without account") << ok({{"action", "line"}}) << QStringList{""} << "";
	/* A park's outcome comes later, with the call (parkOutcome). */
	QTest::newRow("park") << ok({{"action", "park"}}) << QStringList() << "";
	// The reply names a call, but the bridge has nothing to say or choose.
	QTest::newRow("retrieve") << ok({{"action", "retrieve"}, {"account", "a"}, {"call", "c9"}})
				  << QStringList() << "";
	QTest::newRow("pickup") << ok({{"action", "pickup"}, {"account", "a"}}) << QStringList() << "";
	QTest::newRow("empty park") << refused("empty") << QStringList() << "No call is parked there.";
	QTest::newRow("park unavailable")
		<< refused("park_unavailable") << QStringList()
		<< "The park isn't available right now, so the call stays here: a parked call couldn't be taken back.";
	QTest::newRow("not answered") << refused("not_established") << QStringList()
				      << "Answer the call first.";
	QTest::newRow("no line") << refused("no_account") << QStringList()
				 << "This line isn't connected.";
	// An error with no wording of its own is shown by its code in brackets, so that the user still
	// learns that the key failed.
	QTest::newRow("no such key") << refused("not_found") << QStringList()
				     << "The key didn't work (not_found).";
}

void TestLineKeys::pressAnswer()
{
	QFETCH(QJsonObject, reply);
	QFETCH(QStringList, lineChosen);
	QFETCH(QString, text);

	QSignalSpy chosen(bridge_.get(), &CoreBridge::lineKeyPressed);
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->pressKey(1);
	CoreDouble::answer("keys.press", reply);
	QStringList accounts;
	for (const QList<QVariant> &args : chosen)
		accounts << args.at(0).toString();
	// Comparing the whole list checks the number of signals and their accounts in one go.
	QCOMPARE(accounts, lineChosen);
	QCOMPARE(noticesOf(notice), text.isEmpty() ? QStringList() : QStringList{text});
	// Whatever the answer, the bridge must send nothing after it: keys.press stays the only
	// command.
	QCOMPARE(CoreDouble::commandNames(), QStringList{"keys.press"});
}

void TestLineKeys::parkOutcome_data()
{
	QTest::addColumn<QJsonObject>("outcome");
	QTest::addColumn<QString>("text");

	// An ended call with this reason counts as parked. The spelling is part of the test data:
	// tst_linekeysarea.cpp uses "transferred" for the same outcome, so both have to be recognised.
	QTest::newRow("taken") << QJsonObject{{"ev", "call.state"}, {"call", "c1"}, {"state", "ended"},
					      {"dir", "in"}, {"peer", "sip:5551234@x"}, {"reason", "Call transfered"}}
			       << "Call parked. It waits on the Park key in Keys, where you or a colleague take it back.";
	// Here the call doesn't end: the failed transfer itself is the outcome, and the notice tells
	// the user that the call is still here.
	QTest::newRow("refused") << QJsonObject{{"ev", "call.transfer_failed"}, {"call", "c1"},
						{"reason", "503 Service Unavailable"}}
				 << "The park didn't take the call, so it stays here.";
	// The same event as in "taken" except for the reason, so the reason alone keeps a plain
	// hang-up from being told as a park.
	QTest::newRow("hung up before") << QJsonObject{{"ev", "call.state"}, {"call", "c1"}, {"state", "ended"},
						       {"dir", "in"}, {"peer", "sip:5551234@x"}, {"reason", "Connection reset"}}
					<< "";
}

/* Nothing is said while the park is under way; the call's outcome says
 * whether the park took it. */
void TestLineKeys::parkOutcome()
{
	QFETCH(QJsonObject, outcome);
	QFETCH(QString, text);

	// The call has to be known and answered before the key is pressed, because the outcome is
	// matched to it by its id.
	CoreDouble::deliver({{"ev", "call.state"}, {"call", "c1"}, {"state", "established"},
			     {"dir", "in"}, {"peer", "sip:5551234@x"}});
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->pressKey(2, "c1");
	CoreDouble::answer("keys.press", {{"ok", true}, {"data", QJsonObject{{"action", "park"}}}});
	// The core's yes means only that the park was started; a notice now would be too early if the
	// transfer then failed.
	QCOMPARE(noticesOf(notice), QStringList());
	CoreDouble::deliver(outcome);
	QCOMPARE(noticesOf(notice), text.isEmpty() ? QStringList() : QStringList{text});
}

void TestLineKeys::answeredCallsElsewhere_data()
{
	QTest::addColumn<QJsonArray>("calls");
	QTest::addColumn<QVariantMap>("offered");

	// The early dialog comes first in the report but hasn't been answered, so the confirmed one
	// after it is offered. The number is the user part of the address: "sip:5550002@x" gives
	// "5550002".
	QTest::newRow("early and confirmed")
		<< QJsonArray{dialog("early", "sip:5550001@x"), dialog("confirmed", "sip:5550002@x", "Ann")}
		<< QVariantMap{{"account", "a"}, {"remote", "sip:5550002@x"}, {"number", "5550002"},
			       {"name", "Ann"}, {"label", "Ann (5550002)"}};
	// A name equal to the number adds nothing, so the label is "5550002" and not "5550002
	// (5550002)".
	QTest::newRow("name is the number")
		<< QJsonArray{dialog("confirmed", "sip:5550002@x", "5550002")}
		<< QVariantMap{{"account", "a"}, {"remote", "sip:5550002@x"}, {"number", "5550002"},
			       {"name", "5550002"}, {"label", "5550002"}};
	QTest::newRow("no name") << QJsonArray{dialog("confirmed", "sip:5550002@x")}
				 << QVariantMap{{"account", "a"}, {"remote", "sip:5550002@x"},
						{"number", "5550002"}, {"name", ""}, {"label", "5550002"}};
	// With nothing answered the map is empty, not one with empty fields.
	QTest::newRow("none answered") << QJsonArray{dialog("early", "sip:5550001@x")} << QVariantMap();
}

void TestLineKeys::answeredCallsElsewhere()
{
	QFETCH(QJsonArray, calls);
	QFETCH(QVariantMap, offered);
	// The line has to be listed first, because calls of an unlisted line are not offered (see
	// firstLineWins).
	addLine("a");
	QSignalSpy changed(bridge_.get(), &CoreBridge::callElsewhereChanged);
	dialogs("a", calls);
	QCOMPARE(changed.count(), 1);
	QCOMPARE(bridge_->callElsewhere(), offered);
	/* A colleague's dialogs are not the user's. */
	CoreDouble::deliver(QJsonObject{{"ev", "dialog.state"}, {"account", "a"}, {"target", "sip:202@x"},
					{"calls", QJsonArray{dialog("confirmed", "sip:5559999@x")}}});
	QCOMPARE(bridge_->callElsewhere(), offered);
	/* The next report of the line replaces its calls. */
	dialogs("a", QJsonArray());
	QVERIFY(bridge_->callElsewhere().isEmpty());
}

void TestLineKeys::noCallElsewhereWhileOneIsUpHere()
{
	addLine("a");
	dialogs("a", QJsonArray{dialog("confirmed", "sip:5550002@x")});
	// A call that only rings here is enough to hide the one elsewhere.
	CoreDouble::deliver(callEvent("c1", "incoming", {{"dir", "in"}}));
	QVERIFY(bridge_->callElsewhere().isEmpty());
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "in"}}));
	// The ended call is still in the list at this point, so the offer must depend on the calls'
	// states and not on the list being empty.
	QCOMPARE(bridge_->calls()->count(), 1);
	QCOMPARE(bridge_->callElsewhere().value("number").toString(), QString("5550002"));
}

void TestLineKeys::firstLineWins()
{
	addLine("a");
	addLine("b");
	// The second line reports first, so the check below tells the order of the lines apart from
	// the order of the reports.
	dialogs("b", QJsonArray{dialog("confirmed", "sip:222@x")});
	dialogs("a", QJsonArray{dialog("confirmed", "sip:111@x")});
	QCOMPARE(bridge_->callElsewhere().value("account").toString(), QString("a"));
	/* A line that is not listed is not offered. */
	dialogs("a", QJsonArray());
	// This call is confirmed, but no line "gone" was added, so the offer falls to b, whose earlier
	// report still stands.
	dialogs("gone", QJsonArray{dialog("confirmed", "sip:333@x")});
	QCOMPARE(bridge_->callElsewhere().value("account").toString(), QString("b"));
}

void TestLineKeys::takeCallHereDialsTheFeatureCode()
{
	addLine("a");
	// The code isn't dialled at once: the bridge first asks which line should carry it, and
	// call.dial goes out only after that answer.
	bridge_->takeCallHere();
	QJsonObject ask = CoreDouble::lastCommand("caller_id.suggest");
	QCOMPARE(ask.value("to").toString(), QString("*11"));
	// No line was given, so the core is left to choose one; its answer names "a".
	QVERIFY(!ask.contains("account"));
	CoreDouble::answer("caller_id.suggest", {{"ok", true}, {"data", QJsonObject{{"account", "a"}}}});
	QCOMPARE(CoreDouble::lastCommand("call.dial").value("to").toString(), QString("*11"));

	// A line the caller names goes along with the question.
	bridge_->takeCallHere("a");
	QCOMPARE(CoreDouble::lastCommand("caller_id.suggest").value("account").toString(), QString("a"));
	// A code given by the caller takes the same path, with the question about the line first.
	bridge_->featureCode("*72");
	ask = CoreDouble::lastCommand("caller_id.suggest");
	QCOMPARE(ask.value("to").toString(), QString("*72"));
	QVERIFY(!ask.contains("account"));
}

QTEST_MAIN(TestLineKeys)
#include "tst_linekeys.moc"
