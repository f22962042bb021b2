// A busy office's contacts in the real program, in French, a screen
// reader's tree on: a Sulvan customer's computer signed in to the local
// service that holds a year of its data (over verified HTTPS), its line
// registered at a SIP server of the test's own. With the contacts page
// open, a sync that brings nothing new and one that brings one contact
// more leave the window answering the test's commands and drawing its
// timers' reports all along; the new contact's row then shows. With
// 40,000 contacts, twenty saves in a row: a call that rings meanwhile
// shows in the calls column. With a company directory of 10,000 among
// 2,000 contacts and a screen reader listening, a revision that drops
// half of it and one that brings them back leave the window answering and
// its timers reporting; SIGTERM while it takes another such revision ends
// the program. Each time SIGTERM, as at a logout, ends the program. Every
// wait is on a condition, with a generous limit; the longest pause of the
// window's timers is told as a figure.
#include "atspi_tree.h"
#include "customer_program.h"
#include "desktop_services.h"
#include "kamailio.h"
#include "program_run.h"
#include "service.h"
#include "sipp.h"
#include "year.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <QDateTime>

#include <ctime>
#include <functional>
#include <optional>

namespace {

constexpr int startMs = 60000;
/* What a list of tens of thousands of contacts may take to come in over
 * HTTPS and be drawn, under the sanitizer on a loaded machine. */
constexpr int listMs = 180000;
constexpr int stepMs = 30000;
/* A program that ends on SIGTERM does so well within this, the
 * sanitizer's look for leaks in a year's data at its exit included. */
constexpr int endMs = 60000;
/* Reports the page's probe timer writes (one each 400 ms) once the window
 * began to take a list in: its timers went on after it. */
constexpr int reportsAfter = 5;
constexpr int saves = 20;

/* The contacts lists that the window took from the core so far: it logs
 * each event as it takes it, before it changes anything for it. */
int listsTaken(const ProgramHome &home)
{
	return home.count(QStringLiteral(R"("ev":"contacts.changed")"));
}

int contactRows(const ProgramHome &home)
{
	return home.lastProbe("contacts-page").value("rows").toInt();
}

/* Asks the window the test's questions (each answered within the
 * automation's own limit, or false) until done() holds; how many were
 * answered, -1 when one was not or done() never came. */
template <typename Done>
int answeredUntil(const ProgramHome &home, const Done &done, int timeoutMs)
{
	QElapsedTimer waited;
	waited.start();
	int answered = 0;
	while (!done()) {
		if (waited.hasExpired(timeoutMs) || !home.runCommand(QStringLiteral("monotonicMs")))
			return -1;
		++answered;
	}
	return answered;
}

/* The same until the window took a contacts list after the first taken,
 * wrote reportsAfter reports of the contacts page since, and more()
 * holds. */
template <typename More>
int answeredThroughAList(const ProgramHome &home, int taken, const More &more)
{
	int reports = -1;
	return answeredUntil(home, [&] {
		if (reports < 0 && listsTaken(home) > taken)
			reports = home.count(QStringLiteral(" probe contacts-page "));
		return reports >= 0 && home.count(QStringLiteral(" probe contacts-page ")) >= reports + reportsAfter &&
		       more();
	}, listMs);
}

/* A company directory document of desks entries, or of every other one
 * (half). */
std::string directoryOf(const std::string &revision, int desks, bool half)
{
	std::string entries;
	for (int i = 0; i < desks; i += half ? 2 : 1)
		entries += std::string(entries.empty() ? "" : ",") + R"({"name":"Desk )" + std::to_string(i) +
			   R"(","number":"+1438)" + std::to_string(2000000 + i) + R"("})";
	return R"({"revision":")" + revision + R"(","name":"Office","entries":[)" + entries + "]}";
}

/* The company directories the window took from the core so far. */
int directoriesTaken(const ProgramHome &home)
{
	return home.count(QStringLiteral(R"("ev":"directory.changed")"));
}

/* The longest time between two reports of the contacts page's probe
 * timer written after the log's line from (a figure for the report, read
 * from the log's own times), in ms. */
qint64 longestReportGap(const ProgramHome &home, int from)
{
	const QStringList lines = home.log();
	qint64 longest = 0;
	QDateTime last;
	for (int i = from; i < lines.size(); ++i) {
		if (!lines[i].contains(QStringLiteral(" probe contacts-page ")))
			continue;
		const QDateTime at = QDateTime::fromString(lines[i].section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs);
		if (last.isValid() && at.isValid())
			longest = std::max(longest, last.msecsTo(at));
		last = at;
	}
	return longest;
}

