// The diagnostics object alone over a fake link: the network test's steps
// and their words in both languages, the call-quality test, the microphone
// meter, and the three kinds of report.
#include "catalogues.h"
#include "diag.h"
#include "fake_link.h"
#include "jsonlistmodel.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a Diagnostics reads of the program around it. The sources capture this object, so a test
// can change a field between two runs and the next run sees it; the Place has to be declared
// before the Diagnostics, to outlive it, and must not be moved.
struct Place {
	JsonListModel accounts{"id", {"id", "aor", "label", "state"}};
	QString mode = "manual";
	QString provState = "off";
	QString language = "en";
	QString provUrl = "https://prov.example.test";
	QTemporaryDir data;

	DiagSources sources()
	{
		// The initialisers go by position, and several neighbours return the same type: two of
		// them swapped would still compile and only show up as wrong values in the tests.
		return {[this] { return mode; },
			[this] { return provState; },
			[this] { return provUrl; },
			[] { return QStringLiteral("dev-1"); },
			[this] { return language; },
			[] { return QVariantMap{{"selected", QVariantMap{{"player", "pulse"}}}}; },
			accounts,
			data.path(),
			"9.9"};
	}
	void addLine(const QString &id, const QString &aor, const QString &state = "registered")
	{
		// The model is given whole lists: the present rows are copied, the new one is added at the
		// end and all are set again, so lines keep the order in which they were added.
		QList<QJsonObject> rows = accounts.rows();
		rows.append({{"id", id}, {"aor", aor}, {"label", "Line " + id}, {"state", state}});
		accounts.reset(rows);
	}
};

// Tags only have to differ from each other: "t1", "t2" and so on.
QString tagOf(int n)
{
	return QStringLiteral("t%1").arg(n);
}

/* Answers every check command with a tag of its own; returns the tags in
 * the order of the steps that sent them. */
QStringList answerChecks(FakeLink &link)
{
	// The commands are taken in the order the steps use them, and each is answered until none of
	// that name waits. The number also goes up on the attempt that finds none, so tags are unique
	// but have gaps: one look-up, no HTTPS check, one SIP check and two STUN checks give t1, t4,
	// t6, t7. Callers must go by position in the list, not by number.
	QStringList tags;
	int n = 0;
	for (const char *cmd : {"diag.dns", "diag.https", "diag.options", "diag.stun"})
		while (link.answer(cmd, {{"tag", tagOf(++n)}}))
			tags << tagOf(n);
	return tags;
}

/* Tells the steps of those tags their outcomes ("diag.result"), the
 * i-th outcome to the i-th tag, in the order given (the tags' order when
 * none is). */
bool tellOutcomes(FakeLink &link, const QStringList &tags, const QList<QJsonObject> &outcomes,
		  QList<int> order = {})
{
	// An empty order becomes 0, 1, 2 and so on, one for each tag. With {0, 1, 3, 2} the fourth
	// step hears its outcome before the third.
	if (order.isEmpty())
		for (int i = 0; i < tags.size(); ++i)
			order << i;
	for (int i : order) {
		// value() gives an empty object past the end, so a list of outcomes shorter than the tags
		// sends events without "ok" instead of stopping the test.
		QJsonObject ev = outcomes.value(i);
		ev.insert("ev", "diag.result");
		ev.insert("tag", tags.value(i));
		if (!link.speak(ev))
			return false;
	}
	return true;
}

// Looks the step up by its id, as positions shift with the set-up. An unknown id gives an empty
// map, whose values read as empty strings.
QVariantMap stepOf(const Diagnostics &diag, const QString &id)
{
	for (const QVariant &s : diag.steps())
		if (s.toMap().value("id") == id)
			return s.toMap();
	return {};
}

} // namespace

// QtTest runs the private slots in the order declared, and a test with a _data slot once for each
// of its rows. Each test builds its own link, place and diagnostics, so no answers or settings
// pass from one to the next. The fake link holds the commands until the test answers them, which
// lets a test look at the state between sending, reply and event.
class TestDiag : public QObject
{
	Q_OBJECT

private slots:
	void settingsHaveDefaults();
	void settingsNotifyForTheirKeys_data();
	void settingsNotifyForTheirKeys();
	void stepsFollowTheSetUp();
	void everyStepOkWorks_data();
	void everyStepOkWorks();
	void outcomesAreWorded_data();
	void outcomesAreWorded();
	void summaryCountsProblems();
	void nothingStaysRunningWithoutCore();
	void aSecondRunStartsOver();
	void qualityNeedsARegisteredLine();
	void qualityFollowsTheCore_data();
	void qualityFollowsTheCore();
	void verdictWords();
	void micJudgesSilence();
	void reportSavedAsZip();
	void reportUploaded();
	void reportFailures_data();
	void reportFailures();
	void noticeLogsOneAtATime();
	void audioReportsWhenManaged();
	void reportPieces();
	void reportListsOwnLogFilesOnly();
};

void TestDiag::settingsHaveDefaults()
{
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	QCOMPARE(diag.echoNumber(), QStringLiteral("svstd_echotest"));
	QVERIFY(diag.stunServer().endsWith(":19302"));
	// A blank number stands for the default, and spaces around a number are dropped; the requests
	// checked below show what was really asked for, in the order of the calls.
	diag.setEchoNumber("   ");
	diag.setEchoNumber(" *43 ");
	/* Shown and called at once, before the core's settings say it. */
	QCOMPARE(diag.echoNumber(), QStringLiteral("*43"));
	// A refusal takes back the value shown ahead of the core, so the default is seen again.
	link.refuseSetting("diag.echo_number");
	QCOMPARE(diag.echoNumber(), QStringLiteral("svstd_echotest"));
	diag.setDebugLogs(false);
	QCOMPARE(link.settingsAsked().at(0).second.toString(), QStringLiteral("svstd_echotest"));
	QCOMPARE(link.settingsAsked().at(1).second.toString(), QStringLiteral("*43"));
	QCOMPARE(link.settingsAsked().at(2).second.toString(), QStringLiteral("info"));
	// The level is compared with its exact case: "Debug" doesn't count as debug logging, "debug"
	// does.
	link.putSetting("logs.level", "Debug");
	QVERIFY(!diag.debugLogs());
	link.putSetting("logs.level", "debug");
	QVERIFY(diag.debugLogs());
}

