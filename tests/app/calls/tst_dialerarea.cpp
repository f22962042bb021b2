// The dialer alone over a fake link (with the lines and calls it reads):
// the caller-ID question and what the core's suggestion leads to, the
// number as it goes out, an address handed in before a line is there, the
// mailbox, and calling back from a call to the mailbox.
#include "calls_rig.h"
#include "dialer.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The base is constructed before the member, so link, lines and calls exist when dialer is built
// from them, and they are destroyed after it.
struct DialerRig : CallsRig {
	explicit DialerRig(const QString &dir) : CallsRig(dir), dialer(link, lines, calls) {}

	Dialer dialer;
};

} // namespace

class TestDialerArea : public QObject
{
	Q_OBJECT

private slots:
	void theSuggestionDecidesTheCallerId_data();
	void theSuggestionDecidesTheCallerId();
	void theNumberGoesOutDialable_data();
	void theNumberGoesOutDialable();
	void withoutALineNothingIsAsked();
	void aRefusedCallSaysWhy();
	void anAddressWaitsForTheFirstLine();
	void anAddressNamesNoLine();
	void theMailboxRefusalSaysWhy_data();
	void theMailboxRefusalSaysWhy();
	void callingBackEndsTheCallFirst();

private:
	// One directory serves the rigs of all tests and is removed together with the test object. The
	// rigs themselves are made anew in each test.
	QTemporaryDir dir_;
};

// The rows spell out the order of the decision. A refused suggestion or one without choices dials
// with no caller ID. If the core wants to ask, the user is asked, unless a number was given and
// the call is no emergency. Otherwise an emergency goes out without a caller ID, then a given
// number wins, then the core's pick.
void TestDialerArea::theSuggestionDecidesTheCallerId_data()
{
	QTest::addColumn<QJsonObject>("data");
	QTest::addColumn<QString>("error"); /* the suggestion refused */
	QTest::addColumn<QString>("given");
	QTest::addColumn<bool>("asked");
	QTest::addColumn<QString>("callerId"); /* of "call.dial"; empty: none */

	const QJsonArray choices{QJsonObject{{"number", "+15145550100"}, {"main", true}},
				 QJsonObject{{"number", "+15145550177"}}};
	const auto data = [&](bool ask, bool emergency) {
		return QJsonObject{{"account", "l1"}, {"choices", choices}, {"pick", "+15145550177"},
				   {"ask", ask}, {"emergency", emergency}};
	};
	// The number given by the caller is dropped as well: without a usable suggestion,
	// "+15145550100" doesn't reach the command.
	QTest::newRow("refused") << QJsonObject() << "failed" << "+15145550100" << false << "";
	// A pick without choices isn't used either.
	QTest::newRow("no choices") << QJsonObject{{"pick", "+1"}} << "" << "+15145550100" << false << "";
	// An emergency puts the question even though a number was given; the same number without the
	// emergency, two rows down, is taken as the answer.
	QTest::newRow("ask, emergency") << data(true, true) << "" << "+15145550100" << true << "";
	QTest::newRow("ask, none given") << data(true, false) << "" << "" << true << "";
	QTest::newRow("ask, one given") << data(true, false) << "" << "+15145550100" << false << "+15145550100";
	QTest::newRow("no ask, emergency") << data(false, true) << "" << "+15145550100" << false << "";
	QTest::newRow("no ask, one given") << data(false, false) << "" << "+15145550100" << false
					   << "+15145550100";
	QTest::newRow("no ask, the pick") << data(false, false) << "" << "" << false << "+15145550177";
}

void TestDialerArea::theSuggestionDecidesTheCallerId()
{
	QFETCH(QJsonObject, data);
	QFETCH(QString, error);
	QFETCH(QString, given);
	QFETCH(bool, asked);
	QFETCH(QString, callerId);

	DialerRig rig(dir_.path());
	QVERIFY(rig.line("l1"));
	QSignalSpy ask(&rig.dialer, &Dialer::callerIdAsk);
	// The target is "911" in every row, also where the "emergency" flag is false. What counts is
	// the flag in the core's answer, not the digits.
	rig.dialer.dial("911", "l1", given);
	// The given caller ID isn't part of the question to the core; it only comes into play once the
	// answer is there.
	QCOMPARE(rig.link.lastArgs("caller_id.suggest"), (QJsonObject{{"to", "911"}, {"account", "l1"}}));
	QVERIFY(rig.link.answer("caller_id.suggest", data, error));

	// Either the user is asked or the call is placed, never both from one answer.
	QCOMPARE(ask.count(), asked ? 1 : 0);
	QCOMPARE(rig.count("call.dial"), asked ? 0 : 1);
	// The signal's first argument is a map with what is needed to go on with the call later: the
	// target, the line and the choices. Nothing has been dialled at this point, so the checks on
	// call.dial are skipped.
	if (asked) {
		const QVariantMap map = ask.first().first().toMap();
		QCOMPARE(map.value("to").toString(), QStringLiteral("911"));
		QCOMPARE(map.value("account").toString(), QStringLiteral("l1"));
		QCOMPARE(map.value("choices").toList().size(), 2);
		return;
	}
	QJsonObject dial{{"to", "911"}, {"account", "l1"}};
	// Without a caller ID the key must be absent: an object with an empty "caller_id" would not
	// compare equal.
	if (!callerId.isEmpty())
		dial.insert("caller_id", callerId);
	QCOMPARE(rig.link.lastArgs("call.dial"), dial);
}

