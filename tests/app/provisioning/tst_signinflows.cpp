// The softphone sign-in, the manual SIP account and suggestions, with a
// scripted core: the commands the bridge sends, in order, and what the
// screens see of each answer.
#include "browser_stub.h"
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"
#include "test_home.h"

#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Expected for two rows of signinErrors_data(): status 401, and status 0 with the code
// "signed_out".
const QString sessionEnded = QStringLiteral("Your Sulvan account session ended. Sign in again.");

// Plays an event of the core to the bridge. The name goes in last, so it replaces any "ev" that
// the fields already hold; the fields are a copy, so the caller's object stays as it was.
void deliver(const QString &name, QJsonObject fields = {})
{
	fields.insert("ev", name);
	CoreDouble::deliver(fields);
}

// One entry of the softphone list. Only the id and the name made from it differ between entries:
// "e2" gives "Desk e2".
QJsonObject softphone(const QString &id)
{
	return {{"endpoint_id", id},
		{"display_name", "Desk " + id},
		{"enterprise_id", "ent-1"},
		{"lines", QJsonArray{QJsonObject{{"display_name", "Main"}, {"username", "201"}}}}};
}

} // namespace

// Each test builds its own bridge with startBridge(), then alternates calls on the bridge with
// answers and events given through CoreDouble, and checks both the bridge's properties and the
// commands recorded.
class TestSigninFlows : public ScriptedTest
{
	Q_OBJECT

private slots:
	// Qt Test runs this after each test function and after each row of a data table, also when a
	// check failed halfway, so what a test leaves behind is undone here and not at the test's end.
	void cleanup();
	void signInThroughTheBrowserThenChoose();
	void signedInAlreadyAsksForTheList();
	void accountStateContinuesOnlyFromLogin_data();
	void accountStateContinuesOnlyFromLogin();
	void loginThatCannotStart_data();
	void loginThatCannotStart();
	void addressThatNoBrowserOpens_data();
	void addressThatNoBrowserOpens();
	void signinErrors_data();
	void signinErrors();
	void cancelForgetsTheStep();
	void manualAccountIsNormalised_data();
	void manualAccountIsNormalised();
	void manualSaveTwiceRemovesBeforeEachAdd();
	void manualRefusalShowsTheWord();
	void manualWithoutAddressAddsNothing();
	void manualAccountComesBackAtReady();
	void suggestionOutcomes();

private:
	void startBridge();

	// Null until startBridge(). A member and not a local, so that cleanup() can destroy it at a
	// fixed point, before the base class cleans up.
	std::unique_ptr<CoreBridge> bridge_;
};

void TestSigninFlows::cleanup()
{
	bridge_.reset();
	// Left set, the variable would send the next test's address to a file, and
	// addressThatNoBrowserOpens() would wait in vain for its browser.
	qunsetenv("SVILO_OPEN_URL_FILE");
	ScriptedTest::cleanup();
}

// Environment variables and the browser stub are set up before this call. The assignment builds
// the new bridge before it destroys an old one, so a test that restarts the bridge resets bridge_
// first.
void TestSigninFlows::startBridge()
{
	bridge_ = std::make_unique<CoreBridge>();
	QVERIFY(bridge_->start());
}

void TestSigninFlows::signInThroughTheBrowserThenChoose()
{
	const QString urlFile = home_->path() + "/open-url";
	qputenv("SVILO_OPEN_URL_FILE", urlFile.toUtf8());
	startBridge();
	// The escaped space and the "&" show that the address is passed on unchanged: decoding "%20"
	// or escaping it a second time would make the byte comparison below fail.
	const QString address = "https://127.0.0.1:8443/login?state=a%20b&x=1";

	bridge_->signinStart();
	QCOMPARE(bridge_->signinState(), QString("login"));
	CoreDouble::answer("iam.login", {{"ok", true}, {"data", QJsonObject{{"url", address}}}});
	// Read without waiting: the address has to be in the file by the time the answer to
	// "iam.login" has been handled.
	QFile f(urlFile);
	QVERIFY(f.open(QIODevice::ReadOnly));
	QCOMPARE(f.readAll(), address.toUtf8());

	// The account's state moves the step on, not the opened address: from "login", a signed-in
	// state leads to "loading" and asks for the list.
	deliver("iam.state", {{"signed_in", true}, {"email", "ana@example.com"}});
	QCOMPARE(bridge_->signinState(), QString("loading"));
	QCOMPARE(CoreDouble::commandNames().last(), QString("prov.signin.list"));

	// Two entries, and the second is chosen, so a bridge that always enrolled the first would
	// fail.
	deliver("prov.signin.softphones", {{"softphones", QJsonArray{softphone("e1"), softphone("e2")}}});
	QCOMPARE(bridge_->signinState(), QString("list"));
	QCOMPARE(bridge_->signinSoftphones().size(), 2);
	QCOMPARE(bridge_->signinSoftphones().at(1).toMap().value("endpoint_id").toString(), QString("e2"));

	bridge_->signinEnroll("e2");
	QCOMPARE(bridge_->signinState(), QString("enrolling"));
	QCOMPARE(CoreDouble::lastCommand("prov.signin.enroll").value("endpoint_id").toString(), QString("e2"));
	// Active provisioning ends the sign-in: both the step and the list are emptied, without a call
	// to signinCancel().
	deliver("prov.state", {{"state", "active"}});
	QVERIFY(bridge_->signinState().isEmpty());
	QVERIFY(bridge_->signinSoftphones().isEmpty());
}

