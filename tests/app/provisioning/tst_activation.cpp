// Activation alone over a fake link (with the sign-in, lines and history it
// drives): the problem each event leaves for the setup screen, the service
// withdrawing this computer, a new configuration, the user's sync, and
// leaving the way chosen.
#include "activation.h"
#include "contacts.h"
#include "fake_link.h"
#include "history.h"
#include "lines.h"
#include "signin.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests build a Setup of their own, in which Lines, SignIn and Activation share one FakeLink:
// speak() hands over an event, answer() a reply, and the test then reads what came of it from the
// objects and from the link's commands, notices and preferences. The checks follow with no wait,
// so they count on the effects being complete when speak() or answer() returns. Members are built
// in the order they're declared and are handed to the constructors of later ones, so the
// declarations can't be reordered freely.
struct Setup {
	explicit Setup(const QString &dir)
		: contacts(link, dir), history(link, contacts, dir), lines(link, history),
		  signIn(link, opener), activation(link, signIn, lines, history)
	{
	}
	FakeLink link;
	Contacts contacts;
	History history;
	Lines lines;
	LinkOpener opener;
	SignIn signIn;
	Activation activation;
};

} // namespace

class TestActivation : public QObject
{
	Q_OBJECT

private slots:
	// A failure here makes QtTest skip the tests, which would have no folder to give Setup.
	void initTestCase() { QVERIFY(dir_.isValid()); }
	void eventsLeaveTheirProblem_data();
	void eventsLeaveTheirProblem();
	void withdrawnManagedLinesGo();
	void aSyncEndsWithTheConfigurationOrItsError();
	void leavingTakesTheLinesAway();
	void aRefusedLineIsTold();

private:
	// One folder serves the whole run: each Setup gets the same path, so a file left there by one
	// test is there for the next.
	QTemporaryDir dir_;
};

void TestActivation::eventsLeaveTheirProblem_data()
{
	QTest::addColumn<QJsonObject>("ev");
	QTest::addColumn<QString>("notice");

	QTest::newRow("key refused") << QJsonObject{{"ev", "prov.error"}, {"op", "enroll"}, {"code", "bad_token"}}
				     << "This activation key is invalid, expired or already used.";
	QTest::newRow("no pairing") << QJsonObject{{"ev", "prov.error"}, {"op", "pairing"}, {"status", 503}}
				    << "Activation server unreachable, retrying shortly.";
	QTest::newRow("replaced") << QJsonObject{{"ev", "prov.revoked"}, {"reason", "device_replaced"}}
				  << "This phone was replaced by another computer. Activate it again to use it here.";
	QTest::newRow("revoked") << QJsonObject{{"ev", "prov.revoked"}, {"reason", "admin"}}
				 << "This phone was deactivated by the administrator.";
	QTest::newRow("no longer known") << QJsonObject{{"ev", "prov.revoked"}, {"reason", "invalid_credentials"}}
					 << "Sulvan no longer knows this phone. Activate it again to use it here.";
	// This failure still has to emit changed once, as the test counts one for each row, though it
	// leaves no text.
	QTest::newRow("config error leaves none") << QJsonObject{{"ev", "prov.error"}, {"op", "config"}} << "";
}

void TestActivation::eventsLeaveTheirProblem()
{
	QFETCH(QJsonObject, ev);
	QFETCH(QString, notice);

	Setup s(dir_.path());
	QSignalSpy changed(&s.activation, &Activation::changed);
	QVERIFY(s.link.speak(ev));
	QCOMPARE(s.activation.notice(), notice);
	QCOMPARE(changed.count(), 1);

	/* Activated: the problem is gone, and so is the pairing code. */
	s.link.speak({{"ev", "prov.pairing"}, {"code", "ABCD"}, {"expires_in", 60}});
	// Checked while it is set, so that the empty code after activation proves a clearing.
	QCOMPARE(s.activation.pairingCode(), QStringLiteral("ABCD"));
	s.link.speak({{"ev", "prov.state"}, {"state", "active"}, {"device_id", "d1"}});
	QCOMPARE(s.activation.notice(), QString());
	QCOMPARE(s.activation.pairingCode(), QString());
	QCOMPARE(s.activation.deviceId(), QStringLiteral("d1"));
}

