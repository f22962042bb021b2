// The real program, on an X server of its own with the accessibility bus
// of its session, as a keyboard user and a screen reader meet it. The
// activation screen of a fresh install: Tab (real X keys) stops only on
// what the activation card shows, each stop in the window, never on the
// rail or the number field under the card, which a screen reader does not
// read either; the manual form's fields named by their labels, the
// password's too, a typed password read only as its masked echo, its
// greyed Save read as disabled until a user and domain are typed; and
// "Activate with Sulvan", pressed through the accessibility tree, starts
// the activation, whose key field reads what it takes in English and in
// French. The history of a registered line: a list whose rows read as
// they show and whose row the keys are on is focused, a row's call-back
// button named with whose row it is; pressed through the tree, it calls,
// and the call reads as who it is with and its state; Mute reads as a
// switch, and toggled, the warning banner reads; hung up, the panel
// that follows is named. A call that rings in a window of
// its own: the window reads what it is, who calls and the number. The
// pages in French: a rail entry pressed, the filter chips, the titles,
// texts and names of Settings and Diagnostics, the focus that follows.
// The whole program of a Sulvan customer in French: every page and dialog
// walked with Tab, each stop named and in view, each dialog named.
#include "atspi_tree.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "reader_tab.h"
#include "kamailio.h"
#include "program_sip.h"
#include "sipp.h"
#include "demo.h"
#include "service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 20000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");
/* The program's name on the accessibility bus. */
const QString programName = QStringLiteral("sv-ilo");
/* The roles of what a reader presses, and of what Tab stops on. */
const QStringList pressable{"push button", "menu item"};
const QStringList controlRoles{"push button", "check box",	"radio button", "combo box", "text",
			       "password text", "toggle button", "menu item",    "slider",    "page tab",
			       "spin button", "list item",	"link"};

/* This computer's history with three calls of a minute ago: Bob Roy's
 * missed, one to Ann Lee answered, and one from a number that no one
 * named answered. */
bool writeHistory(const ProgramHome &home)
{
	const qint64 at = QDateTime::currentSecsSinceEpoch() - 60;
	const QJsonArray rows{
		QJsonObject{{"id", "seed-1"}, {"number", "5145550102"}, {"name", "Bob Roy"}, {"dir", "in"},
			    {"missed", true}, {"answered", false}, {"code", 0}, {"started", at}, {"duration", 0}},
		QJsonObject{{"id", "seed-2"}, {"number", "5145550101"}, {"name", "Ann Lee"}, {"dir", "out"},
			    {"missed", false}, {"answered", true}, {"code", 0}, {"started", at - 1},
			    {"duration", 61}},
		QJsonObject{{"id", "seed-3"}, {"number", "4165550123"}, {"name", ""}, {"dir", "in"},
			    {"missed", false}, {"answered", true}, {"code", 0}, {"started", at - 2},
			    {"duration", 20}}};
	const QString dir = home.logs() + "/..";
	QFile file(dir + "/history.json");
	return QDir().mkpath(dir) && file.open(QIODevice::WriteOnly) &&
	       file.write(QJsonDocument(rows).toJson()) > 0;
}

/* The program of home in that language, its accessibility on the bus. */
void readByTheTree(ProgramHome &home, const QString &language = QStringLiteral("en_CA"))
{
	home.setVariable("LANG", language + ".UTF-8");
	home.setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

/* Alice's line on a SIP server of its own that answers, the history's
 * calls and the session's desktop services: what the program of home
 * runs with. */
struct AliceLine {
	Sipp server{"proxy_line.xml", free_udp_port(),
		    {"-set", "invite", "answer", "-mp", std::to_string(free_udp_port())}};
	DesktopServices desktop;
	ProgramHome home;
	// Started last, ended first.
	std::optional<Program> program;

	bool ready()
	{
		writeManualLine(home, {"alice", "alice-secret"},
				"sip:127.0.0.1:" + std::to_string(server.port()), "Alice");
		home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
		return server.running() && desktop.ready() && writeHistory(home);
	}
};

/* A computer of a Sulvan customer as its user meets it: activated by the
 * local service (its two lines registered at a SIP server of the test's
 * own, the company directory, the voicemail boxes), signed in to the
 * service account with its texts, a colleague's chat and a notice of the
 * service; the history's calls. */
struct WholeProgram {
	Kamailio sip{{{"alice", "alice-secret"}, {"support", "support-secret"}}};
	QTemporaryDir serviceDir;
	svc::Service service;
	DesktopServices desktop;
	ProgramHome home{ProgramHome::Setup::Empty};
	// Started last, ended first.
	std::optional<Program> program;

	bool ready()
	{
		if (sip.start() != 0 || !service.start(serviceDir.path().toStdString()) || !desktop.ready())
			return false;
		svc::load_demo(service, sip.port());
		const std::string proxy = "sip:127.0.0.1:" + std::to_string(sip.port());
		service.provisioning().set_accounts(
			"[{\"line_id\":\"demo-1\",\"username\":\"alice\",\"domain\":\"127.0.0.1\",\"proxy\":\"" +
			proxy + "\",\"transport\":\"udp\",\"password\":\"alice-secret\",\"line\":1,"
			"\"display_name\":\"Alice Martin\",\"caller_id\":\"5145550101\",\"caller_ids\":["
			"{\"number\":\"5145550101\",\"main\":true},{\"number\":\"5145550199\",\"label\":\"Ventes\"}]},"
			"{\"line_id\":\"demo-2\",\"username\":\"support\",\"domain\":\"127.0.0.1\",\"proxy\":\"" +
			proxy + "\",\"transport\":\"udp\",\"password\":\"support-secret\",\"line\":2,"
			"\"display_name\":\"Support (Demo Inc.)\"}]");
		service.provisioning().set_member("chat_seq", "1");
		service.provisioning().set_member("notices_seq", "1");
		service.chat().set_document(
			"{\"me\":\"ext:acme/101\",\"cursor\":1,\"conversations\":[{\"id\":\"c-102\","
			"\"kind\":\"direct\",\"members\":[{\"address\":\"ext:acme/101\"},"
			"{\"address\":\"ext:acme/102\"}],\"last_at\":1767000000,\"messages\":["
			"{\"id\":\"m1\",\"seq\":1,\"from\":\"ext:acme/102\",\"body\":\"Lunch?\","
			"\"created_at\":1767000000}]}]}");
		service.notices().set_list("[{\"id\":\"n1\",\"kind\":\"maintenance\","
					   "\"title\":{\"en\":\"Maintenance tonight\",\"fr\":\"Entretien ce soir\"},"
					   "\"posts\":[{\"from\":\"sulvan\",\"seq\":1,"
					   "\"text\":{\"en\":\"Calls may drop.\",\"fr\":\"Des appels peuvent couper.\"}}]}]",
					   1);
		home.useService(service.url(), service.ca_file());
		home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
		QImage photo(64, 48, QImage::Format_RGB32);
		photo.fill(Qt::red);
		const QString photoFile = serviceDir.path() + "/photo.jpg";
		photo.save(photoFile);
		home.setVariable("SVILO_TEST_ATTACH", photoFile);
		QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat)
			.setValue("audio/assistant_offered", true);
		const QString core = home.logs() + "/../core";
		QFile iam(core + "/iam.json");
		return QDir().mkpath(core) && iam.open(QIODevice::WriteOnly) &&
		       iam.write(QByteArray("{\"refresh_token\":\"") +
				 service.identity().issue_refresh_token().c_str() +
				 "\",\"email\":\"ada@example.com\"}") > 0 &&
		       writeHistory(home);
	}
};

} // namespace