void TestDiag::settingsNotifyForTheirKeys_data()
{
	// The second column is the number of signals for one change of that key: 1 for the keys shown
	// by the diagnostics, 0 for a key of another area.
	QTest::addColumn<QString>("key");
	QTest::addColumn<int>("notified");
	QTest::newRow("echo number") << "diag.echo_number" << 1;
	QTest::newRow("stun server") << "diag.stun_server" << 1;
	QTest::newRow("log level") << "logs.level" << 1;
	QTest::newRow("sip trace") << "logs.sip_trace" << 1;
	QTest::newRow("another area's") << "ui.theme" << 0;
}

void TestDiag::settingsNotifyForTheirKeys()
{
	QFETCH(QString, key);
	QFETCH(int, notified);
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	QSignalSpy changed(&diag, &Diagnostics::settingsChanged);
	link.putSetting(key, "x");
	QCOMPARE(changed.size(), notified);
	// The same value put again is no change and gives no further signal, while the refusal below
	// is one. A key of the diagnostics thus counts 1, 1, 2, and another key 0, 0, 0.
	link.putSetting(key, "x");
	QCOMPARE(changed.size(), notified);
	link.refuseSetting(key);
	QCOMPARE(changed.size(), 2 * notified);
}

void TestDiag::stepsFollowTheSetUp()
{
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	diag.runNetworkTest();
	QStringList ids;
	for (const QVariant &s : diag.steps())
		ids << s.toMap().value("id").toString();
	// Without lines and without management there is no server to look up or to ask, so only the
	// two STUN checks are left.
	QCOMPARE(ids, (QStringList{"stun", "rtp"}));

	place.mode = "managed";
	// A line without an address still gets its two steps but gives no domain; the first domain
	// comes from the second line, without the user, the port and the parameters.
	place.addLine("a", "");
	place.addLine("b", "sip:bob@pbx.example.test:5061;transport=tls");
	diag.runNetworkTest();
	ids.clear();
	for (const QVariant &s : diag.steps())
		ids << s.toMap().value("id").toString();
	// Look-ups come first, then the provisioning server, then two steps for each line in the order
	// of the accounts, then STUN and the audio path. answerChecks() relies on this order to match
	// tags to steps.
	QCOMPARE(ids, (QStringList{"dns_sip", "dns_prov", "https_prov", "options:a", "line:a",
				    "options:b", "line:b", "stun", "rtp"}));
	QCOMPARE(diag.firstDomain(), QStringLiteral("pbx.example.test"));
	QCOMPARE(link.lastArgs("diag.https").value("url").toString(),
		 QStringLiteral("https://prov.example.test/v1/me"));
	// Nothing has been answered yet, so the run is under way and its steps show the waiting text.
	QVERIFY(diag.networkRunning());
	QCOMPARE(stepOf(diag, "stun").value("detail").toString(), QStringLiteral("Testing…"));

	/* The provisioning server on the phone system's host: one look-up. */
	place.accounts.reset({});
	// The host is in capitals here and in small letters in the provisioning address: host names
	// are compared without regard to case, so "dns_prov" is left out.
	place.addLine("c", "sip:carol@PROV.example.test");
	diag.runNetworkTest();
	ids.clear();
	for (const QVariant &s : diag.steps())
		ids << s.toMap().value("id").toString();
	QCOMPARE(ids, (QStringList{"dns_sip", "https_prov", "options:c", "line:c", "stun", "rtp"}));

	/* Servers written as addresses: no name to look up. */
	for (const char *address : {"127.0.0.1", "[::1]"}) {
		// The mode is still "managed" from above, which is why the HTTPS step stays while both
		// look-ups go. The IPv6 address is in brackets, so its own colons aren't taken for the one
		// before the port.
		place.accounts.reset({});
		place.addLine("d", QStringLiteral("sip:dana@%1:5060").arg(address));
		place.provUrl = QStringLiteral("https://%1:8443").arg(address);
		diag.runNetworkTest();
		ids.clear();
		for (const QVariant &s : diag.steps())
			ids << s.toMap().value("id").toString();
		// The message carries the steps found and the address, as the loop alone wouldn't tell
		// which of the two failed.
		QVERIFY2(ids == (QStringList{"https_prov", "options:d", "line:d", "stun", "rtp"}), qPrintable(ids.join(' ') + " " + address));
	}
}

/* A network where every check that can be made works: the summary says
 * so, and a STUN server out of reach finds no problem either, whatever
 * order the outcomes come in; it says which checks were not made. */
void TestDiag::everyStepOkWorks_data()
{
	QTest::addColumn<QJsonObject>("stun");
	QTest::addColumn<QJsonObject>("rtp");
	// Positions in the list of tags: 0 is the look-up, 1 the SIP server, 2 STUN, 3 the audio path.
	// An empty list keeps that order.
	QTest::addColumn<QList<int>>("order");
	QTest::addColumn<QString>("summary");
	QTest::addColumn<QString>("stunDetail");

	const QJsonObject silent{{"ok", false}, {"error", "timeout"}};
	// The five are the look-up, the SIP server, the line's registration, STUN and the audio path.
	// "nat" adds the words about the router, and a port that was kept leaves the step without a
	// warning.
	QTest::newRow("every check answers")
		<< QJsonObject{{"ok", true}, {"public", "198.51.100.1:4000"}, {"nat", true}, {"port_kept", true}}
		<< QJsonObject{{"ok", true}} << QList<int>{} << "All 5 checks passed"
		<< "198.51.100.1:4000, behind a router";
	// A silent STUN server leaves two steps untested, its own and the audio path's. They are
	// counted apart from problems, so the summary still says that none was found.
	QTest::newRow("STUN silent, told first")
		<< silent << silent << QList<int>{} << "No problem found, 2 checks not made" << "";
	// The audio path's timeout can't be judged while STUN is open, so its step has to wait and be
	// settled by the STUN outcome that comes after it.
	QTest::newRow("STUN silent, audio path told first")
		<< silent << silent << QList<int>{0, 1, 3, 2} << "No problem found, 2 checks not made" << "";
}