void TestSigninFlows::signedInAlreadyAsksForTheList()
{
	startBridge();
	// The account is known to be signed in before the start, so the login step is skipped and
	// "iam.login" is never sent.
	deliver("iam.state", {{"signed_in", true}});
	bridge_->signinStart();
	QCOMPARE(bridge_->signinState(), QString("loading"));
	QVERIFY(!CoreDouble::commandNames().contains("iam.login"));
	// An empty list is still an answer: the step goes on to "list" with nothing in it, and does
	// not stay at "loading".
	deliver("prov.signin.softphones", {{"softphones", QJsonArray{}}});
	QCOMPARE(bridge_->signinState(), QString("list"));
	QVERIFY(bridge_->signinSoftphones().isEmpty());
}

void TestSigninFlows::accountStateContinuesOnlyFromLogin_data()
{
	QTest::addColumn<bool>("startFirst");
	QTest::addColumn<bool>("asks");

	QTest::newRow("step login") << true << true;
	QTest::newRow("no step") << false << false;
}

void TestSigninFlows::accountStateContinuesOnlyFromLogin()
{
	QFETCH(bool, startFirst);
	QFETCH(bool, asks);

	startBridge();
	if (startFirst)
		bridge_->signinStart();
	// Made after signinStart(), so the single signal counted below comes from the event alone.
	QSignalSpy iam(bridge_.get(), &CoreBridge::iamChanged);
	deliver("iam.state", {{"signed_in", true}, {"email", "ana@example.com"}});
	QCOMPARE(iam.size(), 1);
	QVERIFY(bridge_->iamKnown());
	QCOMPARE(bridge_->iamEmail(), QString("ana@example.com"));
	// The account is taken in for both rows, but the list is asked for only when a sign-in was
	// waiting at "login"; a state that comes on its own must not start one.
	QCOMPARE(CoreDouble::commandNames().contains("prov.signin.list"), asks);
}

// A refusal, and an acceptance that carries no address, must look the same to the user: one notice
// with the same text.
void TestSigninFlows::loginThatCannotStart_data()
{
	QTest::addColumn<QJsonObject>("reply");

	QTest::newRow("refused") << QJsonObject{{"ok", false}, {"error", "not_started"}};
	QTest::newRow("no address") << QJsonObject{{"ok", true}, {"data", QJsonObject{}}};
}

void TestSigninFlows::loginThatCannotStart()
{
	QFETCH(QJsonObject, reply);

	startBridge();
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->signinStart();
	CoreDouble::answer("iam.login", reply);
	QCOMPARE(notice.size(), 1);
	QCOMPARE(notice.first().at(0).toString(), QString("The Sulvan account sign-in could not start."));
	// The failure does not end the step; it stays until the person tries again or goes back.
	QCOMPARE(bridge_->signinState(), QString("login"));
}

void TestSigninFlows::addressThatNoBrowserOpens_data()
{
	QTest::addColumn<int>("exitCode");
	QTest::addColumn<bool>("shown");
	QTest::newRow("browser opened") << 0 << false;
	QTest::newRow("no browser") << 3 << true;
}

/* The sign-in address that no browser took stays on offer to open by
 * hand, until the account is signed in; one that a browser took is not
 * offered. */