/* SIGTERM, as a session's end sends it: whether the program ended of
 * itself, normally, within endMs. */
bool endsOnSigterm(Program &program)
{
	QProcess &process = program.process();
	process.terminate();
	return process.waitForFinished(endMs) && process.exitStatus() == QProcess::NormalExit;
}

} // namespace

class TestYearContacts : public QObject
{
	Q_OBJECT

private slots:
	void aSyncWithTheContactsPageOpenLeavesTheWindowAnswering();
	void aCallDuringTwentySavesOfFortyThousandShows();
	void aDirectoryHalfGoneAndBackLeavesTheWindowAnswering();

private:
	/* The program of office, its service holding year, started and
	 * ready for calls, its contacts page open with the year's contacts
	 * listed: its application in the tree. */
	std::optional<AtspiObject> onContactsPage(CustomerComputer &office, const svc::YearSize &year,
						  const std::function<void()> &more = {});
	std::optional<AtspiObject> showingNamed(const AtspiObject &root, const QString &name) const;

	AtspiTree tree_;
};

std::optional<AtspiObject> TestYearContacts::onContactsPage(CustomerComputer &office, const svc::YearSize &year,
							      const std::function<void()> &more)
{
	/* The test counts the records of the window's log: a year's data
	 * must not rotate them away under it. */
	office.home.setVariable("SVILO_LOG_MAX", QString::number(qint64(1) << 30));
	const std::optional<AtspiObject> app = office.startForCalls(
		tree_, "aufile", startMs, [&] {
			svc::seed_year(office.service, time(nullptr), year);
			if (more)
				more();
		});
	if (!app)
		return std::nullopt;
	/* The rail's button, pressed as a screen reader does; a window busy
	 * with a year's data may not answer the press in the bus's time, and
	 * is asked again. */
	const auto pressed = [&] {
		const std::optional<AtspiObject> nav = showingNamed(*app, "Contacts");
		return nav && tree_.doAction(*nav, "Press");
	};
	if (!QTest::qWaitFor(pressed, listMs) ||
	    !QTest::qWaitFor([&] { return contactRows(office.home) >= int(year.contacts); }, listMs))
		return std::nullopt;
	return app;
}

std::optional<AtspiObject> TestYearContacts::showingNamed(const AtspiObject &root, const QString &name) const
{
	return tree_.findShowing(root, [&](const AtspiObject &o) { return tree_.name(o) == name; });
}

void TestYearContacts::aSyncWithTheContactsPageOpenLeavesTheWindowAnswering()
{
	CustomerComputer office;
	const svc::YearSize year;
	QVERIFY(tree_.connected());
	ProgramHome &home = office.home;
	const std::optional<AtspiObject> app = onContactsPage(office, year);
	QVERIFY2(app, qPrintable(QString::fromStdString(office.sip.log())));
	const int listed = contactRows(home);

	/* A sync that brings nothing new: the window answers while the core
	 * fetches and while it takes the unchanged list in, its timers going
	 * on. */
	int taken = listsTaken(home);
	QVERIFY(home.runCommand(R"(core contacts.sync {})"));
	const int duringNothingNew = answeredThroughAList(home, taken, [] { return true; });
	QVERIFY2(duringNothingNew >= 0, "the window did not answer during a sync that brings nothing new");
	QVERIFY(home.runCommand(QStringLiteral("monotonicMs")));
	QCOMPARE(contactRows(home), listed);

	/* One contact more at the service, announced by its configuration,
	 * taken at the user's "Sync now": the window answers until its row
	 * is there, and the row shows. */
	office.service.contacts().add(
		R"({"id":"new-1","book":"personal","first_name":"Aaron","last_name":"Aaberg",)"
		R"("phones":[{"id":"p_new-1","type":"work","number":"+15143999999"}],"primary_phone":"p_new-1"})");
	office.service.provisioning().set_member("contacts_seq", std::to_string(office.service.contacts().count()));
	taken = listsTaken(home);
	QVERIFY(home.runCommand(QStringLiteral("syncProvisioning")));
	const int duringOneMore =
		answeredThroughAList(home, taken, [&] { return contactRows(home) == listed + 1; });
	QVERIFY2(duringOneMore >= 0, "the window did not answer during a sync that brings one contact");
	QVERIFY(home.runCommand(QStringLiteral("monotonicMs")));
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Aaron Aaberg").has_value(), stepMs);

	QVERIFY2(endsOnSigterm(*office.program), "SIGTERM did not end the program");
}

