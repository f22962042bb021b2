// The contacts search by a number, end to end: the real program on an X
// server of its own (Xvfb) inside a private session bus, its manual line
// registered at a real SIP server (Kamailio). A contact saved in the core
// with a number written "+1 (514) 555-0102" is found by the form the list
// shows, "(514) 555-0102", typed with real keys, and by the form the core
// keeps; a number nobody has empties the list under its "no match" line.
// What the window draws is read back from pictures with OCR.
#include "desktop_services.h"
#include "program_screen.h"
#include "program_sip.h"

#include <QProcess>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;

const QString mainTitle = QStringLiteral("Sulvan Ilo");
const KamailioUser line{"alice", "alice-secret"};

/* Replaces what the focused field holds with text, typed key by key. */
bool retype(const QString &text)
{
	return QProcess::execute("xdotool", {"key", "ctrl+a", "BackSpace"}) == 0 &&
	       QProcess::execute("xdotool", {"type", "--delay", "50", text}) == 0;
}

} // namespace

class TestContactSearchIntegration : public QObject
{
	Q_OBJECT

private slots:
	void foundByTheShownForm();
};

void TestContactSearchIntegration::foundByTheShownForm()
{
	Kamailio sip({line});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	std::optional<Program> program;
	QVERIFY(startedWithLine(home, program, line, sip.proxy(), startMs));

	QVERIFY(home.runCommand(
		R"(core contacts.save {"contact":{"first_name":"Bob","last_name":"Roy","phones":[{"type":"work","number":"+1 (514) 555-0102"}]}})"));
	QVERIFY(home.runCommand(
		R"(core contacts.save {"contact":{"first_name":"Ann","last_name":"Lee","phones":[{"type":"work","number":"438 555 0199"}]}})"));

	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("people-nav").value("contacts").isArray(), stepMs);
	QVERIFY(clickInWindow(mainTitle, home.lastProbe("people-nav").value("contacts")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("contacts-page").value("rows").toInt(), 2, stepMs);
	QVERIFY(clickInWindow(mainTitle, home.lastProbe("contacts-page").value("search")));

	/* The form the list shows the number in, then the form the core
	 * keeps it in: the one contact each time. */
	for (const QString &form : {QStringLiteral("(514) 555-0102"), QStringLiteral("+15145550102")}) {
		QVERIFY(retype(form));
		QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("contacts-page").value("shown").toInt(), 1,
					  stepMs);
		const QString text = readMainWindowUntil(home, {"Bob", "Roy", "555-0102"});
		QVERIFY2(showsWords(text, {"Bob", "Roy", "555-0102"}) && !text.contains("Ann"),
			 qPrintable(form + ": " + text));
	}

	/* A number nobody has: no row, and the page says so. */
	QVERIFY(retype("+1 (514) 555-0103"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("contacts-page").value("shown").toInt(), 0, stepMs);
	const QString text = readMainWindowUntil(home, {"No contact", "matches", "555-0103"});
	QVERIFY2(showsWords(text, {"No contact", "matches", "555-0103"}) && !text.contains("Bob"),
		 qPrintable(text));
}

QTEST_GUILESS_MAIN(TestContactSearchIntegration)
#include "tst_contactsearch_itest.moc"