void TestDiag::everyStepOkWorks()
{
	QFETCH(QJsonObject, stun);
	QFETCH(QJsonObject, rtp);
	QFETCH(QList<int>, order);
	QFETCH(QString, summary);
	QFETCH(QString, stunDetail);

	Catalogues english;
	QVERIFY(english.use("en"));
	FakeLink link;
	Place place;
	place.addLine("a", "sip:a@pbx.test");
	Diagnostics diag(link, place.sources());
	diag.runNetworkTest();
	const QStringList tags = answerChecks(link);
	// The registration step has no tag: it is settled by the reply to "diag.lines". It is answered
	// before the outcomes, so the last outcome told is what ends the run.
	QVERIFY(link.answer("diag.lines", {{"lines", QJsonArray{QJsonObject{{"account", "a"}, {"registered", true}}}}}));
	// One outcome for each tag, in the order of the steps. The round trip of 300 ms is the highest
	// that passes without a warning; outcomesAreWorded() has 301 ms, which warns.
	const QList<QJsonObject> outcomes = {
		{{"ok", true}, {"addresses", QJsonArray{"192.0.2.1"}}, {"ms", 4}},
		{{"ok", true}, {"rtt_ms", 300}},
		stun,
		rtp,
	};
	QVERIFY(tellOutcomes(link, tags, outcomes, order));
	// The summary is only there once no step is running, so the end of the run is checked first.
	QVERIFY(!diag.networkRunning());
	QCOMPARE(diag.networkSummary(), summary);
	QCOMPARE(stepOf(diag, "options:a").value("detail").toString(), QStringLiteral("Answers in 300 ms"));
	QCOMPARE(stepOf(diag, "stun").value("detail").toString(), stunDetail);
	QCOMPARE(stepOf(diag, "line:a").value("detail").toString(), QStringLiteral("Connected"));
}

void TestDiag::outcomesAreWorded_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("step");
	QTest::addColumn<QJsonObject>("outcome");
	QTest::addColumn<QString>("status");
	QTest::addColumn<QString>("detail");
	QTest::addColumn<QString>("advice");
	/* The STUN step's outcome, told first (none when empty). */
	QTest::addColumn<QJsonObject>("stun");

	// One millisecond over the limit: 300 ms is still fine in everyStepOkWorks().
	const QJsonObject slow{{"ok", true}, {"rtt_ms", 301}};
	const QJsonObject noName{{"ok", false}, {"error", "not_found"}};
	const QJsonObject badCert{{"ok", false}, {"error", "unreachable"}};
	const QJsonObject silent{{"ok", false}, {"error", "timeout"}};
	const QJsonObject blocked{{"ok", false}, {"error", "timeout"}};
	const QJsonObject symmetric{{"ok", true}, {"public", "203.0.113.5:999"}, {"nat", true}, {"port_kept", false}};
	// No "nat" here: the row only needs a STUN step that got an answer, so that a silent audio
	// port can be blamed on the network.
	const QJsonObject answered{{"ok", true}, {"public", "203.0.113.5:4000"}, {"port_kept", true}};
	const QJsonObject none;
	QTest::newRow("slow server") << "en" << "options:a" << slow << "warn" << "Answers in 301 ms"
				     << "The connection is slow; calls may have a delay." << none;
	QTest::newRow("name lookup fails") << "en" << "dns_sip" << noName << "fail" << ""
					   << "The name doesn't resolve. Check the Internet connection or the DNS settings." << none;
	QTest::newRow("https blocked") << "en" << "https_prov" << badCert << "fail" << ""
				       << "The provisioning server can't be reached securely. A firewall or proxy may block HTTPS, or the computer's clock is wrong." << none;
	// A refusal such as 401 still proves that the server was reached over a valid certificate, so
	// the step is ok. The status 503 in the next row fails although "ok" is true: the check looks
	// at both.
	QTest::newRow("https refuses the request") << "en" << "https_prov" << QJsonObject{{"ok", true}, {"status", 401}, {"ms", 12}}
						   << "ok" << "Reachable, certificate valid (12 ms)" << "" << none;
	QTest::newRow("https server error") << "en" << "https_prov" << QJsonObject{{"ok", true}, {"status", 503}} << "fail" << ""
					    << "The provisioning server can't be reached securely. A firewall or proxy may block HTTPS, or the computer's clock is wrong." << none;
	QTest::newRow("silent SIP server") << "en" << "options:a" << silent << "fail" << ""
					   << "The phone server doesn't answer. A firewall may block SIP (port 5060)." << none;
	// The same timeout on the audio ports gives three results, by what STUN said: a warning when
	// it answered, untested when it failed, and still running when it has not been told.
	QTest::newRow("blocked UDP") << "en" << "rtp" << blocked << "warn" << ""
				     << "UDP from the audio ports is blocked: calls may have no sound. Check the firewall." << answered;
	/* A STUN server that never answers tested nothing: the audio path
	 * is told blocked only when the server answered the ordinary port,
	 * and waits for that answer. */
	QTest::newRow("STUN silent") << "en" << "stun" << blocked << "untested" << ""
				     << "No answer from the STUN server stun.l.google.com:19302: the public address wasn't tested."
				     << none;
	QTest::newRow("STUN server not found") << "en" << "stun" << noName << "untested" << ""
					       << "The STUN server stun.l.google.com:19302 wasn't found: the public address wasn't tested."
					       << none;
	QTest::newRow("audio path, STUN silent") << "en" << "rtp" << blocked << "untested" << ""
						 << "Not tested: no STUN server answered." << silent;
	QTest::newRow("audio path, STUN not yet told") << "en" << "rtp" << blocked << "running" << "Testing…"
						       << "" << none;
	QTest::newRow("STUN muet") << "fr" << "stun" << blocked << "untested" << ""
				   << "Aucune réponse du serveur STUN stun.l.google.com:19302\u00a0: l’adresse publique n’a pas été testée."
				   << none;
	QTest::newRow("chemin audio, STUN muet") << "fr" << "rtp" << blocked << "untested" << ""
						 << "Non testé\u00a0: aucun serveur STUN n’a répondu." << noName;
	// "port_kept" false is what makes the warning; the public address is known all the same and
	// stays in the detail.
	QTest::newRow("symmetric NAT") << "en" << "stun" << symmetric << "warn" << "203.0.113.5:999, behind a router"
				       << "The router changes ports (symmetric NAT): audio may be one-way on some calls." << none;
	QTest::newRow("lent") << "fr" << "options:a" << slow << "warn" << "Répond en 301 ms"
			      << "La connexion est lente\u00a0: les appels peuvent avoir du délai." << none;
	QTest::newRow("nom introuvable") << "fr" << "dns_sip" << noName << "fail" << ""
					 << "Le nom ne se résout pas. Vérifiez la connexion Internet ou les réglages DNS." << none;
	QTest::newRow("HTTPS bloqué") << "fr" << "https_prov" << badCert << "fail" << ""
				      << "Le serveur d’activation est injoignable de façon sécurisée. Un pare-feu ou un proxy bloque peut-être le HTTPS, ou l’horloge de l’ordinateur est fausse." << none;
	QTest::newRow("serveur muet") << "fr" << "options:a" << silent << "fail" << ""
				      << "Le serveur téléphonique ne répond pas. Un pare-feu bloque peut-être le SIP (port 5060)." << none;
	QTest::newRow("UDP bloqué") << "fr" << "rtp" << blocked << "warn" << ""
				    << "L’UDP des ports audio est bloqué\u00a0: les appels pourraient être sans son. Vérifiez le pare-feu." << answered;
	QTest::newRow("NAT symétrique") << "fr" << "stun" << symmetric << "warn" << "203.0.113.5:999, derrière un routeur"
					<< "Le routeur change les ports (NAT symétrique)\u00a0: le son peut passer dans un seul sens sur certains appels." << none;
}