void TestYearContacts::aCallDuringTwentySavesOfFortyThousandShows()
{
	CustomerComputer office;
	svc::YearSize year;
	year.contacts = 40000;
	year.conversations = 100;
	year.calls = 100;
	/* The service hands them in pages, as it does a large book. */
	office.service.contacts().set_page(5000);
	QVERIFY(tree_.connected());
	ProgramHome &home = office.home;
	const std::optional<AtspiObject> app = onContactsPage(office, year);
	QVERIFY2(app, qPrintable(QString::fromStdString(office.sip.log())));

	/* Twenty new contacts saved in a row, each changing the whole list;
	 * once the window is taking them in, a call rings and shows in the
	 * calls column. */
	const int taken = listsTaken(home);
	QStringList lines;
	for (int i = 0; i < saves; ++i)
		lines << QStringLiteral(R"(core contacts.save {"contact":{"first_name":"Saved","last_name":"Number %1",)"
					R"("phones":[{"type":"work","number":"51455502%2"}]}})")
				 .arg(i)
				 .arg(i, 2, 10, QLatin1Char('0'));
	QVERIFY(home.runCommands(lines));
	QTRY_VERIFY_WITH_TIMEOUT(listsTaken(home) > taken, listMs);
	const Sipp ringing = office.call();
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Répondre").has_value(), stepMs);

	QVERIFY2(endsOnSigterm(*office.program), "SIGTERM did not end the program");
}

void TestYearContacts::aDirectoryHalfGoneAndBackLeavesTheWindowAnswering()
{
	constexpr int desks = 10000;
	CustomerComputer office;
	svc::YearSize year;
	year.contacts = 2000;
	year.conversations = 100;
	year.calls = 100;
	/* A screen reader listens from before the program starts: the
	 * program sends it every event of its tree. */
	AtspiListener reader;
	QVERIFY(tree_.connected() && reader.connected());
	ProgramHome &home = office.home;
	/* The directory joins the service's data after the demo's own. */
	const std::optional<AtspiObject> app = onContactsPage(office, year, [&] {
		office.service.provisioning().set_directory(directoryOf("d1", desks, false));
	});
	QVERIFY2(app, qPrintable(QString::fromStdString(office.sip.log())));
	QTRY_VERIFY_WITH_TIMEOUT(contactRows(home) == int(year.contacts) + desks, listMs);
	QVERIFY(reader.heard() > 0);

	/* Half of the desks go, then come back, each revision announced by
	 * the configuration and taken at the user's "Sync now": the window
	 * answers all along and its timers go on, until the rows are the
	 * directory's. */
	for (const bool half : {true, false}) {
		const int from = int(home.log().size());
		office.service.provisioning().set_directory(directoryOf(half ? "d2" : "d3", desks, half));
		const int rows = int(year.contacts) + (half ? desks / 2 : desks);
		QVERIFY(home.runCommand(QStringLiteral("syncProvisioning")));
		const int answered = answeredUntil(home, [&] { return contactRows(home) == rows; }, listMs);
		QVERIFY2(answered >= 0, half ? "the window did not answer while half the directory went"
					     : "the window did not answer while the directory came back");
		qInfo("%s: %d questions answered, the longest pause of the page's timer %lld ms",
		      half ? "half gone" : "back", answered, longestReportGap(home, from));
	}

	/* Half goes once more and comes back: SIGTERM as soon as the window
	 * takes the directory back in ends the program. */
	office.service.provisioning().set_directory(directoryOf("d4", desks, true));
	QVERIFY(home.runCommand(QStringLiteral("syncProvisioning")));
	QTRY_VERIFY_WITH_TIMEOUT(contactRows(home) == int(year.contacts) + desks / 2, listMs);
	const int taken = directoriesTaken(home);
	office.service.provisioning().set_directory(directoryOf("d5", desks, false));
	QVERIFY(home.runCommand(QStringLiteral("syncProvisioning")));
	QTRY_VERIFY_WITH_TIMEOUT(directoriesTaken(home) > taken, listMs);
	QElapsedTimer ending;
	ending.start();
	QVERIFY2(endsOnSigterm(*office.program), "SIGTERM did not end the program");
	qInfo("SIGTERM while the directory came back: ended in %lld ms", ending.elapsed());
}

QTEST_GUILESS_MAIN(TestYearContacts)
#include "tst_yearcontacts_itest.moc"