class TestAccess : public QObject
{
	Q_OBJECT

private slots:
	void activationByKeysAndThroughTheTree();
	void historyAndACallReadThroughTheTree();
	void incomingWindowReadThroughTheTree();
	void frenchPagesThroughTheTree();
	void assistantPutAwayAndReopenedByTheKeys();
	void everyScreenWalkedInFrench();
	void dialerChoicesInFrench();
	void questionsInFrench();
	void forwardingChoicesShowOnlyTheirControls();

private:
	/* The object of that role name ("list item") and name under root. */
	std::optional<AtspiObject> found(const AtspiObject &root, const QString &role, const QString &name) const;
	/* The object that has the keyboard focus under root; none when no
	 * object has it. */
	std::optional<AtspiObject> focused(const AtspiObject &root) const;
	/* The object of that name under root. */
	std::optional<AtspiObject> named(const AtspiObject &root, const QString &name) const;
	/* The names of the objects of that role name under root that show,
	 * for a failure's message. */
	QStringList namesOf(const AtspiObject &root, const QString &role) const;
	/* The object of that name under root that shows. */
	std::optional<AtspiObject> showingNamed(const AtspiObject &root, const QString &name) const;
	/* Presses the object of that name under root as a reader does, once
	 * it shows; false when it never does or refuses. */
	bool pressShown(const AtspiObject &root, const QString &name) const;
	/* The program of home once its line is registered and its tree is on
	 * the bus; none when either never comes. */
	std::optional<AtspiObject> registeredApp(const ProgramHome &home) const;
	/* The program of home activated by the service from its first
	 * screen, as registeredApp(). */
	std::optional<AtspiObject> activatedApp(const ProgramHome &home) const;
	std::optional<AtspiObject> activatedInFrench(WholeProgram &whole) const;
	/* Alice's program, read by the tree, once its line is registered. */
	std::optional<AtspiObject> aliceRead(AliceLine &alice) const;
	/* The controls under root that show without a name: their roles. */
	QStringList unnamedControls(const AtspiObject &root) const;
	/* The dialog of app that shows over the others; none when none
	 * shows. */
	std::optional<AtspiObject> topDialog(const AtspiObject &app) const;
	/* Tab (real X keys) round what is on top of app (its dialog that
	 * shows over the others, else its window) from where the focus is,
	 * until the focus comes back to its first stop: the names of the
	 * stops. A stop without a name, that does not show or that lies out
	 * of what is on top goes into faults, as does a focus that Tab does
	 * not move or that never comes round. */
	QStringList tabRound(const AtspiObject &app, QStringList &faults) const;

	AtspiTree tree_;
};

std::optional<AtspiObject> TestAccess::focused(const AtspiObject &root) const
{
	return tree_.find(root, [this](const AtspiObject &o) {
		return tree_.hasState(o, AtspiTree::focusedState);
	});
}

std::optional<AtspiObject> TestAccess::named(const AtspiObject &root, const QString &name) const
{
	return tree_.find(root, [&](const AtspiObject &o) { return tree_.name(o) == name; });
}

std::optional<AtspiObject> TestAccess::found(const AtspiObject &root, const QString &role,
					      const QString &name) const
{
	return tree_.find(root, [&](const AtspiObject &o) {
		return tree_.name(o) == name && tree_.roleName(o) == role;
	});
}