void TestDiag::outcomesAreWorded()
{
	QFETCH(QString, language);
	QFETCH(QString, step);
	QFETCH(QJsonObject, outcome);
	QFETCH(QString, status);
	QFETCH(QString, detail);
	QFETCH(QString, advice);
	QFETCH(QJsonObject, stun);

	Catalogues catalogues;
	// The texts in the code are the English ones, so only another language needs its catalogue
	// loaded. It has to be in use before the outcomes are told and read.
	QVERIFY(language == "en" || catalogues.use(language));
	FakeLink link;
	Place place;
	place.mode = "managed";
	place.addLine("a", "sip:a@pbx.test");
	Diagnostics diag(link, place.sources());
	diag.runNetworkTest();
	const QStringList tags = answerChecks(link);
	/* The steps in order: dns_sip, dns_prov, https_prov, options:a,
	 * stun, rtp (the line sends nothing of its own). */
	const QStringList stepIds{"dns_sip", "dns_prov", "https_prov", "options:a", "stun", "rtp"};
	// STUN is told before the outcome under test, since the audio path's words depend on it.
	if (!stun.isEmpty()) {
		stun.insert("ev", "diag.result");
		stun.insert("tag", tags.at(stepIds.indexOf("stun")));
		QVERIFY(link.speak(stun));
	}
	outcome.insert("ev", "diag.result");
	outcome.insert("tag", tags.at(stepIds.indexOf(step)));
	QVERIFY(link.speak(outcome));
	const QVariantMap shown = stepOf(diag, step);
	QCOMPARE(shown.value("status").toString(), status);
	QCOMPARE(shown.value("detail").toString(), detail);
	QCOMPARE(shown.value("advice").toString(), advice);
}

void TestDiag::summaryCountsProblems()
{
	Catalogues english;
	QVERIFY(english.use("en"));
	FakeLink link;
	Place place;
	place.addLine("a", "sip:a@pbx.test");
	Diagnostics diag(link, place.sources());
	diag.runNetworkTest();
	// Watched from after the start of the run, so that only changes made by replies and outcomes
	// count.
	QSignalSpy changed(&diag, &Diagnostics::stepsChanged);
	// A command refused in its reply settles its step at once: no tag was given, so no event could
	// come for it later.
	link.answer("diag.dns", {}, "invalid");
	link.answer("diag.options", {}, "no_account");
	// STUN, the audio path and the line are still open, and a count given now could still grow.
	QCOMPARE(diag.networkSummary(), QString());
	// Both checks use the same command. The first answer goes to the public address, which gets
	// the tag t1, and the second, a refusal, to the audio path.
	link.answer("diag.stun", {{"tag", "t1"}});
	link.answer("diag.stun", {}, "invalid");
	QVERIFY(link.speak({{"ev", "diag.result"}, {"tag", "t1"}, {"ok", true}, {"public", "x"}}));
	QVERIFY(link.answer("diag.lines", {}, "failed"));
	/* dns and options fail, the line too; rtp warns. */
	QCOMPARE(diag.networkSummary(), QStringLiteral("3 problems found"));
	QVERIFY(changed.count() > 0);
	QCOMPARE(stepOf(diag, "line:a").value("advice").toString(),
		 QStringLiteral("The line can't receive calls. If this lasts, send a report to support."));

	diag.runNetworkTest();
	// Each loop answers all waiting commands of that name, so the look-up, the SIP server and both
	// STUN checks end up with the tag "x".
	for (const char *cmd : {"diag.dns", "diag.options", "diag.stun"})
		while (link.answer(cmd, {{"tag", "x"}})) {}
	link.answer("diag.lines", {{"lines", QJsonArray{QJsonObject{{"account", "a"}, {"registered", true}}}}});
	link.speak({{"ev", "diag.result"}, {"tag", "x"}, {"ok", true}});
	/* Four checks answered with the same tag: only the last step took it. */
	QVERIFY(diag.networkRunning());
}