void TestSigninFlows::addressThatNoBrowserOpens()
{
	QFETCH(int, exitCode);
	QFETCH(bool, shown);

	// The stub is in place before the bridge starts. SVILO_OPEN_URL_FILE is not set here, so the
	// address goes to the browser command.
	BrowserStub browser(exitCode);
	startBridge();
	QSignalSpy changed(bridge_.get(), &CoreBridge::signinChanged);
	const QString address = "https://127.0.0.1:8443/login?state=s1";
	bridge_->signinStart();
	CoreDouble::answer("iam.login", {{"ok", true}, {"data", QJsonObject{{"url", address}}}});
	QTRY_COMPARE(browser.opened(), QStringList{address});
	if (shown) {
		QTRY_COMPARE(bridge_->signinLink(), address);
		// At least two changes: the step going to "login" and the link appearing. A lower bound,
		// so a further signal does no harm.
		QVERIFY(changed.size() >= 2);
	} else {
		/* The browser's answer taken in: xdg-open has ended. */
		QTRY_VERIFY(browser.allEnded());
		// The link is empty before the browser answers too, so this check proves something only
		// after the wait above.
		QCOMPARE(bridge_->signinLink(), QString());
	}
	QCOMPARE(bridge_->signinState(), QString("login"));

	deliver("iam.state", {{"signed_in", true}, {"email", "ana@example.com"}});
	QCOMPARE(bridge_->signinLink(), QString());
	QCOMPARE(bridge_->signinState(), QString("loading"));
}

// The status picks the text, and with status 0 the code decides: "signed_out" reads like a 401,
// while "network" gets the general text.
void TestSigninFlows::signinErrors_data()
{
	QTest::addColumn<QJsonObject>("event");
	QTest::addColumn<QString>("text");

	QTest::newRow("401") << QJsonObject{{"status", 401}} << sessionEnded;
	QTest::newRow("signed out") << QJsonObject{{"status", 0}, {"code", "signed_out"}} << sessionEnded;
	QTest::newRow("403") << QJsonObject{{"status", 403}}
			     << "This softphone isn't given to you. Ask your administrator.";
	QTest::newRow("404") << QJsonObject{{"status", 404}}
			     << "Signing in isn't available yet. Use the activation code.";
	QTest::newRow("other") << QJsonObject{{"status", 0}, {"code", "network"}}
			       << "Sulvan couldn't be reached. Try again in a moment.";
}

void TestSigninFlows::signinErrors()
{
	QFETCH(QJsonObject, event);
	QFETCH(QString, text);

	startBridge();
	// The "op" marks the error as one of the sign-in. It then shows in signinError(), and
	// provNotice() stays empty.
	event.insert("op", "signin");
	deliver("prov.error", event);
	// No step is open yet, so the error is dropped: it must not bring up a sign-in that nobody
	// began.
	QVERIFY(bridge_->signinState().isEmpty());
	QVERIFY(bridge_->signinError().isEmpty());

	deliver("iam.state", {{"signed_in", true}});
	bridge_->signinStart();
	deliver("prov.signin.softphones", {{"softphones", QJsonArray{softphone("e1")}}});
	deliver("prov.error", event);
	QCOMPARE(bridge_->signinState(), QString("error"));
	QCOMPARE(bridge_->signinError(), text);
	QVERIFY(bridge_->provNotice().isEmpty());

	// Starting again clears the error and goes straight to "loading": even after the 401 row the
	// account still counts as signed in, as no new "iam.state" has come.
	bridge_->signinStart();
	QCOMPARE(bridge_->signinState(), QString("loading"));
	QVERIFY(bridge_->signinError().isEmpty());
}

void TestSigninFlows::cancelForgetsTheStep()
{
	startBridge();
	deliver("iam.state", {{"signed_in", true}});
	bridge_->signinStart();
	deliver("prov.signin.softphones", {{"softphones", QJsonArray{softphone("e1")}}});
	bridge_->signinEnroll("e1");
	// Counted after the enrol command, so the equal count below shows that cancelling sends
	// nothing to the core; it only clears the bridge's own step and list.
	const int sent = CoreDouble::commands().size();
	bridge_->signinCancel();
	QVERIFY(bridge_->signinState().isEmpty());
	QVERIFY(bridge_->signinSoftphones().isEmpty());
	QCOMPARE(CoreDouble::commands().size(), sent);
}