void TestAccess::activationByKeysAndThroughTheTree()
{
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	QVERIFY(tree_.connected());
	ProgramHome home(ProgramHome::Setup::Empty);
	readByTheTree(home);
	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-choice") > 0, startMs);
	std::optional<AtspiObject> app;
	QTRY_VERIFY2_WITH_TIMEOUT((app = tree_.application(programName)).has_value(),
				  qPrintable(tree_.applications().join(", ")), startMs);
	QTRY_VERIFY_WITH_TIMEOUT(named(*app, "Activate with Sulvan").has_value(), stepMs);

	const QList<AtspiObject> windows = tree_.children(*app);
	QVERIFY(!windows.isEmpty());
	const QRect window = tree_.extents(windows.first());

	/* Tab from the window's start, once round: the card's controls only,
	 * each within the window. */
	const QStringList covered{"Keypad", "Contacts", "Keys", "History", "Settings", "Number or name"};
	QStringList stops;
	std::optional<AtspiObject> last;
	for (int step = 0; step < 20; ++step) {
		QVERIFY(keyInWindow(mainTitle, "Tab"));
		std::optional<AtspiObject> now;
		QTRY_VERIFY2_WITH_TIMEOUT((now = focused(*app)).has_value() && now != last,
					  qPrintable(stops.join(", ") + " / focus heard last on: " +
						     (tree_.focus().last() ? tree_.name(*tree_.focus().last()) : QString("none"))),
					  stepMs);
		const QString name = tree_.name(*now);
		if (!stops.isEmpty() && name == stops.first())
			break;
		stops << name;
		last = now;
		QVERIFY2(!covered.contains(name), qPrintable(stops.join(", ")));
		QVERIFY2(window.contains(tree_.extents(*now)), qPrintable(name + " out of the window"));
	}
	QVERIFY2(stops.contains("Activate with Sulvan"), qPrintable(stops.join(", ")));
	/* Nor does a screen reader read what the card covers. */
	for (const QString &name : covered)
		QVERIFY2(!showingNamed(*app, name), qPrintable(name + " read under the activation screen"));

	/* The manual form's fields are named by their labels, the password's
	 * too, which still reads as a password field: named as it shows and
	 * as Tab reaches it. */
	const std::optional<AtspiObject> manual = named(*app, "Manual setup (advanced)");
	QVERIFY(manual && tree_.doAction(*manual, "Press"));
	QTRY_VERIFY_WITH_TIMEOUT(found(*app, "text", "Display name").has_value(), stepMs);
	const auto passwordField = [&] {
		return tree_.find(*app, [&](const AtspiObject &o) {
			return tree_.role(o) == AtspiTree::passwordTextRole && tree_.hasState(o, AtspiTree::showingState);
		});
	};
	std::optional<AtspiObject> password;
	QTRY_VERIFY_WITH_TIMEOUT((password = passwordField()).has_value(), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(tree_.name(*password), QString("Password"), stepMs);
	for (int step = 0; step < 20 && tree_.focus().last() != password; ++step) {
		const int before = tree_.focus().moves();
		QVERIFY(keyInWindow(mainTitle, "Tab"));
		QTRY_VERIFY_WITH_TIMEOUT(tree_.focus().moves() > before, stepMs);
	}
	QCOMPARE(tree_.focus().last(), password);
	QCOMPARE(tree_.name(*tree_.focus().last()), QString("Password"));
	/* A password typed there reads only as its masked echo. */
	const QString typed = QStringLiteral("hunter2");
	for (const QChar key : typed)
		QVERIFY(keyInWindow(mainTitle, key));
	QTRY_COMPARE_WITH_TIMEOUT(tree_.content(*password).size(), typed.size(), stepMs);
	const QString read = tree_.content(*password);
	for (const QChar key : typed)
		QVERIFY2(!read.contains(key), qPrintable("the password field reads \"" + read + '"'));
	QCOMPARE(tree_.name(*password), QString("Password"));
	QCOMPARE(tree_.role(*password), AtspiTree::passwordTextRole);
	/* Save, greyed out while there is no user and domain, reads as
	 * disabled and offers nothing to press; it reads as enabled once
	 * they are typed. */
	std::optional<AtspiObject> save = found(*app, "push button", "Save");
	QVERIFY(save);
	QVERIFY(!tree_.hasState(*save, AtspiTree::sensitiveState));
	QVERIFY(!tree_.doAction(*save, "Press"));
	for (const auto &[label, text] : {std::pair{"User", "ada"}, std::pair{"Domain", "pbx.example.com"}}) {
		const std::optional<AtspiObject> field = found(*app, "text", label);
		QVERIFY(field && tree_.doAction(*field, "SetFocus"));
		QTRY_VERIFY_WITH_TIMEOUT(tree_.hasState(*field, AtspiTree::focusedState), stepMs);
		QVERIFY(QProcess::execute("xdotool", {"type", "--delay", "20", text}) == 0);
		QTRY_COMPARE_WITH_TIMEOUT(tree_.content(*field), QString(text), stepMs);
	}
	QTRY_VERIFY_WITH_TIMEOUT((save = found(*app, "push button", "Save")) &&
					 tree_.hasState(*save, AtspiTree::sensitiveState),
				 stepMs);
	const std::optional<AtspiObject> back = showingNamed(*app, "Back");
	QVERIFY(back && tree_.doAction(*back, "Press"));

	/* Pressed through the tree, as a screen reader presses it. */
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Activate with Sulvan").has_value(), stepMs);
	const std::optional<AtspiObject> activate = named(*app, "Activate with Sulvan");
	QVERIFY(activate);
	QVERIFY(tree_.doAction(*activate, "Press"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-signin") > 0, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(named(*app, "Copy code").has_value(), stepMs);

	/* The activation key's field reads what it takes, in either
	 * language. */
	QVERIFY(pressShown(*app, "I have an activation key"));
	const auto keyField = [&](const QString &name) {
		return tree_.findShowing(*app, [&](const AtspiObject &o) {
			return tree_.roleName(o) == "text" && tree_.name(o) == name;
		});
	};
	QTRY_VERIFY2_WITH_TIMEOUT(keyField("Activation key").has_value(),
				  qPrintable(namesOf(*app, "text").join(" | ")), stepMs);
	QVERIFY(pressShown(*app, "Français"));
	QTRY_VERIFY2_WITH_TIMEOUT(keyField("Clé d’activation").has_value(),
				  qPrintable(namesOf(*app, "text").join(" | ")), stepMs);
}

void TestAccess::historyAndACallReadThroughTheTree()
{
	AliceLine alice;
	const std::optional<AtspiObject> app = aliceRead(alice);
	QVERIFY2(app, qPrintable(tree_.applications().join(", ")));
	ProgramHome &home = alice.home;

	/* The history page, opened through the tree. */
	std::optional<AtspiObject> nav;
	QTRY_VERIFY_WITH_TIMEOUT((nav = named(*app, "History")).has_value(), stepMs);
	QVERIFY(tree_.doAction(*nav, "Press"));
	std::optional<AtspiObject> list, bob;
	QTRY_VERIFY_WITH_TIMEOUT((list = found(*app, "list", "History")).has_value(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT((bob = found(*list, "list item", "Bob Roy")).has_value(), stepMs);
	QVERIFY(found(*app, "heading", "History"));
	/* Who, then how it went, the number's line, the day and the time. */
	const QString bobReads = tree_.description(*bob);
	QVERIFY2(bobReads.startsWith("Missed call, ") && bobReads.contains("Today, "), qPrintable(bobReads));
	const std::optional<AtspiObject> ann = found(*list, "list item", "Ann Lee");
	QVERIFY(ann);
	QVERIFY2(tree_.description(*ann).startsWith("Outgoing call, "), qPrintable(tree_.description(*ann)));

	/* Tab (real X keys) to the list: its first row takes the focus. */
	std::optional<AtspiObject> last;
	for (int step = 0; step < 20 && !tree_.hasState(*bob, AtspiTree::focusedState); ++step) {
		QVERIFY(keyInWindow(mainTitle, "Tab"));
		std::optional<AtspiObject> now;
		QTRY_VERIFY_WITH_TIMEOUT((now = focused(*app)).has_value() && now != last, stepMs);
		last = now;
	}
	QVERIFY(tree_.hasState(*bob, AtspiTree::focusedState));
	QVERIFY(!tree_.hasState(*ann, AtspiTree::focusedState));

	/* Bob Roy, a contact of the user's, called back through the tree:
	 * the call reads as whom it is with, the number and its state, which
	 * follows the call. */
	QVERIFY(home.runCommand(
		R"(core contacts.save {"contact":{"first_name":"Bob","last_name":"Roy","phones":[{"type":"work","number":"5145550102"}]}})"));
	const std::optional<AtspiObject> callBack = found(*list, "push button", "Call back Bob Roy");
	QVERIFY(callBack);
	QVERIFY(!found(*list, "push button", "Call back"));
	QVERIFY(tree_.doAction(*callBack, "Press"));
	std::optional<AtspiObject> calls, card;
	QTRY_VERIFY_WITH_TIMEOUT((calls = found(*app, "list", "Calls")).has_value(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT((card = found(*calls, "list item", "Bob Roy")).has_value(), stepMs);
	QVERIFY(found(*card, "heading", "Bob Roy"));
	QTRY_VERIFY2_WITH_TIMEOUT(QRegularExpression("\\d:\\d\\d$").match(tree_.description(*card)).hasMatch(),
				  qPrintable(tree_.description(*card)), stepMs);
	QVERIFY2(tree_.description(*card).contains("(514) 555-0102"), qPrintable(tree_.description(*card)));

	/* Muted through the tree: Mute reads as a switch, a check box (Qt
	 * 6.4 has no role that reads as a toggle button), keeps its name and
	 * reads as on (never a bare "Unmute") once toggled as a reader
	 * toggles it; the banner that warns of it is read, and its way out
	 * named by what it turns back on. */
	std::optional<AtspiObject> mute;
	QTRY_VERIFY2_WITH_TIMEOUT((mute = found(*card, "check box", "Mute")).has_value(),
				  qPrintable(namesOf(*card, "push button").join(" | ")), stepMs);
	QVERIFY(!tree_.hasState(*mute, AtspiTree::checkedState));
	QVERIFY(tree_.doAction(*mute, "Toggle"));
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "You are muted: nobody hears you.").has_value(), stepMs);
	QVERIFY(found(*app, "label", "You are muted: nobody hears you."));
	QVERIFY(showingNamed(*app, "Unmute 1 call"));
	QTRY_VERIFY_WITH_TIMEOUT(tree_.hasState(*mute, AtspiTree::checkedState), stepMs);
	QCOMPARE(tree_.name(*mute), QString("Mute"));

	/* Hung up through the tree: the panel that follows is named by how
	 * the call went, as its title says. */
	const std::optional<AtspiObject> hangUp = found(*card, "push button", "Hang up");
	QVERIFY(hangUp && tree_.doAction(*hangUp, "Press"));
	const auto afterCall = [&] {
		return tree_.find(*app, [&](const AtspiObject &o) {
			return tree_.roleName(o) == "panel" && !tree_.name(o).isEmpty() &&
			       tree_.hasState(o, AtspiTree::showingState) && found(o, "heading", tree_.name(o));
		});
	};
	QTRY_VERIFY_WITH_TIMEOUT(afterCall().has_value(), stepMs);
}

void TestAccess::incomingWindowReadThroughTheTree()
{
	const KamailioUser line{"alice", "alice-secret"};
	const KamailioUser caller{"5145550123", "caller-secret"};
	Kamailio sip({line, caller});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	QVERIFY(tree_.connected());
	ProgramHome home;
	writeManualLine(home, line, sip.proxy(), "Alice");
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	readByTheTree(home);
	Program program(home, {});
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("line-dot").value("main").toString(),
				  QString("registered"), startMs);
	QVERIFY(home.runCommand(R"(core settings.set {"key":"ui.incoming_call","value":"window_center"})"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count(R"("ui.incoming_call":{"v":"window_center")") > 0, stepMs);
	std::optional<AtspiObject> app;
	QTRY_VERIFY2_WITH_TIMEOUT((app = tree_.application(programName)).has_value(),
				  qPrintable(tree_.applications().join(", ")), startMs);

	Sipp ringing("call_uac_proxy_talk.xml", free_udp_port(),
		     {"-s", line.name, "-key", "caller", caller.name, "-key", "caller_name", "Bob Caller",
		      "-au", caller.name, "-ap", caller.password, "-m", "1", "-mp",
		      std::to_string(free_udp_port())},
		     "127.0.0.1:" + std::to_string(sip.port()));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("incoming").value("mode").toString(),
				  QString("window_center"), stepMs);
	/* The window's texts, beside its two buttons. */
	QTRY_VERIFY_WITH_TIMEOUT(found(*app, "heading", "Bob Caller").has_value(), stepMs);
	QVERIFY(found(*app, "label", "Incoming call"));
	QVERIFY(found(*app, "label", "5145550123"));
	QVERIFY(found(*app, "push button", "Answer"));
	QVERIFY(found(*app, "push button", "Decline"));
}

/* The program in French, its lines registered: the pages as a keyboard
 * and screen reader user meets them at the window's default size. A rail
 * entry pressed through the tree keeps what is typed off the number field
 * of the keypad left behind; History's filter chips read as radio
 * buttons, checked as they show; Settings and Diagnostics read their
 * titles as headings and their texts, every control of theirs named; the
 * diagnostics opened from Settings put the focus on their first control. */
void TestAccess::frenchPagesThroughTheTree()
{
	AliceLine alice;
	QVERIFY(alice.ready() && tree_.connected());
	ProgramHome &home = alice.home;
	readByTheTree(home, "fr_CA");
	Program program(home, {});
	const std::optional<AtspiObject> app = registeredApp(home);
	QVERIFY2(app, qPrintable(tree_.applications().join(", ")));
	const auto press = [&](const QString &name) { return pressShown(*app, name); };

	/* Typed after a rail entry was pressed: not into the keypad's field. */
	std::optional<AtspiObject> field;
	QTRY_VERIFY_WITH_TIMEOUT((field = found(*app, "text", "Numéro ou nom")).has_value(), stepMs);
	QVERIFY(press("Contacts"));
	for (int i = 0; i < 3; ++i)
		QVERIFY(keyInWindow(mainTitle, "7"));
	QVERIFY(press("Clavier"));
	/* What is typed now goes to the number field, after what went before. */
	QVERIFY(keyInWindow(mainTitle, "5"));
	QTRY_COMPARE_WITH_TIMEOUT(tree_.content(*field), QString("5"), stepMs);

	/* The history's chips, checked as they show. */
	QVERIFY(press("Historique"));
	std::optional<AtspiObject> all, missed;
	QTRY_VERIFY_WITH_TIMEOUT((all = found(*app, "radio button", "Tous")).has_value(), stepMs);
	QVERIFY((missed = found(*app, "radio button", "Manqués (1)")).has_value());
	QVERIFY(tree_.hasState(*all, AtspiTree::checkedState));
	QVERIFY(!tree_.hasState(*missed, AtspiTree::checkedState));

	/* Settings, then Diagnostics from it. */
	QVERIFY(press("Réglages"));
	QTRY_VERIFY_WITH_TIMEOUT(found(*app, "heading", "Lignes").has_value(), stepMs);
	QVERIFY(found(*app, "heading", "Réglages"));
	/* A line's state reads as words, the dot drawn between them left
	 * out. */
	QVERIFY(showingNamed(*app, "Alice (alice), Connectée"));
	/* A chooser reads what is chosen after what it asks for, and reads
	 * the new choice once the keys change it. */
	QVERIFY2(found(*app, "combo box", "Langue / Language, Langue du système"), qPrintable(namesOf(*app, "combo box").join(" | ")));
	const std::optional<AtspiObject> theme = tree_.find(*app, [&](const AtspiObject &o) {
		return tree_.roleName(o) == "combo box" && tree_.name(o).startsWith("Thème, ");
	});
	QVERIFY(theme);
	const QString themeBefore = tree_.name(*theme);
	QVERIFY(tree_.doAction(*theme, "SetFocus"));
	QTRY_VERIFY_WITH_TIMEOUT(tree_.hasState(*theme, AtspiTree::focusedState), stepMs);
	QVERIFY(keyInWindow(mainTitle, "Down"));
	QTRY_VERIFY2_WITH_TIMEOUT(tree_.name(*theme) != themeBefore && tree_.name(*theme).startsWith("Thème, "),
				  qPrintable(tree_.name(*theme)), stepMs);
	QVERIFY2(unnamedControls(*app).isEmpty(), qPrintable(unnamedControls(*app).join(", ")));
	/* Below the fold of the window: pressed as a reader in browse mode
	 * presses it. */
	std::optional<AtspiObject> openDiagnostics;
	QTRY_VERIFY_WITH_TIMEOUT((openDiagnostics = found(*app, "push button", "Ouvrir le diagnostic")).has_value(),
				 stepMs);
	QVERIFY(tree_.doAction(*openDiagnostics, "Press"));
	QTRY_VERIFY_WITH_TIMEOUT(found(*app, "heading", "Diagnostic").has_value(), stepMs);
	QVERIFY(found(*app, "heading", "Réseau"));
	std::optional<AtspiObject> back;
	QTRY_VERIFY_WITH_TIMEOUT((back = showingNamed(*app, "Retour aux Réglages")).has_value(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(tree_.hasState(*back, AtspiTree::focusedState), stepMs);
	QVERIFY2(unnamedControls(*app).isEmpty(), qPrintable(unnamedControls(*app).join(", ")));
}

/* The audio assistant offered on the first start, in French: put away
 * with "Later" and opened again from Settings, its first step has the
 * keys (never the Later that went, which Tab would go on from) and Escape
 * (real X keys) puts it away there, and on its second step. */
void TestAccess::assistantPutAwayAndReopenedByTheKeys()
{
	AliceLine alice;
	QVERIFY(alice.ready() && tree_.connected());
	ProgramHome &home = alice.home;
	QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat).setValue("audio/assistant_offered", false);
	readByTheTree(home, "fr_CA");
	Program program(home, {});
	const std::optional<AtspiObject> app = registeredApp(home);
	QVERIFY2(app, qPrintable(tree_.applications().join(", ")));
	const auto assistantShows = [&] {
		const std::optional<AtspiObject> dialog = topDialog(*app);
		return dialog && tree_.name(*dialog) == "Assistant audio";
	};
	QTRY_VERIFY_WITH_TIMEOUT(assistantShows(), stepMs);
	QVERIFY(pressShown(*app, "Plus tard"));
	QTRY_VERIFY_WITH_TIMEOUT(!assistantShows(), stepMs);

	QVERIFY(pressShown(*app, "Réglages"));
	std::optional<AtspiObject> opener;
	QTRY_VERIFY_WITH_TIMEOUT(
		(opener = found(*app, "push button", "Assistant de configuration audio")).has_value(), stepMs);
	for (const QString &step : {QStringLiteral("first"), QStringLiteral("second")}) {
		const int moves = tree_.focus().moves();
		QVERIFY(tree_.doAction(*opener, "Press"));
		QTRY_VERIFY_WITH_TIMEOUT(assistantShows(), stepMs);
		/* The keys on the output chooser, the step's first control. */
		QTRY_VERIFY_WITH_TIMEOUT(tree_.focus().moves() > moves &&
						 tree_.name(*tree_.focus().last()).startsWith("Sortie") &&
						 tree_.hasState(*tree_.focus().last(), AtspiTree::showingState),
					 stepMs);
		if (step == "second") {
			QVERIFY(pressShown(*app, "Passer"));
			QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Suivant").has_value(), stepMs);
		}
		QVERIFY(keyInWindow(mainTitle, "Escape"));
		QTRY_VERIFY2_WITH_TIMEOUT(!assistantShows(), qPrintable("Escape on the " + step + " step"), stepMs);
	}
}

/* The program of a Sulvan customer in French, as a keyboard and screen
 * reader user goes round it: every page, from its rail entry, and every
 * dialog, from the control that opens it, walked with Tab (real X keys)
 * until the focus comes round. Each stop is named, shows, and lies in
 * what is on top (the dialog, else the window); each dialog is named;
 * no row of a dialog's buttons reads as a page tab list; the side pane
 * of a conversation is read. */
void TestAccess::everyScreenWalkedInFrench()
{
	WholeProgram whole;
	const std::optional<AtspiObject> app = activatedInFrench(whole);
	QVERIFY2(app, qPrintable(QString::fromStdString(whole.sip.log()) + tree_.applications().join(", ")));
	ProgramHome &home = whole.home;
	/* Presses the control of that name, as a reader does, shown or
	 * scrolled out of view on the page that shows (the settings). */
	const auto press = [&](const QString &name) {
		/* A rail entry reads its page's name, then its badge's count
		 * ("Messages, 2 non lus"), which reading changes. */
		const auto button = [&](const AtspiObject &o) {
			const QString read = tree_.name(o);
			return (read == name || read.startsWith(name + ", ")) && pressable.contains(tree_.roleName(o));
		};
		std::optional<AtspiObject> control;
		return QTest::qWaitFor(
			       [&] {
				       control = tree_.findShowing(*app, button);
				       if (const std::optional<AtspiObject> page = tree_.findShowing(
						   *app,
						   [&](const AtspiObject &o) {
							   return tree_.name(o) == "Réglages" && tree_.roleName(o) == "panel";
						   });
					   !control && page)
					       control = tree_.find(*page, button);
				       return control.has_value();
			       },
			       stepMs) &&
		       tree_.doAction(*control, "Press");
	};
	QStringList faults;
	/* Walks what is on top, which holds the control of that name. */
	const auto walk = [&](const QString &screen, const QString &control) {
		const QStringList stops = tabRound(*app, faults);
		if (!stops.contains(control))
			faults << screen + ": Tab never reached " + control + ": " + stops.join(" | ");
		const std::optional<AtspiObject> shown = topDialog(*app);
		if (shown && tree_.findShowing(*shown, [&](const AtspiObject &o) {
			    return tree_.roleName(o) == "page tab list" && tree_.hasState(o, AtspiTree::showingState);
		    }))
			faults << screen + ": a page tab list";
	};
	/* Opened by pressing opener: the dialog on top, named, walked to
	 * control, then closed by Escape, which gives the keys back to the
	 * opener (to back where the opener went with its menu, or where the
	 * keys were, as typing a number before Call). */
	const auto dialog = [&](const QString &opener, const QString &name, const QString &control,
				const QString &back = QString()) {
		QVERIFY2(press(opener), qPrintable(opener));
		std::optional<AtspiObject> shown;
		QTRY_VERIFY2_WITH_TIMEOUT((shown = topDialog(*app)).has_value() && tree_.name(*shown).startsWith(name),
					  qPrintable(opener + " opened no dialog " + name), stepMs);
		walk(name, control);
		QVERIFY(keyInWindow(mainTitle, "Escape"));
		QTRY_VERIFY_WITH_TIMEOUT(!tree_.hasState(*shown, AtspiTree::showingState), stepMs);
		const QString keys = back.isEmpty() ? opener : back;
		if (!QTest::qWaitFor([&] { return tree_.name(*tree_.focus().last()) == keys; }, stepMs))
			faults << name + ": closed, the keys went to \"" + tree_.name(*tree_.focus().last()) + '"';
	};
	/* Each page with a control of its own that shows once the page is
	 * there, and one that Tab must reach. */
	const QList<std::tuple<QString, QString, QString>> pages{
		{"Clavier", "Numéro ou nom", "Fonctions du téléphone"},
		{"Contacts", "Nouveau contact", "Chercher un nom ou un numéro"},
		{"Touches", "Choisir des collègues…", "Choisir des collègues…"},
		{"Historique", "Effacer", "Bob Tremblay"},
		{"Boîte vocale", "Appeler la boîte vocale", "Messages d’accueil"},
		{"Messages", "Chercher dans les messages", "Poste ou numéro de téléphone"},
		{"Sulvan", "Vérifier maintenant", "Vérifier maintenant"},
		{"Réglages", "Numéro affiché, Le dernier utilisé avec chaque personne", "Ouvrir le diagnostic"}};
	/* The unread counts of the rail's badges, in its entries' names. */
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Messages, 2 non lus").has_value(), stepMs);
	QVERIFY(showingNamed(*app, "Sulvan, 1 non lu"));
	for (const auto &[page, shown, reached] : pages) {
		QVERIFY2(press(page), qPrintable(page + " not among " + namesOf(*app, "push button").join(" | ")));
		QTRY_VERIFY2_WITH_TIMEOUT(showingNamed(*app, shown).has_value(), qPrintable(page + ": " + shown), stepMs);
		walk(page, reached);
	}
	/* Diagnostics, below the fold of Settings, opened from the keys. */
	QVERIFY(tabUntil(tree_, mainTitle, stepMs, "Ouvrir le diagnostic"));
	QVERIFY(keyInWindow(mainTitle, "space"));
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Retour aux Réglages").has_value(), stepMs);
	walk("Diagnostic", "Envoyer un rapport au soutien");

	/* The dialogs, from the pages that open them. */
	QVERIFY(press("Réglages"));
	dialog("Régler…, Alice Martin (alice)", "Renvoi d’appels", "Enregistrer");
	dialog("Assistant de configuration audio", "Assistant audio", "Passer");
	dialog("Réactiver ce téléphone…", "Réactiver ce téléphone?", "Oui");
	dialog("Suggérer une amélioration", "Suggérer une amélioration", "En quelques mots");
	QVERIFY(press("Clavier"));
	dialog("Fonctions du téléphone", "Fonctions du téléphone", "Fermer");
	QVERIFY(press("Contacts"));
	dialog("Nouveau contact", "Nouveau contact", "Prénom");
	QVERIFY(press("Touches"));
	dialog("Choisir des collègues…", "Voyants d’occupation", "Fermer");
	QVERIFY(press("Historique"));
	dialog("Effacer", "Effacer l’historique?", "Annuler");

	/* The card of the number that no contact holds, the history's last
	 * row, and the spam report over it. */
	QVERIFY(tabUntil(tree_, mainTitle, stepMs, "Bob Tremblay"));
	QVERIFY(keyInWindow(mainTitle, "End"));
	QTRY_COMPARE_WITH_TIMEOUT(tree_.name(*tree_.focus().last()), QString("(416) 555-0123"), stepMs);
	QVERIFY(keyInWindow(mainTitle, "Return"));
	std::optional<AtspiObject> card;
	QTRY_VERIFY_WITH_TIMEOUT((card = topDialog(*app)).has_value() && tree_.name(*card) == "(416) 555-0123",
				 stepMs);
	walk("la fiche", "Signaler comme spam");
	dialog("Signaler comme spam", "Signaler comme spam", "Ce qu’il voulait (facultatif)");
	QVERIFY(keyInWindow(mainTitle, "Escape"));
	QTRY_VERIFY_WITH_TIMEOUT(!tree_.hasState(*card, AtspiTree::showingState), stepMs);

	/* A conversation, its side pane read, and the dialogs of its
	 * attachments. */
	QVERIFY(press("Messages"));
	QVERIFY(tabUntil(tree_, mainTitle, stepMs, "Bob Tremblay"));
	QVERIFY(keyInWindow(mainTitle, "Down"));
	QTRY_COMPARE_WITH_TIMEOUT(tree_.name(*tree_.focus().last()), QString("(555) 010-3000"), stepMs);
	QVERIFY(keyInWindow(mainTitle, "Return"));
	QTRY_VERIFY_WITH_TIMEOUT(found(*app, "heading", "Appels").has_value(), stepMs);
	QVERIFY(showingNamed(*app, "Aucun appel avec cette personne"));
	QVERIFY(found(*app, "push button", "Ajouter aux contacts"));
	walk("la conversation", "Joindre des images");
	QVERIFY(press("Joindre des images"));
	dialog("Mes liens partagés", "Mes liens partagés", "Fermer", "Joindre des images");
	QVERIFY(press("Joindre des images"));
	dialog("Photo ou fichier", "Envoyer la photo comme…", "Annuler", "Message");

	/* The number to call with, asked for. */
	QVERIFY(press("Clavier"));
	QVERIFY(home.runCommand(R"(core settings.set {"key":"calls.caller_id_mode","value":"ask"})"));
	QVERIFY(tabUntil(tree_, mainTitle, stepMs, "Numéro ou nom"));
	for (const char *digit : {"2", "0", "1"})
		QVERIFY(keyInWindow(mainTitle, digit));
	dialog("Appeler", "Appeler avec quel numéro?", "Annuler", "Numéro ou nom");

	QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

/* The keypad's choices of a Sulvan customer with two lines, the first with
 * two outside numbers, in French: the line chooser's open list reads each
 * line by the name it draws; the caller-ID menu's report puts each number
 * at its own item (where the tree has it), and a click there picks it. */
void TestAccess::dialerChoicesInFrench()
{
	WholeProgram whole;
	const std::optional<AtspiObject> app = activatedInFrench(whole);
	QVERIFY2(app, qPrintable(QString::fromStdString(whole.sip.log()) + tree_.applications().join(", ")));
	ProgramHome &home = whole.home;

	/* Where the tree has a control that shows, named so: its centre in
	 * the window, for a click. */
	const auto centre = [&](const QString &role, const QString &name) {
		const std::optional<AtspiObject> shown = tree_.findShowing(*app, [&](const AtspiObject &o) {
			return tree_.roleName(o) == role && tree_.name(o).startsWith(name);
		});
		const QPoint at = shown ? tree_.extents(*shown).center() : QPoint();
		return shown ? QJsonValue(QJsonArray{at.x(), at.y()}) : QJsonValue();
	};

	/* Both lines up: the chooser shows in place of the lines' state. */
	const QStringList lines{"Alice Martin (alice)", "Support (Demo Inc.) (support)"};
	QVERIFY2(clickUntil(
			 mainTitle, [&] { return centre("combo box", "Ligne pour cet appel"); },
			 [&] { return !namesOf(*app, "list item").isEmpty(); }, stepMs),
		 qPrintable("no line chooser among " + namesOf(*app, "combo box").join(" | ")));
	QTRY_COMPARE_WITH_TIMEOUT(namesOf(*app, "list item"), lines, stepMs);
	/* Pressed as a reader presses it: chosen, the list closes. */
	const std::optional<AtspiObject> alice = showingNamed(*app, lines.first());
	QVERIFY(alice && tree_.doAction(*alice, "Press"));
	QTRY_VERIFY2_WITH_TIMEOUT(!namesOf(*app, "list item").contains(lines.first()),
				  qPrintable(namesOf(*app, "list item").join(" | ")), stepMs);

	/* The menu of the first line's numbers, each reported at its item. */
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("dialer").value("callerId").toString(), QString("5145550101"),
				  stepMs);
	const int menus = home.count("probe caller-id-menu ");
	QVERIFY2(clickUntil(
			 mainTitle, [&] { return centre("push button", "Appeler avec"); },
			 [&] { return home.count("probe caller-id-menu ") > menus; }, stepMs),
		 qPrintable("no caller-ID chip among " + namesOf(*app, "push button").join(" | ")));
	const QJsonArray items = home.lastProbe("caller-id-menu").value("items").toArray();
	QCOMPARE(items.size(), 2);
	for (const QJsonValue &item : items) {
		const QString title = item.toObject().value("text").toString();
		const QJsonArray pos = item.toObject().value("pos").toArray();
		/* Read as drawn, the dot between its parts a pause. */
		const QString read = QString(title).replace(QStringLiteral("  \u00B7  "), QStringLiteral(", "));
		std::optional<AtspiObject> entry;
		QTRY_VERIFY2_WITH_TIMEOUT((entry = tree_.findShowing(*app, [&](const AtspiObject &o) {
						   return tree_.roleName(o) == "menu item" && tree_.name(o) == read;
					   })).has_value(),
					  qPrintable(title + " not among " + namesOf(*app, "menu item").join(" | ")), stepMs);
		QVERIFY2(pos.size() == 2 && tree_.extents(*entry).contains(pos[0].toInt(), pos[1].toInt()),
			 qPrintable(title + " reported at " + QJsonDocument(pos).toJson(QJsonDocument::Compact)));
	}
	QVERIFY(clickInWindow(mainTitle, items.at(1).toObject().value("pos")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("dialer").value("callerId").toString(), QString("5145550199"),
				  stepMs);
}

/* The questions asked before what cannot be undone, in French, as a
 * keyboard and screen reader user meets them: a voicemail message's
 * Delete asks with the keys on its No, which reads the question, as does
 * the question where it shows; Escape in the contact editor once a name
 * is typed asks before dropping it, with the keys in the name or on a
 * chooser, Escape again keeps the form as it was, and Discard drops it. */
void TestAccess::questionsInFrench()
{
	WholeProgram whole;
	const std::optional<AtspiObject> app = activatedInFrench(whole);
	QVERIFY2(app, qPrintable(QString::fromStdString(whole.sip.log()) + tree_.applications().join(", ")));

	const QString deleteIt = QStringLiteral("Supprimer ce message?");
	/* The service's configuration is in once the rail counts its
	 * messages: its mailbox opens as a page. */
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Messages, 2 non lus").has_value(), stepMs);
	QVERIFY(pressShown(*app, "Boîte vocale"));
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Appeler la boîte vocale").has_value(), stepMs);
	QVERIFY(tabUntil(tree_, mainTitle, stepMs,
			 [&](const AtspiObject &o) { return tree_.roleName(o) == "list item"; }));
	QVERIFY(keyInWindow(mainTitle, "Delete"));
	QTRY_COMPARE_WITH_TIMEOUT(tree_.name(*tree_.focus().last()), QString("Non"), stepMs);
	QCOMPARE(tree_.description(*tree_.focus().last()), deleteIt);
	QVERIFY(found(*app, "label", deleteIt));
	QVERIFY(keyInWindow(mainTitle, "Escape"));
	QTRY_VERIFY_WITH_TIMEOUT(!showingNamed(*app, deleteIt), stepMs);

	const QString discard = QStringLiteral("Abandonner vos modifications?");
	QVERIFY(pressShown(*app, "Contacts"));
	QVERIFY(pressShown(*app, "Nouveau contact"));
	std::optional<AtspiObject> first;
	QTRY_VERIFY2_WITH_TIMEOUT((first = tree_.focus().last()) && tree_.name(*first) == "Prénom",
				  qPrintable(first ? tree_.name(*first) : QString()), stepMs);
	for (const char *key : {"B", "o", "b"})
		QVERIFY(keyInWindow(mainTitle, key));
	QTRY_COMPARE_WITH_TIMEOUT(tree_.content(*first), QString("Bob"), stepMs);
	const auto asked = [&] {
		const std::optional<AtspiObject> dialog = topDialog(*app);
		return dialog && tree_.name(*dialog) == discard;
	};
	/* Asked wherever the keys are in the form: in the name just typed,
	 * then on a chooser; Escape again keeps the form as it was. */
	for (const bool onChooser : {false, true}) {
		if (onChooser)
			QVERIFY(tabUntil(tree_, mainTitle, stepMs,
				[&](const AtspiObject &o) { return tree_.name(o).startsWith("Type de numéro"); }));
		QVERIFY(keyInWindow(mainTitle, "Escape"));
		QTRY_VERIFY_WITH_TIMEOUT(asked(), stepMs);
		QVERIFY(keyInWindow(mainTitle, "Escape"));
		QTRY_VERIFY_WITH_TIMEOUT(!asked(), stepMs);
		QVERIFY(tree_.hasState(*first, AtspiTree::showingState));
		QCOMPARE(tree_.content(*first), QString("Bob"));
	}
	QVERIFY(keyInWindow(mainTitle, "Escape"));
	QTRY_VERIFY_WITH_TIMEOUT(asked(), stepMs);
	QVERIFY(pressShown(*topDialog(*app), "Abandonner"));
	QTRY_VERIFY_WITH_TIMEOUT(!tree_.hasState(*first, AtspiTree::showingState), stepMs);
}

std::optional<AtspiObject> TestAccess::topDialog(const AtspiObject &app) const
{
	std::optional<AtspiObject> top;
	for (const AtspiObject &o : tree_.showing(app))
		if (tree_.roleName(o) == "dialog")
			top = o;
	return top;
}

QStringList TestAccess::tabRound(const AtspiObject &app, QStringList &faults) const
{
	const std::optional<AtspiObject> dialog = topDialog(app);
	const QString where = dialog ? tree_.name(*dialog) : QStringLiteral("the window");
	const QRect box = tree_.extents(dialog ? *dialog : tree_.children(app).first());
	QStringList names;
	const auto stop = [&](const AtspiObject &o) {
		const QString name = tree_.name(o);
		const QString reads = where + ": " + tree_.roleName(o) + " \"" + name + '"';
		names << name;
		if (name.trimmed().isEmpty())
			faults << reads + " has no name";
		/* A page that scrolls brings the stop into view as it comes. */
		const auto inView = [&] { return tree_.hasState(o, AtspiTree::showingState) && box.contains(tree_.extents(o)); };
		if (!QTest::qWaitFor(inView, stepMs))
			faults << reads + (tree_.hasState(o, AtspiTree::showingState) ? " lies outside it" : " does not show");
	};
	/* Where only one control takes the focus, Tab leaves it there and no
	 * event says that the key was handled: the control's state does. */
	QList<AtspiObject> takers;
	if (dialog) tree_.find(*dialog, [&](const AtspiObject &o) {
		if (controlRoles.contains(tree_.roleName(o)) && tree_.hasState(o, AtspiTree::focusableState) &&
		    tree_.hasState(o, AtspiTree::sensitiveState) && tree_.hasState(o, AtspiTree::showingState))
			takers << o;
		return false;
	});
	if (takers.size() == 1) {
		if (!tree_.hasState(takers.first(), AtspiTree::focusedState) &&
		    (!keyInWindow(mainTitle, "Tab") ||
		     !QTest::qWaitFor([&] { return tree_.hasState(takers.first(), AtspiTree::focusedState); }, stepMs)))
			faults << where + ": Tab gave no focus to its one control";
		stop(takers.first());
		return names;
	}
	std::optional<AtspiObject> first;
	for (int step = 0; step < 80; ++step) {
		const int before = tree_.focus().moves();
		/* The event of the object that has the focus once the key is
		 * handled. */
		if (!keyInWindow(mainTitle, "Tab") || !QTest::qWaitFor(
							      [&] {
								      return tree_.focus().moves() > before &&
									     tree_.hasState(*tree_.focus().last(),
											    AtspiTree::focusedState);
							      },
							      stepMs)) {
			faults << where + ": Tab moved the focus nowhere after " + names.join(" | ");
			return names;
		}
		const AtspiObject now = *tree_.focus().last();
		if (now == first)
			return names;
		if (!first)
			first = now;
		stop(now);
	}
	faults << where + ": Tab never came round: " + names.join(" | ");
	return names;
}

std::optional<AtspiObject> TestAccess::registeredApp(const ProgramHome &home) const
{
	std::optional<AtspiObject> app;
	const bool up =
		QTest::qWaitFor([&] { return home.lastProbe("line-dot").value("main").toString() == "registered"; },
				startMs) &&
		QTest::qWaitFor([&] { return (app = tree_.application(programName)).has_value(); }, startMs);
	return up ? app : std::nullopt;
}

std::optional<AtspiObject> TestAccess::aliceRead(AliceLine &alice) const
{
	if (!alice.ready() || !tree_.connected())
		return std::nullopt;
	readByTheTree(alice.home);
	alice.program.emplace(alice.home, QStringList{});
	return registeredApp(alice.home);
}

std::optional<AtspiObject> TestAccess::activatedApp(const ProgramHome &home) const
{
	const bool shown = QTest::qWaitFor([&] { return home.count("probe setup-choice ") > 0; }, startMs);
	return shown && home.runCommand("chooseManaged") ? registeredApp(home) : std::nullopt;
}

/* The whole program started in French, read by the tree, and activated by
 * the service: its application in the tree; none when a part did not
 * start or the program did not come up. */
std::optional<AtspiObject> TestAccess::activatedInFrench(WholeProgram &whole) const
{
	if (!whole.ready() || !tree_.connected())
		return std::nullopt;
	readByTheTree(whole.home, "fr_CA");
	whole.program.emplace(whole.home, QStringList{});
	return activatedApp(whole.home);
}

QStringList TestAccess::unnamedControls(const AtspiObject &root) const
{
	static const QStringList roles{"push button", "check box", "radio button", "combo box", "text",
				       "toggle button", "menu item", "slider", "page tab"};
	QStringList out;
	tree_.find(root, [&](const AtspiObject &o) {
		if (tree_.hasState(o, AtspiTree::showingState) && tree_.name(o).isEmpty() &&
		    roles.contains(tree_.roleName(o)))
			out << tree_.roleName(o) + " (" + tree_.description(o) + ")";
		return false;
	});
	return out;
}

std::optional<AtspiObject> TestAccess::showingNamed(const AtspiObject &root, const QString &name) const
{
	return tree_.findShowing(root, [&](const AtspiObject &o) { return tree_.name(o) == name; });
}

QStringList TestAccess::namesOf(const AtspiObject &root, const QString &role) const
{
	QStringList names;
	tree_.findShowing(root, [&](const AtspiObject &o) {
		if (tree_.roleName(o) == role)
			names << tree_.name(o);
		return false;
	});
	return names;
}

bool TestAccess::pressShown(const AtspiObject &root, const QString &name) const
{
	std::optional<AtspiObject> button;
	return QTest::qWaitFor([&] { return (button = showingNamed(root, name)).has_value(); }, stepMs) &&
	       tree_.doAction(*button, "Press");
}

/* The forwarding dialog with a reader from the program's start: the
 * controls of an option not chosen are not shown, so a reader finds
 * none of them ("Ask to press a key to take the call" neither); chosen,
 * its option's controls show and read as enabled. */
void TestAccess::forwardingChoicesShowOnlyTheirControls()
{
	AliceLine alice;
	const std::optional<AtspiObject> app = aliceRead(alice);
	QVERIFY2(app, qPrintable(tree_.applications().join(", ")));

	/* The line's forwarding state comes once its server was asked. */
	QVERIFY(pressShown(*app, "Call forwarding"));
	std::optional<AtspiObject> dialog;
	QTRY_VERIFY_WITH_TIMEOUT((dialog = topDialog(*app)).has_value(), stepMs);
	const auto control = [&](const QString &role, const QString &name) {
		return tree_.findShowing(*dialog, [&](const AtspiObject &o) {
			return tree_.roleName(o) == role && tree_.name(o) == name;
		});
	};
	/* Found anew each time: a control's object changes with its state. */
	const auto usable = [&](const std::optional<AtspiObject> &o) {
		return o && tree_.hasState(*o, AtspiTree::sensitiveState) &&
		       tree_.hasState(*o, AtspiTree::focusableState);
	};
	std::optional<AtspiObject> off;
	QTRY_VERIFY_WITH_TIMEOUT((off = control("radio button", "No forwarding")).has_value(), stepMs);
	QVERIFY(tree_.hasState(*off, AtspiTree::checkedState));
	QVERIFY2(!control("text", "Phone number"), "the number field shows with no forwarding");
	QVERIFY2(!control("check box", "Ask to press a key to take the call"),
		 "the key press shows with no forwarding");

	/* Chosen: its option's controls show and read as usable. */
	const std::optional<AtspiObject> external = control("radio button", "To a phone number");
	QVERIFY(external && tree_.doAction(*external, "Press"));
	QTRY_VERIFY_WITH_TIMEOUT(usable(control("check box", "Ask to press a key to take the call")) &&
					 usable(control("text", "Phone number")),
				 stepMs);
}

QTEST_MAIN(TestAccess)
#include "tst_access_itest.moc"
