// The sign-in alone over a fake link: each step of the softphone sign-in
// and the command it sends, the account's states that move it on, a list
// of softphones that comes after the person left the sign-in, what the
// user is told of a sign-in that could not start or finish, and a session
// the service ended, kept until the user signs in again.
#include "fake_link.h"
#include "linkopener.h"
#include "scoped_variable.h"
#include "signin.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/* The sign-in over a fake link; the address it opens goes to a file. */
struct SignInRig {
	SignInRig() : urlFile("SVILO_OPEN_URL_FILE", dir.filePath("url").toUtf8()) {}

	QString opened() const
	{
		QFile f(dir.filePath("url"));
		return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
	}

	QTemporaryDir dir;
	ScopedVariable urlFile;
	FakeLink link;
	LinkOpener opener;
	SignIn signIn{link, opener};
};

const QJsonArray softphones{QJsonObject{{"endpoint_id", "e1"}, {"display_name", "Desk e1"}}};

/* Whether the next run, with the preferences of this one, says the
 * session ended. */
bool endedInTheNextRun(const FakeLink &link)
{
	FakeLink next;
	for (auto p = link.prefs().cbegin(); p != link.prefs().cend(); ++p)
		next.setPref(p.key(), p.value());
	LinkOpener opener;
	return SignIn(next, opener).sessionEnded();
}

} // namespace

class TestSignInArea : public QObject
{
	Q_OBJECT

private slots:
	void eachStepSendsItsCommand();
	void aListAfterLeavingIsNotShown();
	void aSignInThatCannotStartOrFinishIsTold_data();
	void aSignInThatCannotStartOrFinishIsTold();
	void anEndedSessionIsKeptUntilSignedInAgain();
};

void TestSignInArea::eachStepSendsItsCommand()
{
	SignInRig rig;
	QSignalSpy iam(&rig.signIn, &SignIn::iamChanged);
	rig.signIn.start();
	QCOMPARE(rig.signIn.state(), QStringLiteral("login"));
	QCOMPARE(rig.link.sentNames(), QStringList{"iam.login"});
	QVERIFY(rig.link.answer("iam.login", {{"url", "https://id.example.com/login?s=1"}}));
	QCOMPARE(rig.opened(), QStringLiteral("https://id.example.com/login?s=1"));

	/* A state that is not signed in yet leaves the step where it is. */
	QVERIFY(rig.link.speak({{"ev", "iam.state"}, {"pending", true}}));
	QVERIFY(rig.signIn.iamKnown());
	QVERIFY(rig.signIn.iamPending());
	QCOMPARE(rig.signIn.state(), QStringLiteral("login"));

	QVERIFY(rig.link.speak({{"ev", "iam.state"}, {"signed_in", true}, {"email", "ann@example.com"}}));
	QCOMPARE(rig.signIn.state(), QStringLiteral("loading"));
	QCOMPARE(rig.signIn.iamEmail(), QStringLiteral("ann@example.com"));
	QVERIFY(!rig.signIn.iamPending());
	QCOMPARE(rig.link.sentNames(), (QStringList{"iam.login", "prov.signin.list"}));
	QCOMPARE(iam.count(), 2);

	rig.signIn.takeSoftphones({{"ev", "prov.signin.softphones"}, {"softphones", softphones}});
	QCOMPARE(rig.signIn.state(), QStringLiteral("list"));
	QCOMPARE(rig.signIn.softphones().size(), 1);
	/* Signed in again: the list stays. */
	QVERIFY(rig.link.speak({{"ev", "iam.state"}, {"signed_in", true}}));
	QCOMPARE(rig.signIn.state(), QStringLiteral("list"));

	rig.signIn.enroll("e1");
	QCOMPARE(rig.signIn.state(), QStringLiteral("enrolling"));
	QCOMPARE(rig.link.lastArgs("prov.signin.enroll"), (QJsonObject{{"endpoint_id", "e1"}}));
	rig.signIn.failed({{"status", 403}});
	QCOMPARE(rig.signIn.state(), QStringLiteral("error"));
	QCOMPARE(rig.signIn.error(), QStringLiteral("This softphone isn't given to you. Ask your administrator."));

	rig.signIn.logout();
	QCOMPARE(rig.link.sent().last().cmd, QStringLiteral("iam.logout"));
	QCOMPARE(rig.link.sent().last().args, QJsonObject());
}

/* The person went back while the list was on its way: the list that
 * comes later does not bring the sign-in back. */