void TestDialerArea::theNumberGoesOutDialable_data()
{
	QTest::addColumn<QString>("target");
	QTest::addColumn<QString>("account");
	QTest::addColumn<QJsonObject>("asked"); /* empty: nothing sent */

	// Blanks and signs go, a leading plus stays: "+1 (514) 555-0100" becomes "+15145550100".
	QTest::newRow("blanks around and between") << " 514 555 0100 " << "" << QJsonObject{{"to", "5145550100"}};
	QTest::newRow("written with signs") << "+1 (514) 555-0100" << "l1"
					    << QJsonObject{{"to", "+15145550100"}, {"account", "l1"}};
	// Only "l1" is set up in the test. An unknown line doesn't stop the call; the account is
	// simply left out.
	QTest::newRow("a line nobody knows") << "202" << "l9" << QJsonObject{{"to", "202"}};
	// An address must go out exactly as written, without the clean-up a number gets.
	QTest::newRow("an address") << "sip:bob@host" << "" << QJsonObject{{"to", "sip:bob@host"}};
	QTest::newRow("blanks only") << "   " << "" << QJsonObject();
}

void TestDialerArea::theNumberGoesOutDialable()
{
	QFETCH(QString, target);
	QFETCH(QString, account);
	QFETCH(QJsonObject, asked);

	DialerRig rig(dir_.path());
	QVERIFY(rig.line("l1"));
	rig.dialer.dial(target, account, QString());
	// The count is needed beside the arguments: in the row where nothing is sent, lastArgs gives
	// an empty object, which alone couldn't be told from a command sent without arguments.
	QCOMPARE(rig.count("caller_id.suggest"), asked.isEmpty() ? 0 : 1);
	QCOMPARE(rig.link.lastArgs("caller_id.suggest"), asked);
}

void TestDialerArea::withoutALineNothingIsAsked()
{
	DialerRig rig(dir_.path());
	// No line has been reported to this rig, so the call and the feature code each stop with a
	// notice before any command is sent.
	rig.dialer.dial("202", QString(), QString());
	rig.dialer.featureCode("*72");
	QVERIFY(rig.link.sent().isEmpty());
	QCOMPARE(rig.link.notices(), (QStringList{"No line is set up.", "No line is set up."}));
}

void TestDialerArea::aRefusedCallSaysWhy()
{
	DialerRig rig(dir_.path());
	QVERIFY(rig.line("l1"));
	// dialWith skips the caller-ID question: call.dial is the first command sent. The second call
	// names an unknown line, which is left out while its caller ID is kept.
	rig.dialer.dialWith("202", "l1", QString());
	rig.dialer.dialWith("203", "gone", "+15145550100");
	QCOMPARE(rig.link.sent().at(0).args, (QJsonObject{{"to", "202"}, {"account", "l1"}}));
	QCOMPARE(rig.link.sent().at(1).args, (QJsonObject{{"to", "203"}, {"caller_id", "+15145550100"}}));
	// The log shows "-" for a call without a caller ID.
	QVERIFY(rig.link.logLines().contains("info dial 202 on l1 caller_id -"));
	// One call is refused and the other accepted, and just the refusal is told.
	QVERIFY(rig.link.answer("call.dial", {}, "caller_id_not_allowed"));
	QVERIFY(rig.link.answer("call.dial"));
	QCOMPARE(rig.link.notices(), QStringList{"Could not place the call (caller_id_not_allowed)."});
}

void TestDialerArea::anAddressWaitsForTheFirstLine()
{
	DialerRig rig(dir_.path());
	// Only one address is kept while waiting, and the latest wins: the number ending in 0199
	// replaces the one ending in 0100. The "tel:" after it holds no number and must not push it
	// out. The scheme is recognised in capitals too.
	rig.dialer.handleUri("tel:+1 (514) 555-0100");
	rig.dialer.handleUri("TEL:+1-514-555-0199");
	rig.dialer.handleUri("tel:");
	QVERIFY(rig.link.sent().isEmpty());

	rig.dialer.setReady(true);
	QVERIFY(rig.line("l1"));
	// QTRY_COMPARE keeps the event loop running, so the call may follow the line's report a little
	// later.
	QTRY_COMPARE(rig.count("caller_id.suggest"), 1);
	QCOMPARE(rig.link.lastArgs("caller_id.suggest"), (QJsonObject{{"to", "+15145550199"}}));
	/* Dialled once: the next report of a line finds nothing waiting. */
	QVERIFY(rig.line("l1"));
	// Gives a second call that was put off to the event loop the chance to show up before the
	// count is checked.
	QCoreApplication::processEvents();
	QCOMPARE(rig.count("caller_id.suggest"), 1);

	/* Once ready with a line, an address is dialled at once. */
	rig.dialer.handleUri(" sip:bob@host ");
	// The blanks around it are trimmed, but "sip:" stays, unlike "tel:", which is taken off.
	QCOMPARE(rig.link.lastArgs("caller_id.suggest"), (QJsonObject{{"to", "sip:bob@host"}}));
}