void TestDiag::nothingStaysRunningWithoutCore()
{
	Catalogues english;
	QVERIFY(english.use("en"));
	FakeLink link;
	// Set before the run: with the core stopped no reply or event will ever come, so each action
	// below has to end by itself instead of waiting.
	link.setRunning(false);
	Place place;
	place.addLine("a", "sip:a@pbx.test");
	Diagnostics diag(link, place.sources());
	diag.runNetworkTest();
	QVERIFY(!diag.networkRunning());
	// All five steps have ended, but only three count as problems.
	QCOMPARE(diag.networkSummary(), QStringLiteral("3 problems found"));

	diag.startQualityTest(false);
	QVERIFY(!diag.qualityRunning());
	QCOMPARE(diag.quality().value("errorText").toString(), QStringLiteral("The test call couldn't be placed."));

	diag.sendReport("x");
	QCOMPARE(diag.reportState(), QStringLiteral("failed"));
	diag.sendNoticeLogs("n1");
	// Empty again, so the failed attempt doesn't keep the next notice's logs from being sent.
	QCOMPARE(diag.noticeLogsSending(), QString());
	QCOMPARE(link.notices().last(), QStringLiteral("The logs couldn't be sent to Sulvan. Try again."));
}

void TestDiag::aSecondRunStartsOver()
{
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	diag.runNetworkTest();
	// Only the first of the two STUN commands gets its tag; the new run starts while that check is
	// open.
	link.answer("diag.stun", {{"tag", "old"}});
	diag.runNetworkTest();
	// The second run replaces the steps of the first instead of adding to them: two again, not
	// four.
	QCOMPARE(diag.steps().size(), 2);
	/* The first run's outcome names a tag the new run doesn't know. */
	QVERIFY(link.speak({{"ev", "diag.result"}, {"tag", "old"}, {"ok", true}}));
	QVERIFY(diag.networkRunning());
}

void TestDiag::qualityNeedsARegisteredLine()
{
	FakeLink link;
	Place place;
	place.addLine("a", "sip:a@pbx.test", "failed");
	Diagnostics diag(link, place.sources());
	QSignalSpy changed(&diag, &Diagnostics::qualityChanged);
	diag.startQualityTest(true);
	// The refusal is told in a single change that goes straight to "done", with no running phase
	// in between, and no command reaches the core.
	QCOMPARE(changed.count(), 1);
	QVERIFY(!diag.qualityRunning());
	QVERIFY(link.sent().isEmpty());
	const QVariantMap q = diag.quality();
	QCOMPARE(q.value("error").toString(), QStringLiteral("no_line"));
	QCOMPARE(q.value("phase").toString(), QStringLiteral("done"));
	// The choice made at the start is kept in the failed result too.
	QCOMPARE(q.value("voice").toBool(), true);
	QCOMPARE(q.value("verdictText").toString(), QString());
	QCOMPARE(q.value("errorText").toString(), QStringLiteral("The test call couldn't be placed."));
}

void TestDiag::qualityFollowsTheCore_data()
{
	QTest::addColumn<QJsonObject>("result");
	QTest::addColumn<QString>("verdictText");
	QTest::addColumn<QString>("errorText");

	// With a SIP code the text names the reason, 486 being busy; a failure without a code falls
	// back to the general sentence in the next row.
	QTest::newRow("busy") << QJsonObject{{"ok", false}, {"error", "call_failed"}, {"code", 486}} << "" << "Busy";
	QTest::newRow("no code") << QJsonObject{{"ok", false}, {"error", "call_failed"}} << ""
				 << "The test call couldn't be placed.";
	QTest::newRow("good") << QJsonObject{{"ok", true}, {"mos", 4.1}, {"verdict", "good"}, {"rtt_ms", 40}} << "Good" << "";
	QTest::newRow("poor") << QJsonObject{{"ok", true}, {"mos", 2.9}, {"verdict", "poor"}} << "Poor" << "";
}

void TestDiag::qualityFollowsTheCore()
{
	QFETCH(QJsonObject, result);
	QFETCH(QString, verdictText);
	QFETCH(QString, errorText);

	FakeLink link;
	Place place;
	// The first line isn't registered and the other two are: the test has to call from "b", the
	// first registered one, not from the first of the list.
	place.addLine("a", "sip:a@pbx.test", "failed");
	place.addLine("b", "sip:b@pbx.test");
	place.addLine("c", "sip:c@pbx.test");
	Diagnostics diag(link, place.sources());
	diag.startQualityTest(true);
	QVERIFY(diag.qualityRunning());
	QCOMPARE(link.lastArgs("diag.call_test"),
		 (QJsonObject{{"account", "b"}, {"to", "svstd_echotest"}, {"seconds", 10}, {"voice", true}}));
	/* The first progress event comes before the reply: it isn't taken. */
	QVERIFY(link.speak({{"ev", "diag.call_test"}, {"tag", "t7"}, {"phase", "calling"}}));
	QCOMPARE(diag.quality().value("phase").toString(), QStringLiteral("calling"));
	QVERIFY(link.answer("diag.call_test", {{"tag", "t7"}}));
	/* Started twice: the running test keeps its place. */
	diag.startQualityTest(false);
	QCOMPARE(link.sentNames().count("diag.call_test"), 1);
	QCOMPARE(diag.quality().value("phase").toString(), QStringLiteral("calling"));
	// Once the reply has given the tag, progress events with that tag are taken. They add to what
	// is shown: "voice", set at the start and absent from the event, is still there below.
	QVERIFY(link.speak({{"ev", "diag.call_test"}, {"tag", "t7"}, {"phase", "running"}, {"seconds", 3},
			    {"mos", 4.3}, {"verdict", "excellent"}}));
	QCOMPARE(diag.quality().value("verdictText").toString(), QStringLiteral("Excellent"));
	QCOMPARE(diag.quality().value("voice").toBool(), true);
	// An event with another tag belongs to another test: the seconds stay at 3 and don't become 9.
	QVERIFY(link.speak({{"ev", "diag.call_test"}, {"tag", "t8"}, {"phase", "running"}, {"seconds", 9}}));
	QCOMPARE(diag.quality().value("seconds").toInt(), 3);

	result.insert("ev", "diag.result");
	result.insert("tag", "t7");
	result.insert("test", "call_test");
	QVERIFY(link.speak(result));
	QVERIFY(!diag.qualityRunning());
	const QVariantMap q = diag.quality();
	QCOMPARE(q.value("phase").toString(), QStringLiteral("done"));
	// The result replaces the whole map, unlike a progress event, so what was set at the start is
	// gone.
	QVERIFY(!q.contains("voice"));
	QCOMPARE(q.value("verdictText").toString(), verdictText);
	QCOMPARE(q.value("errorText").toString(), errorText);
}