// Each row gives the form as typed, the account as kept in the settings, and the account as sent
// in "account.add". The last two differ on purpose: the settings hold every field, the command
// leaves some empty ones out.
void TestSigninFlows::manualAccountIsNormalised_data()
{
	QTest::addColumn<QVariantMap>("form");
	QTest::addColumn<QVariantMap>("stored");
	QTest::addColumn<QJsonObject>("added");

	QTest::newRow("user and domain, spaces around")
		<< QVariantMap{{"username", " 201 "}, {"domain", " pbx.example.com "},
			       {"auth_user", " a201 "}, {"password", " secret "},
			       {"proxy", " sip:proxy.example.com;transport=udp "},
			       {"transport", "udp"}, {"display_name", " Ana "}}
		<< QVariantMap{{"uri", "sip:201@pbx.example.com"}, {"auth_user", "a201"},
			       {"password", " secret "}, {"proxy", "sip:proxy.example.com;transport=udp"},
			       {"transport", "udp"}, {"display_name", " Ana "}}
		<< QJsonObject{{"id", "manual"}, {"register", true}, {"uri", "sip:201@pbx.example.com"},
			       {"auth_user", "a201"}, {"password", " secret "},
			       {"proxy", "sip:proxy.example.com;transport=udp"}, {"transport", "udp"},
			       {"display_name", " Ana "}};
	// A given address wins over the user "x" and domain "y" and gets the missing "sip:". A missing
	// transport becomes "tcp". Empty auth_user and proxy are stored but not sent; an empty display
	// name is sent.
	QTest::newRow("address without scheme, no transport, empty optionals")
		<< QVariantMap{{"uri", "202@pbx.example.com"}, {"username", "x"}, {"domain", "y"},
			       {"auth_user", ""}, {"password", "p"}, {"proxy", ""}, {"display_name", ""}}
		<< QVariantMap{{"uri", "sip:202@pbx.example.com"}, {"auth_user", ""}, {"password", "p"},
			       {"proxy", ""}, {"transport", "tcp"}, {"display_name", ""}}
		<< QJsonObject{{"id", "manual"}, {"register", true}, {"uri", "sip:202@pbx.example.com"},
			       {"password", "p"}, {"transport", "tcp"}, {"display_name", ""}};
	// Only a missing transport gets the default: one that is present but empty stays empty. Fields
	// missing from the form are stored as empty strings.
	QTest::newRow("sips address kept, empty transport kept")
		<< QVariantMap{{"uri", "sips:203@pbx.example.com"}, {"password", "p"}, {"transport", ""}}
		<< QVariantMap{{"uri", "sips:203@pbx.example.com"}, {"auth_user", ""}, {"password", "p"},
			       {"proxy", ""}, {"transport", ""}, {"display_name", ""}}
		<< QJsonObject{{"id", "manual"}, {"register", true}, {"uri", "sips:203@pbx.example.com"},
			       {"password", "p"}, {"transport", ""}, {"display_name", ""}};
}

void TestSigninFlows::manualAccountIsNormalised()
{
	QFETCH(QVariantMap, form);
	QFETCH(QVariantMap, stored);
	QFETCH(QJsonObject, added);

	startBridge();
	bridge_->saveManualAccount(form);
	QCOMPARE(bridge_->mode(), QString("manual"));
	QCOMPARE(bridge_->manualAccount(), stored);
	// Read back through a separate QSettings, to check what is on disk and not only what the
	// bridge remembers.
	QSettings prefs(TestHome::settingsFile(), QSettings::IniFormat);
	QCOMPARE(prefs.value("manual/account").toMap(), stored);
	QCOMPARE(prefs.value("mode").toString(), QString("manual"));
	const QFile::Permissions othersMay = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
					     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
	// The file holds the SIP password, so group and others may have no permission at all: mode
	// 0600 leaves nothing after the mask, while 0644 would leave two read bits and fail.
	QCOMPARE(QFile::permissions(TestHome::settingsFile()) & othersMay, QFile::Permissions());
	QCOMPARE(CoreDouble::lastCommand("account.add").value("account").toObject(), added);
}

void TestSigninFlows::manualSaveTwiceRemovesBeforeEachAdd()
{
	startBridge();
	const QVariantMap form{{"username", "201"}, {"domain", "127.0.0.1"}, {"password", "p"}};
	bridge_->saveManualAccount(form);
	// The account enters the list with the core's acceptance; with no display name in the form,
	// its label is the user, "201".
	CoreDouble::answer("account.add", {{"ok", true}});
	QCOMPARE(bridge_->accounts()->get("manual").value("label").toString(), QString("201"));
	QCOMPARE(bridge_->accounts()->get("manual").value("state").toString(), QString("registering"));
	bridge_->saveManualAccount(form);
	// The second save takes the old entry out at once; it returns only when the new add is
	// accepted.
	QVERIFY(bridge_->accounts()->get("manual").isEmpty());

	QStringList order;
	for (const QJsonObject &c : CoreDouble::commands()) {
		const QString name = c.value("cmd").toString();
		if (name == QLatin1String("account.add") || name == QLatin1String("account.remove"))
			order << name;
	}
	// The remove comes before the first add as well, when there is nothing to remove, so a save
	// needs no knowledge of what the core holds.
	QCOMPARE(order, (QStringList{"account.remove", "account.add", "account.remove", "account.add"}));
}