/* A number handed to the program, at once or after waiting for a line,
 * names no line and no caller ID: the core's suggestion decides, and the
 * call goes out without a line of the window's choosing. */
void TestDialerArea::anAddressNamesNoLine()
{
	DialerRig rig(dir_.path());
	rig.dialer.handleUri("tel:5145550100");
	rig.dialer.setReady(true);
	// Two lines are there, so a line chosen by the dialer would show up as an "account" in the
	// commands.
	QVERIFY(rig.line("l1"));
	QVERIFY(rig.line("l2"));
	QTRY_COMPARE(rig.count("caller_id.suggest"), 1);
	QCOMPARE(rig.link.lastArgs("caller_id.suggest"), (QJsonObject{{"to", "5145550100"}}));
	// The suggestion names "l2", but call.dial is expected without an account: just the pick is
	// taken over from it.
	const QJsonObject suggestion{{"account", "l2"},
				     {"pick", "+15145550111"},
				     {"choices", QJsonArray{QJsonObject{{"number", "+15145550111"}}}}};
	QVERIFY(rig.link.answer("caller_id.suggest", suggestion));
	QCOMPARE(rig.link.lastArgs("call.dial"), (QJsonObject{{"to", "5145550100"}, {"caller_id", "+15145550111"}}));

	// A bare number without a scheme is accepted too. When its suggestion is refused, the call
	// still goes out, with nothing but the target.
	rig.dialer.handleUri("5145550199");
	QCOMPARE(rig.link.lastArgs("caller_id.suggest"), (QJsonObject{{"to", "5145550199"}}));
	QVERIFY(rig.link.answer("caller_id.suggest", {}, "failed"));
	QCOMPARE(rig.link.lastArgs("call.dial"), (QJsonObject{{"to", "5145550199"}}));
}

void TestDialerArea::theMailboxRefusalSaysWhy_data()
{
	QTest::addColumn<QString>("account");
	QTest::addColumn<QString>("error");
	QTest::addColumn<QString>("notice");
	// The core's codes are turned into sentences here, where a refused call.dial shows the code
	// itself. An empty error stands for success and must give no notice.
	QTest::newRow("no line") << "" << "no_account" << "No line is connected.";
	QTest::newRow("no mailbox number") << "l1" << "no_number" << "Voicemail can't be called.";
	QTest::newRow("called") << "l1" << "" << "";
}

void TestDialerArea::theMailboxRefusalSaysWhy()
{
	QFETCH(QString, account);
	QFETCH(QString, error);
	QFETCH(QString, notice);

	DialerRig rig(dir_.path());
	// No line was reported to this rig, yet "l1" is expected in the command: the mailbox call
	// passes on the account it is given, and leaves the key out when it is empty.
	rig.dialer.callVoicemail(account);
	QCOMPARE(rig.link.lastArgs("voicemail.call"),
		 (account.isEmpty() ? QJsonObject() : QJsonObject{{"account", account}}));
	QVERIFY(rig.link.answer("voicemail.call", {}, error));
	QCOMPARE(rig.link.notices(), notice.isEmpty() ? QStringList() : QStringList{notice});
}

void TestDialerArea::callingBackEndsTheCallFirst()
{
	DialerRig rig(dir_.path());
	QVERIFY(rig.line("l1"));
	QVERIFY(rig.line("l2"));
	// The call is on "l2", the second line, so that calling back on the first line by mistake
	// would be noticed.
	QVERIFY(rig.state("vm", "established", {{"dir", "out"}, {"account", "l2"}, {"peer", "sip:*98@pbx"}}));
	rig.dialer.callBackFrom("vm", "514 555 0123");
	QCOMPARE(rig.link.lastArgs("call.hangup"), (QJsonObject{{"call", "vm"}}));
	// The hangup goes out at once and the new call only when the event loop runs again. The test
	// doesn't answer the hangup, so the new call can't depend on a reply to it.
	QCOMPARE(rig.count("caller_id.suggest"), 0);
	QTRY_COMPARE(rig.count("caller_id.suggest"), 1);
	QCOMPARE(rig.link.lastArgs("caller_id.suggest"), (QJsonObject{{"to", "5145550123"}, {"account", "l2"}}));

	/* Taking the call from another device dials the service's code on
	 * that line. */
	rig.dialer.takeCallHere("l1");
	QCOMPARE(rig.link.lastArgs("caller_id.suggest"), (QJsonObject{{"to", "*11"}, {"account", "l1"}}));
}

QTEST_GUILESS_MAIN(TestDialerArea)
#include "tst_dialerarea.moc"