void TestDiag::verdictWords()
{
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	QCOMPARE(diag.verdictText("good"), QStringLiteral("Good"));
	// Only the core's exact words are known; other case or an empty verdict gives no text rather
	// than a wrong one.
	QCOMPARE(diag.verdictText("Good"), QString());
	QCOMPARE(diag.verdictText(""), QString());
	Catalogues catalogues;
	QVERIFY(catalogues.use("fr"));
	QSignalSpy steps(&diag, &Diagnostics::stepsChanged);
	QSignalSpy quality(&diag, &Diagnostics::qualityChanged);
	// The texts are looked up when asked for, so a change of language needs no new results. The
	// two signals are what makes a view ask again.
	diag.retranslate();
	QCOMPARE(steps.count(), 1);
	QCOMPARE(quality.count(), 1);
	QCOMPARE(diag.verdictText("fair"), QStringLiteral("Moyen"));
	QCOMPARE(diag.verdictText("good"), QStringLiteral("Bon"));
}

void TestDiag::micJudgesSilence()
{
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	QSignalSpy changed(&diag, &Diagnostics::micChanged);
	diag.startMic();
	// Asking isn't running: the meter counts as running only once the core has said yes, and
	// nothing is signalled before.
	QVERIFY(!diag.micRunning());
	QCOMPARE(changed.count(), 0);
	link.answer("diag.mic_start");
	QVERIFY(diag.micRunning());
	// Silence is judged after 30 quiet readings: 29 here aren't enough, the one after the loop is.
	for (int i = 0; i < 29; ++i)
		link.speak({{"ev", "diag.mic_level"}, {"rms_db", -80.0}, {"peak_db", -70.0}});
	QVERIFY(!diag.micSilent());
	link.speak({{"ev", "diag.mic_level"}, {"rms_db", -80.0}, {"peak_db", -70.0}});
	QVERIFY(diag.micSilent());
	QCOMPARE(diag.micLevel(), -80.0);

	diag.startMic();
	link.answer("diag.mic_start");
	// One louder reading shows that the microphone works. The 40 quiet ones that follow are more
	// than the 30 needed above, yet this run is no longer called silent.
	link.speak({{"ev", "diag.mic_level"}, {"rms_db", -30.0}, {"peak_db", -60.0}});
	for (int i = 0; i < 40; ++i)
		link.speak({{"ev", "diag.mic_level"}, {"rms_db", -120.0}, {"peak_db", -120.0}});
	QVERIFY(!diag.micSilent());

	// A reading that carries an error ends the meter. The next start clears the message at once,
	// before its reply, and a refused start has a text of its own.
	link.speak({{"ev", "diag.mic_level"}, {"error", "device_error"}});
	QVERIFY(!diag.micRunning());
	QCOMPARE(diag.micError(), QStringLiteral("The microphone stopped (device_error)."));
	diag.startMic();
	QCOMPARE(diag.micError(), QString());
	link.answer("diag.mic_start", {}, "no_device");
	QCOMPARE(diag.micError(), QStringLiteral("The microphone can't be opened. Check the device in Audio."));

	diag.testSpeaker();
	QCOMPARE(link.lastArgs("diag.tone"), (QJsonObject{{"target", "player"}, {"seconds", 2}}));
	// Unlike the microphone, the tone shows as playing as soon as it is asked for, without waiting
	// for the reply.
	QCOMPARE(diag.toneState(), QStringLiteral("playing"));
	link.answer("diag.tone");
	/* A second tone replaces the first: the first's end, on its way
	 * before the second's reply, is not the second's. */
	diag.testRing();
	QCOMPARE(link.lastArgs("diag.tone"), (QJsonObject{{"target", "alert"}, {"seconds", 2}}));
	link.speak({{"ev", "diag.tone"}, {"done", true}});
	QCOMPARE(diag.toneState(), QStringLiteral("playing"));
	// From this reply on an end belongs to the second tone, so the same event that was passed over
	// before now marks it as played.
	link.answer("diag.tone");
	link.speak({{"ev", "diag.tone"}, {"done", true}});
	QCOMPARE(diag.toneTarget(), QStringLiteral("alert"));
	QCOMPARE(diag.toneState(), QStringLiteral("played"));
	diag.testSpeaker();
	link.answer("diag.tone", {}, "device_error");
	QCOMPARE(diag.toneTarget(), QStringLiteral("player"));
	QCOMPARE(diag.toneState(), QStringLiteral("failed"));
	// A late end, perhaps of an earlier tone, must not turn a failure into a success.
	link.speak({{"ev", "diag.tone"}, {"done", true}});
	QCOMPARE(diag.toneState(), QStringLiteral("failed"));
}