void TestSigninFlows::manualRefusalShowsTheWord()
{
	startBridge();
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->saveManualAccount({{"uri", "sip:201@127.0.0.1"}, {"password", "p"}});
	CoreDouble::answer("account.add", {{"ok", false}, {"error", "invalid"}});
	QCOMPARE(notice.size(), 1);
	QCOMPARE(notice.first().at(0).toString(), QString("Account rejected: invalid"));
	// A refusal undoes neither the mode nor the stored form, so the person can correct what was
	// typed; only the account list stays empty.
	QCOMPARE(bridge_->mode(), QString("manual"));
	QVERIFY(bridge_->accounts()->get("manual").isEmpty());
	QCOMPARE(bridge_->manualAccount().value("uri").toString(), QString("sip:201@127.0.0.1"));
}

void TestSigninFlows::manualWithoutAddressAddsNothing()
{
	startBridge();
	// Without a domain no address can be made. The remove is still sent, so an account saved
	// earlier would not stay in use behind the new form.
	bridge_->saveManualAccount({{"username", "201"}, {"password", "p"}});
	QCOMPARE(bridge_->mode(), QString("manual"));
	QVERIFY(CoreDouble::commandNames().contains("account.remove"));
	QVERIFY(!CoreDouble::commandNames().contains("account.add"));
}

void TestSigninFlows::manualAccountComesBackAtReady()
{
	startBridge();
	bridge_->saveManualAccount({{"uri", "sip:201@127.0.0.1"}, {"password", "p"}});
	bridge_.reset();
	// Forgets the first run's commands; otherwise its "account.add" would satisfy the check below
	// even if the second run sent none.
	CoreDouble::reset();

	startBridge();
	// The mode comes from the settings, before the core reports ready.
	QCOMPARE(bridge_->mode(), QString("manual"));
	deliver("core.ready");
	QCOMPARE(CoreDouble::lastCommand("account.add").value("account").toObject().value("uri").toString(),
		 QString("sip:201@127.0.0.1"));
	QVERIFY(!CoreDouble::commandNames().contains("prov.start"));
}

void TestSigninFlows::suggestionOutcomes()
{
	startBridge();
	QSignalSpy sent(bridge_.get(), &CoreBridge::suggestionSent);
	// The title of three spaces is trimmed to nothing and " body " to "body"; the suggestion is
	// sent even with an empty title.
	bridge_->sendSuggestion("feature", "   ", " body ");
	const QJsonObject cmd = CoreDouble::lastCommand("feedback.send");
	QCOMPARE(cmd.value("title").toString(), QString());
	QCOMPARE(cmd.value("body").toString(), QString("body"));
	QCOMPARE(cmd.value("platform").toString(), QString("linux"));
	CoreDouble::answer("feedback.send", {{"ok", false}, {"error", "invalid"}});
	QCOMPARE(sent.size(), 1);
	QCOMPARE(sent.first(), (QVariantList{false, QString(), QString("invalid")}));

	bridge_->sendSuggestion("change", "Dark keypad", "");
	CoreDouble::answer("feedback.send", {{"ok", true}});
	// An accepted command is not yet an outcome: the count stays at 1 until "feedback.sent" brings
	// the reference. A refusal, as above, is reported at once.
	QCOMPARE(sent.size(), 1);
	// Counted just before the event, so the one extra "feedback.list" is due to the event and not
	// to the sending.
	const int lists = CoreDouble::commandNames().count("feedback.list");
	deliver("feedback.sent", {{"ok", true}, {"ref", "S-12"}});
	QCOMPARE(sent.size(), 2);
	QCOMPARE(sent.last(), (QVariantList{true, QString("S-12"), QString()}));
	QCOMPARE(CoreDouble::commandNames().count("feedback.list"), lists + 1);
}

QTEST_GUILESS_MAIN(TestSigninFlows)
#include "tst_signinflows.moc"
