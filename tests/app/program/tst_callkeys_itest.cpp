// A call taken with the keys alone, in the real program, as a keyboard and
// screen reader user meets it over the session's accessibility bus, in
// French: a Sulvan customer's computer reads a text conversation on the
// Messages page when a call rings; Tab (real X keys) to the calls
// column's "Répondre" and Space answer it, and the focus goes on to the
// call card's first control, as the tree's events tell; the caller hangs
// up, and Tab then stops only on what shows.
#include "atspi_tree.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "kamailio.h"
#include "program_sip.h"
#include "sipp.h"
#include "demo.h"
#include "service.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 20000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");
const QString programName = QStringLiteral("sv-ilo");

const KamailioUser alice{"alice", "alice-secret"};
const KamailioUser caller{"5145550123", "caller-secret"};

/* A computer of a Sulvan customer: activated by the local service, its
 * line registered at a SIP server of the test's own that a caller of
 * the test's may call it through, signed in to the service account with
 * its texts. */
struct Customer {
	Kamailio sip{{alice, caller}};
	QTemporaryDir serviceDir;
	svc::Service service;
	DesktopServices desktop;
	ProgramHome home{ProgramHome::Setup::Empty};
	std::optional<Program> program;

	bool ready()
	{
		if (sip.start() != 0 || !service.start(serviceDir.path().toStdString()) || !desktop.ready())
			return false;
		svc::load_demo(service, sip.port());
		service.provisioning().set_accounts(
			"[{\"line_id\":\"demo-1\",\"username\":\"alice\",\"domain\":\"127.0.0.1\",\"proxy\":\"" +
			sip.proxy() + "\",\"transport\":\"udp\",\"password\":\"alice-secret\",\"line\":1,"
			"\"display_name\":\"Alice Martin\"}]");
		home.useService(service.url(), service.ca_file());
		home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
		home.setVariable("LANG", "fr_CA.UTF-8");
		home.setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
		QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat)
			.setValue("audio/assistant_offered", true);
		const QString core = home.logs() + "/../core";
		QFile iam(core + "/iam.json");
		return QDir().mkpath(core) && iam.open(QIODevice::WriteOnly) &&
		       iam.write(QByteArray("{\"refresh_token\":\"") +
				 service.identity().issue_refresh_token().c_str() +
				 "\",\"email\":\"ada@example.com\"}") > 0;
	}
};

} // namespace

class TestCallKeys : public QObject
{
	Q_OBJECT

private slots:
	void answeredFromTheKeysOnTheMessagesPage();

private:
	std::optional<AtspiObject> showingNamed(const AtspiObject &root, const QString &name) const;
	/* Tab (real X keys) until the focus reaches what reached() takes, as
	 * far as once round the window; whether it did. */
	bool tabUntil(const std::function<bool(const AtspiObject &)> &reached) const;
	bool tabUntil(const QString &name) const
	{
		return tabUntil([&](const AtspiObject &o) { return tree_.name(o) == name; });
	}

	AtspiTree tree_;
};

void TestCallKeys::answeredFromTheKeysOnTheMessagesPage()
{
	Customer customer;
	QVERIFY(customer.ready() && tree_.connected());
	ProgramHome &home = customer.home;
	customer.program.emplace(home, QStringList{});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-choice ") > 0, startMs);
	QVERIFY(home.runCommand("chooseManaged"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("line-dot").value("main").toString(), QString("registered"),
				  startMs);
	std::optional<AtspiObject> app;
	QTRY_VERIFY_WITH_TIMEOUT((app = tree_.application(programName)).has_value(), startMs);
	QVERIFY(home.runCommand(R"(core settings.set {"key":"ui.incoming_call","value":"notification"})"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count(R"("ui.incoming_call":{"v":"notification")") > 0, stepMs);

	/* The text conversation open, its other party's pane beside it; a
	 * call rings there, and shows in the calls column. */
	std::optional<AtspiObject> messages;
	QTRY_VERIFY_WITH_TIMEOUT((messages = tree_.findShowing(*app, [&](const AtspiObject &o) {
					  return tree_.name(o).startsWith("Messages");
				  })).has_value(),
				 stepMs);
	QVERIFY(tree_.doAction(*messages, "Press"));
	QVERIFY(tabUntil("(555) 010-3000"));
	QVERIFY(keyInWindow(mainTitle, "Return"));
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Ajouter aux contacts").has_value(), stepMs);

	Sipp ringing("call_uac_proxy_talk.xml", free_udp_port(),
		     {"-s", alice.name, "-key", "caller", caller.name, "-key", "caller_name", "Bob Caller",
		      "-au", caller.name, "-ap", caller.password, "-m", "1", "-mp",
		      std::to_string(free_udp_port()), "-rtp_echo"},
		     "127.0.0.1:" + std::to_string(customer.sip.port()));
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Répondre").has_value(), stepMs);
	QVERIFY(tabUntil("Répondre"));
	const int before = tree_.focus().moves();
	QVERIFY(keyInWindow(mainTitle, "space"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("call-card").value("state").toString(), QString("established"),
				  stepMs);
	/* The keys go on to the card's first control, as the tree tells. */
	QTRY_VERIFY2_WITH_TIMEOUT(tree_.focus().moves() > before && tree_.name(*tree_.focus().last()) == "Muet",
				  qPrintable(tree_.focus().last() ? tree_.name(*tree_.focus().last()) : QString()),
				  stepMs);
	QVERIFY(tree_.hasState(*tree_.focus().last(), AtspiTree::showingState));
	QVERIFY(tree_.hasState(*tree_.focus().last(), AtspiTree::focusedState));

	/* The caller hangs up. */
	const std::vector<SippMsg> invites = ringing.wait_messages(
		[](const SippMsg &m) { return !m.received && m.is_request("INVITE"); }, 1, std::chrono::milliseconds(0));
	QVERIFY(!invites.empty());
	QVERIFY(tellToHangUp(ringing, caller.name, invites.back().header("Call-ID")));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("after-call").value("status").toString() != "", stepMs);

	/* Once round the window with Tab: each stop shows. */
	QStringList stops, hidden;
	std::optional<AtspiObject> first;
	for (int step = 0; step < 80; ++step) {
		const int moved = tree_.focus().moves();
		QVERIFY(keyInWindow(mainTitle, "Tab"));
		QTRY_VERIFY_WITH_TIMEOUT(tree_.focus().moves() > moved, stepMs);
		const AtspiObject now = *tree_.focus().last();
		if (now == first)
			break;
		if (!first)
			first = now;
		stops << tree_.name(now);
		if (!tree_.hasState(now, AtspiTree::showingState))
			hidden << tree_.name(now);
	}
	QVERIFY2(first && stops.size() < 80, qPrintable(stops.join(" | ")));
	QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(" | ") + " among " + stops.join(" | ")));
}

std::optional<AtspiObject> TestCallKeys::showingNamed(const AtspiObject &root, const QString &name) const
{
	return tree_.findShowing(root, [&](const AtspiObject &o) { return tree_.name(o) == name; });
}

bool TestCallKeys::tabUntil(const std::function<bool(const AtspiObject &)> &reached) const
{
	for (int step = 0; step < 80; ++step) {
		const int before = tree_.focus().moves();
		if (!keyInWindow(mainTitle, "Tab") ||
		    !QTest::qWaitFor([&] { return tree_.focus().moves() > before; }, stepMs))
			return false;
		if (reached(*tree_.focus().last()))
			return true;
	}
	return false;
}

QTEST_MAIN(TestCallKeys)
#include "tst_callkeys_itest.moc"