void TestDiag::reportSavedAsZip()
{
	// Makes the standard folders point to places for tests, so the zip's path isn't in the user's
	// own folders. It holds for the whole process and stays on for the tests that follow.
	QStandardPaths::setTestModeEnabled(true);
	FakeLink link;
	Place place;
	place.mode = "managed";
	// Managed but not yet active: there is nowhere to upload to, so the report is saved on this
	// computer instead.
	place.provState = "pairing";
	Diagnostics diag(link, place.sources());
	QSignalSpy changed(&diag, &Diagnostics::reportChanged);
	// A note of spaces only counts as none and is left out of the report, not sent empty.
	diag.sendReport("  ");
	QCOMPARE(diag.reportState(), QStringLiteral("working"));
	QCOMPARE(changed.count(), 1);
	const QJsonObject args = link.lastArgs("diag.report");
	QVERIFY(!args.contains("gz"));
	QVERIFY(!args.value("info").toObject().contains("note"));
	// The path is taken from the command and not worked out again: it holds the minute, which may
	// have changed since.
	const QString zip = args.value("zip").toString();
	QVERIFY2(QRegularExpression("/svilo-rapport-\\d{8}-\\d{4}\\.zip$").match(zip).hasMatch(), qPrintable(zip));
	link.answer("diag.report", {{"files", 0}});
	QCOMPARE(diag.reportState(), QStringLiteral("saved"));
	QCOMPARE(diag.reportPath(), zip);
	QVERIFY(!link.sentNames().contains("prov.report"));

	// Each part has a fixed width with leading zeros: 5 March 2026 at 14:07 gives 20260305-1407.
	QCOMPARE(Diagnostics::zipPath("/d", QDateTime(QDate(2026, 3, 5), QTime(14, 7))),
		 QStringLiteral("/d/svilo-rapport-20260305-1407.zip"));
}

void TestDiag::reportUploaded()
{
	FakeLink link;
	Place place;
	place.mode = "managed";
	place.provState = "active";
	Diagnostics diag(link, place.sources());
	// The spaces and the line break around the note are dropped, both in the archive and in the
	// upload.
	diag.sendReport(" Choppy audio \n");
	QCOMPARE(link.lastArgs("diag.report").value("gz").toString(), place.data.path() + "/report.gz");
	QCOMPARE(link.lastArgs("diag.report").value("info").toObject().value("note").toString(),
		 QStringLiteral("Choppy audio"));
	// The upload is asked for only when the archive has been written, as this reply says.
	link.answer("diag.report");
	const QJsonObject upload = link.lastArgs("prov.report");
	QCOMPARE(upload.value("tag").toString(), QStringLiteral("support"));
	QCOMPARE(upload.value("note").toString(), QStringLiteral("Choppy audio"));
	QCOMPARE(upload.value("app_version").toString(), QStringLiteral("9.9"));
	// This reply only says that the upload was accepted; the report counts as sent when the event
	// comes, which also brings the reference. It comes as a number and is shown as text.
	link.answer("prov.report");
	QCOMPARE(diag.reportState(), QStringLiteral("working"));
	QVERIFY(link.speak({{"ev", "prov.report"}, {"tag", "support"}, {"ok", true}, {"ref", 4711}}));
	QCOMPARE(diag.reportState(), QStringLiteral("sent"));
	QCOMPARE(diag.reportRef(), QStringLiteral("4711"));
}

void TestDiag::reportFailures_data()
{
	// The stage that fails. Each stage is reached only if those before it worked: the archive, the
	// reply to the upload, the event that ends it.
	QTest::addColumn<QString>("failAt");
	QTest::newRow("archive not written") << "diag.report";
	QTest::newRow("upload refused at once") << "prov.report";
	QTest::newRow("upload failed") << "event";
}

void TestDiag::reportFailures()
{
	QFETCH(QString, failAt);
	FakeLink link;
	Place place;
	place.mode = "managed";
	place.provState = "active";
	Diagnostics diag(link, place.sources());
	diag.sendReport("");
	// An empty error is a success, so one line serves all rows; the stages after the failing one
	// are never answered.
	link.answer("diag.report", {}, failAt == "diag.report" ? "write_failed" : "");
	if (failAt != "diag.report") {
		link.answer("prov.report", {}, failAt == "prov.report" ? "not_active" : "");
		// The event has no tag and still ends the user's report.
		if (failAt == "event")
			link.speak({{"ev", "prov.report"}, {"ok", false}});
	}
	QCOMPARE(diag.reportState(), QStringLiteral("failed"));
	/* The way out: the same report saved on this computer. */
	diag.saveReport("");
	QVERIFY(link.lastArgs("diag.report").contains("zip"));
	link.answer("diag.report");
	QCOMPARE(diag.reportState(), QStringLiteral("saved"));
}

void TestDiag::noticeLogsOneAtATime()
{
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	diag.sendNoticeLogs("n1");
	// The second request is dropped, not queued: "n1" stays the one being sent and a single
	// archive is made. "n2" has to be asked for again, as is done further down.
	diag.sendNoticeLogs("n2");
	QCOMPARE(diag.noticeLogsSending(), QStringLiteral("n1"));
	QCOMPARE(link.sentNames().count("diag.report"), 1);
	QCOMPARE(link.lastArgs("diag.report").value("info").toObject().value("note").toString(),
		 QStringLiteral("notice n1"));
	link.answer("diag.report");
	QCOMPARE(link.lastArgs("prov.report").value("tag").toString(), QStringLiteral("notice"));
	// The tag "notice" tells this upload from the user's own report. The reference it brings is
	// passed on with the notice's id, which links the logs to the notice.
	link.speak({{"ev", "prov.report"}, {"tag", "notice"}, {"ok", true}, {"ref", "R-9"}});
	QCOMPARE(diag.noticeLogsSending(), QString());
	QCOMPARE(link.lastArgs("notice.logs"), (QJsonObject{{"notice", "n1"}, {"ref", "R-9"}}));

	diag.sendNoticeLogs("n2");
	link.answer("diag.report");
	link.speak({{"ev", "prov.report"}, {"tag", "notice"}, {"ok", false}});
	QCOMPARE(diag.noticeLogsSending(), QString());
	// Still one from "n1": a failed upload has no reference to pass on, so the user is told
	// instead.
	QCOMPARE(link.sentNames().count("notice.logs"), 1);
	QCOMPARE(link.notices().last(), QStringLiteral("The logs couldn't be sent to Sulvan. Try again."));

	diag.sendNoticeLogs("n3");
	link.answer("diag.report");
	link.answer("prov.report", {}, "not_active");
	// An upload refused in its reply frees the place as well, just as a failed event does.
	QCOMPARE(diag.noticeLogsSending(), QString());
}