// An account.state event for an unlisted account adds its row, so two events make two lines. The
// one with the prov: id has to go on prov.revoked with no account.remove sent; the manual one
// stays and keeps the registration.
void TestActivation::withdrawnManagedLinesGo()
{
	Setup s(dir_.path());
	s.link.speak({{"ev", "account.state"}, {"account", "prov:201"}, {"state", "registered"}});
	s.link.speak({{"ev", "account.state"}, {"account", "manual"}, {"state", "registered"}});
	QCOMPARE(s.lines.model()->count(), 2);

	QVERIFY(s.link.speak({{"ev", "prov.revoked"}, {"reason", "admin"}}));
	QCOMPARE(s.lines.model()->count(), 1);
	QCOMPARE(s.lines.registration(), QStringLiteral("registered"));
	QVERIFY(!s.link.sentNames().contains("account.remove"));
}

// Three syncs on one Setup, each ended another way: by prov.config, by a prov.error for config,
// and by a refused reply to prov.sync. With no code in the event, the error is its status as text,
// 502 here; the next failure puts offline in its place.
void TestActivation::aSyncEndsWithTheConfigurationOrItsError()
{
	Setup s(dir_.path());
	s.activation.sync();
	QVERIFY(s.activation.syncState().value("syncing").toBool());
	QVERIFY(s.link.speak({{"ev", "prov.config"}}));
	QCOMPARE(s.link.notices(), QStringList{"Synced with Sulvan."});
	QVERIFY(!s.activation.syncState().value("syncing").toBool());
	QVERIFY(s.activation.syncState().value("last").toDouble() > 0);
	QVERIFY(s.link.sentNames().contains("calllog.list"));
	QVERIFY(s.link.sentNames().contains("account.list"));

	s.activation.sync();
	QVERIFY(s.link.speak({{"ev", "prov.error"}, {"op", "config"}, {"status", 502}}));
	QCOMPARE(s.activation.syncState().value("error").toString(), QStringLiteral("502"));
	s.activation.sync();
	QVERIFY(s.link.answer("prov.sync", {}, QStringLiteral("offline")));
	QCOMPARE(s.activation.syncState().value("error").toString(), QStringLiteral("offline"));
	QVERIFY(!s.activation.syncState().value("syncing").toBool());
}

void TestActivation::leavingTakesTheLinesAway()
{
	Setup s(dir_.path());
	s.activation.chooseManaged();
	QCOMPARE(s.link.prefs().value("mode").toString(), QStringLiteral("managed"));
	QCOMPARE(s.link.sentNames(), QStringList{"prov.start"});
	s.link.speak({{"ev", "account.state"}, {"account", "prov:201"}, {"state", "registered"}});

	QSignalSpy mode(&s.activation, &Activation::modeChanged);
	s.activation.leave();
	// The list runs from the building of Setup, hence prov.start first. One line is listed yet two
	// removals are expected, so one of them doesn't come from a row of the model.
	QCOMPARE(s.link.sentNames(),
		 (QStringList{"prov.start", "prov.stop", "account.remove", "account.remove"}));
	QCOMPARE(s.lines.model()->count(), 0);
	QCOMPARE(s.activation.mode(), QString());
	QVERIFY(!s.link.prefs().contains("mode"));
	QCOMPARE(mode.count(), 1);
}

void TestActivation::aRefusedLineIsTold()
{
	Setup s(dir_.path());
	// The event's code, invalid, is what the text shows in brackets.
	QVERIFY(s.link.speak({{"ev", "prov.error"}, {"op", "account"}, {"code", "invalid"}}));
	QCOMPARE(s.link.notices(),
		 QStringList{"A line of your Sulvan configuration couldn't be added (invalid)."});
}

QTEST_GUILESS_MAIN(TestActivation)
#include "tst_activation.moc"