void TestSignInArea::aListAfterLeavingIsNotShown()
{
	SignInRig rig;
	QVERIFY(rig.link.speak({{"ev", "iam.state"}, {"signed_in", true}}));
	rig.signIn.start();
	QCOMPARE(rig.signIn.state(), QStringLiteral("loading"));
	rig.signIn.cancel();
	QSignalSpy changed(&rig.signIn, &SignIn::changed);
	rig.signIn.takeSoftphones({{"ev", "prov.signin.softphones"}, {"softphones", softphones}});
	QCOMPARE(rig.signIn.state(), QString());
	QVERIFY(rig.signIn.softphones().isEmpty());
	QCOMPARE(changed.count(), 0);
}

void TestSignInArea::aSignInThatCannotStartOrFinishIsTold_data()
{
	QTest::addColumn<QJsonObject>("reply"); /* of "iam.login"; empty: none */
	QTest::addColumn<QString>("error");
	QTest::addColumn<QJsonObject>("failed"); /* "iam.failed"; empty: none */
	QTest::addColumn<QString>("notice");

	QTest::newRow("refused") << QJsonObject() << "busy" << QJsonObject()
				 << "The Sulvan account sign-in could not start.";
	QTest::newRow("no address") << QJsonObject{{"url", ""}} << "" << QJsonObject()
				    << "The Sulvan account sign-in could not start.";
	QTest::newRow("session expired") << QJsonObject{{"url", "https://id/"}} << ""
					 << QJsonObject{{"code", "refresh"}}
					 << "Your Sulvan account session expired: sign in again.";
	QTest::newRow("timed out") << QJsonObject{{"url", "https://id/"}} << "" << QJsonObject{{"code", "timeout"}}
				   << "The Sulvan account sign-in did not finish.";
	QTest::newRow("no code") << QJsonObject{{"url", "https://id/"}} << "" << QJsonObject{{"ev", "iam.failed"}}
				 << "The Sulvan account sign-in did not finish.";
}

void TestSignInArea::aSignInThatCannotStartOrFinishIsTold()
{
	QFETCH(QJsonObject, reply);
	QFETCH(QString, error);
	QFETCH(QJsonObject, failed);
	QFETCH(QString, notice);

	SignInRig rig;
	rig.signIn.start();
	QVERIFY(rig.link.answer("iam.login", reply, error));
	if (!failed.isEmpty()) {
		failed.insert("ev", "iam.failed");
		QVERIFY(rig.link.speak(failed));
	}
	QCOMPARE(rig.link.notices(), QStringList{notice});
	/* The step waits for the person to go back or try again. */
	QCOMPARE(rig.signIn.state(), QStringLiteral("login"));
}

/* The service refused to renew the session: the user is told, and the
 * account keeps saying so (across a restart) until the user signs in
 * again or chooses to stay out; a sign-in that merely did not finish, or
 * a sign-out of the user's own, says nothing of the kind. */
void TestSignInArea::anEndedSessionIsKeptUntilSignedInAgain()
{
	SignInRig rig;
	QSignalSpy iam(&rig.signIn, &SignIn::iamChanged);
	QVERIFY(rig.link.speak({{"ev", "iam.state"}, {"signed_in", true}, {"email", "ada@example.com"}}));
	QVERIFY(rig.link.speak({{"ev", "iam.failed"}, {"code", "timeout"}}));
	QVERIFY(!rig.signIn.sessionEnded());

	QVERIFY(rig.link.speak({{"ev", "iam.failed"}, {"code", "refresh"}}));
	QVERIFY(rig.link.speak({{"ev", "iam.state"}, {"signed_in", false}}));
	QVERIFY(rig.signIn.sessionEnded());
	QCOMPARE(rig.link.notices().last(), QStringLiteral("Your Sulvan account session expired: sign in again."));
	QVERIFY(iam.count() >= 3);

	/* The next run still says so. */
	QVERIFY(endedInTheNextRun(rig.link));

	/* Signed in again: over, here and in the next run. */
	QVERIFY(rig.link.speak({{"ev", "iam.state"}, {"signed_in", true}, {"email", "ada@example.com"}}));
	QVERIFY(!rig.signIn.sessionEnded());
	QVERIFY(!endedInTheNextRun(rig.link));

	/* Ended again, and the user chooses to stay out. */
	QVERIFY(rig.link.speak({{"ev", "iam.failed"}, {"code", "refresh"}}));
	QVERIFY(rig.signIn.sessionEnded());
	rig.signIn.logout();
	QVERIFY(!rig.signIn.sessionEnded());
	QVERIFY(!endedInTheNextRun(rig.link));
}

QTEST_GUILESS_MAIN(TestSignInArea)
#include "tst_signinarea.moc"