void TestDiag::audioReportsWhenManaged()
{
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	diag.sendAudioReport("worst MOS 2.1");
	// An unmanaged program has no one to upload to: the audio report is dropped without a command
	// or a message.
	QVERIFY(link.sent().isEmpty());
	place.mode = "managed";
	place.provState = "active";
	diag.sendAudioReport("worst MOS 2.1");
	link.answer("diag.report");
	const QJsonObject upload = link.lastArgs("prov.report");
	QCOMPARE(upload.value("note").toString(), QStringLiteral("Poor audio"));
	QCOMPARE(upload.value("summary").toString(), QStringLiteral("worst MOS 2.1"));
	QCOMPARE(upload.value("tag").toString(), QStringLiteral("audio"));
	// The user didn't ask for this report, so its failure is kept quiet; only a success is told.
	link.speak({{"ev", "prov.report"}, {"tag", "audio"}, {"ok", false}});
	QVERIFY(link.notices().isEmpty());
	link.speak({{"ev", "prov.report"}, {"tag", "audio"}, {"ok", true}});
	QCOMPARE(link.notices(), QStringList{"Thank you: the audio quality report was sent."});
	// Audio reports run beside the user's own report and leave its state alone.
	QCOMPARE(diag.reportState(), QStringLiteral("idle"));
}

void TestDiag::reportPieces()
{
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	QCOMPARE(diag.reportSummary(), QString());
	QCOMPARE(diag.systemInfo().value("network_test").toArray().size(), 0);
	QCOMPARE(diag.systemInfo().value("quality_test").toObject(), QJsonObject());
	// The exact number of fields is fixed here: a field added to or taken from the report has to
	// change this number too.
	QCOMPARE(diag.systemInfo().size(), 14);

	QDir(place.data.path()).mkpath("logs");
	// Made in the opposite order to the one expected below, and left empty: neither the order of
	// creation nor the size decides what is listed.
	for (const char *name : {"sip-trace.log", "core.log"}) {
		QFile f(place.data.path() + "/logs/" + name);
		QVERIFY(f.open(QIODevice::WriteOnly));
	}
	QCOMPARE(diag.logFiles(), (QJsonArray{place.data.path() + "/logs/core.log",
					      place.data.path() + "/logs/sip-trace.log"}));

	place.addLine("a", "sip:a@pbx.test");
	diag.startQualityTest(false);
	link.answer("diag.call_test", {{"tag", "q"}});
	link.speak({{"ev", "diag.result"}, {"tag", "q"}, {"test", "call_test"}, {"ok", true},
		    {"mos", 4.35}, {"rtt_ms", 48}, {"loss_pct", 0}, {"jitter_ms", 2.5}});
	diag.runNetworkTest();
	// One line for each step with its status, title and detail, then the quality test. The label
	// is "Line a", hence "Line Line a". The steps were never answered, so they are all running,
	// while the call's result from before the network test is kept.
	QCOMPARE(diag.reportSummary(),
		 QStringLiteral("[running] Name lookup: pbx.test Testing…\n"
				"[running] Phone server for line Line a Testing…\n"
				"[running] Line Line a registration Testing…\n"
				"[running] Public address (NAT) Testing…\n"
				"[running] Audio path (UDP) Testing…\n"
				"quality: MOS 4.35 rtt 48 ms loss 0% jitter 2.5 ms"));
	/* A result without a round trip says so. */
	diag.startQualityTest(false);
	link.answer("diag.call_test", {{"tag", "q2"}});
	link.speak({{"ev", "diag.result"}, {"tag", "q2"}, {"test", "call_test"}, {"ok", true},
		    {"mos", 4.41}, {"loss_pct", 0}, {"jitter_ms", 0.4}});
	QVERIFY(diag.reportSummary().endsWith("quality: MOS 4.41 rtt not measured loss 0% jitter 0.4 ms"));
	const QJsonObject line = diag.systemInfo().value("lines").toArray().at(0).toObject();
	// Compared whole: a line goes into the report with its label and state only, without its SIP
	// address.
	QCOMPARE(line, (QJsonObject{{"line", "Line a"}, {"state", "registered"}}));
	// What is inside "selected" is reported directly, without that level.
	QCOMPARE(diag.systemInfo().value("audio").toObject(), (QJsonObject{{"player", "pulse"}}));
}

/* Another program may put links, hard links, FIFOs or folders in the logs
 * folder: only the program's own regular files are listed for support. */
void TestDiag::reportListsOwnLogFilesOnly()
{
	FakeLink link;
	Place place;
	Diagnostics diag(link, place.sources());
	const QString logs = place.data.path() + "/logs/";
	QVERIFY(QDir(place.data.path()).mkpath("logs"));
	// The POSIX calls below take bytes, so paths are turned into the file system's encoding.
	const QByteArray secret = QFile::encodeName(place.data.path() + "/secret.txt");
	const auto make = [](const QString &path) {
		QFile f(path);
		return f.open(QIODevice::WriteOnly) && f.write("text") == 4;
	};
	QVERIFY(make(QString::fromLocal8Bit(secret)));
	QVERIFY(make(logs + "core.log"));
	// A symbolic link whose target is outside the logs folder: following it would list another
	// file's content under a log's name.
	QCOMPARE(symlink(secret.constData(), QFile::encodeName(logs + "core.log.1").constData()), 0);
	// The colons are needed, as the local variable link hides the function. A hard link is a
	// regular file by its type; what gives it away is its link count, 2 here.
	QCOMPARE(::link(secret.constData(), QFile::encodeName(logs + "core.log.2").constData()), 0);
	// Opening a FIFO to read it can block until someone writes, so it must be left out by its
	// type, without being opened.
	QCOMPARE(mkfifo(QFile::encodeName(logs + "svilo.log").constData(), 0600), 0);
	QVERIFY(QDir(logs).mkdir("svilo.log.1"));
	// The target doesn't exist, so a check that follows the link finds nothing there.
	QCOMPARE(symlink("/nonexistent", QFile::encodeName(logs + "sip-trace.log").constData()), 0);

	QCOMPARE(diag.logFiles(), QJsonArray{logs + "core.log"});
}

// Runs on a core application without a display. The class is declared in a .cpp file, so its
// meta-object code has to be included after it.
QTEST_GUILESS_MAIN(TestDiag)
#include "tst_diag.moc"
