// A call taken with the keys alone, in the real program, as a keyboard and
// screen reader user meets it over the session's accessibility bus, in
// French: a Sulvan customer's computer reads a text conversation on the
// Messages page when a call rings; Tab (real X keys) to the calls
// column's "Répondre" and Space answer it, and the focus goes on to the
// call card's first control, as the tree's events tell; the caller hangs
// up, and Tab then stops only on what shows.
#include "atspi_tree.h"
#include "customer_program.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "kamailio.h"
#include "program_sip.h"
#include "sipp.h"
#include "service.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 20000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");

const KamailioUser alice{"alice", "alice-secret"};
const KamailioUser caller{"5145550123", "caller-secret"};

/* A computer of a Sulvan customer (see customer_program.h). */
struct Customer {
	Kamailio sip{{alice, caller}};
	QTemporaryDir serviceDir;
	svc::Service service;
	DesktopServices desktop;
	ProgramHome home{ProgramHome::Setup::Empty};
	std::optional<Program> program;

	bool ready()
	{
		home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
		return desktop.ready() && readyForCustomer(service, serviceDir.path(), sip, home);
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
	const std::optional<AtspiObject> app = customerReadyForCalls(home, tree_, startMs);
	QVERIFY2(app, qPrintable(QString::fromStdString(customer.sip.log())));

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
