// The choosers of the real program (a combo box and its open list) with a
// screen reader listening on the session's accessibility bus, on an X
// server of its own. A contact's editor whose number rows are made again
// under an open type list, the contact then changed or deleted elsewhere;
// the program's end after the Settings page showed, after choosers' lists
// were opened and closed, and with one left open: the program lives on,
// ends with status 0 and says no TypeError. An open list read as the keys
// move in it: the reader hears the item the list opens on, each item the
// arrow keys reach, and the box again once the list closed.
#include "atspi_tree.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"

#include <QJsonArray>
#include <QtTest>

#include <csignal>
#include <functional>
#include <optional>

namespace {

constexpr int startMs = 60000;
/* Deadlines that only a hang misses on a loaded machine. */
constexpr int stepMs = 60000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");
/* The program's name on the accessibility bus. */
const QString programName = QStringLiteral("sv-ilo");

/* Where the probe reports a control, for a click; null while it is not
 * reported. */
QJsonValue reported(const ProgramHome &home, const QString &tag, const QString &field)
{
	return home.lastProbe(tag).value(field);
}

/* The program ends on signal, within a deadline: with status 0, having
 * said no TypeError (what it said otherwise, for the failure). */
QByteArray endedBadly(Program &program, int signal)
{
	QProcess &p = program.process();
	if (p.state() != QProcess::Running)
		return "not running before the end: " + program.errors().right(4000);
	::kill(pid_t(p.processId()), signal);
	if (!p.waitForFinished(stepMs))
		return "did not end";
	if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
		return QStringLiteral("ended with status %1, code %2: ").arg(p.exitStatus()).arg(p.exitCode()).toUtf8() +
		       program.errors().right(4000);
	if (program.errors().contains("TypeError"))
		return "said a TypeError: " + program.errors().right(4000);
	return {};
}

} // namespace

class TestChoosers : public QObject
{
	Q_OBJECT

private slots:
	void initTestCase();
	void contactChangedUnderAnOpenTypeList_data();
	void contactChangedUnderAnOpenTypeList();
	void endAfterChoosers_data();
	void endAfterChoosers();
	void openListReadAsTheKeysMove();

private:
	/* The program of home, in English, its accessibility on and a reader
	 * listening (Program does both). */
	std::unique_ptr<Program> readProgram(ProgramHome &home) const;
	/* The names of the list items that show in the program's tree. */
	QStringList shownItems() const;
	/* The object of that name that shows in the program's tree. */
	std::optional<AtspiObject> shown(const QString &name) const;
	/* The contacts page's first contact in its editor, once the program
	 * shows it (its id; empty when it never does). */
	QString editFirstContact(const ProgramHome &home) const;
	/* A chooser's list opened with a click where the probe reports the
	 * box, until its item of that name shows; then, when close, Escape
	 * until no item of it shows. */
	bool openList(const std::function<QJsonValue()> &box, const QString &item, bool close) const;

	AtspiTree tree_;
};

void TestChoosers::initTestCase()
{
	/* Every program here with a reader listening. */
	qputenv("SVILO_TEST_READER", "1");
	QVERIFY(tree_.connected());
}

std::unique_ptr<Program> TestChoosers::readProgram(ProgramHome &home) const
{
	home.setVariable("LANG", "en_CA.UTF-8");
	return std::make_unique<Program>(home, QStringList());
}

QStringList TestChoosers::shownItems() const
{
	QStringList names;
	const std::optional<AtspiObject> app = tree_.application(programName);
	if (app)
		tree_.findShowing(*app, [&](const AtspiObject &o) {
			if (tree_.roleName(o) == "list item")
				names << tree_.name(o);
			return false;
		});
	return names;
}

std::optional<AtspiObject> TestChoosers::shown(const QString &name) const
{
	const std::optional<AtspiObject> app = tree_.application(programName);
	if (!app)
		return std::nullopt;
	return tree_.findShowing(*app, [&](const AtspiObject &o) { return tree_.name(o) == name; });
}

QString TestChoosers::editFirstContact(const ProgramHome &home) const
{
	const bool shown =
		clickUntil(
			mainTitle, [&] { return reported(home, "people-nav", "contacts"); },
			[&] { return reported(home, "contacts-page", "firstEdit").isArray(); }, stepMs) &&
		clickUntil(
			mainTitle, [&] { return reported(home, "contacts-page", "firstEdit"); },
			[&] { return !home.lastProbe("contact-editor").value("id").toString().isEmpty(); }, stepMs);
	return shown ? home.lastProbe("contact-editor").value("id").toString() : QString();
}

bool TestChoosers::openList(const std::function<QJsonValue()> &box, const QString &item, bool close) const
{
	if (!clickUntil(mainTitle, box, [&] { return shownItems().contains(item); }, stepMs))
		return false;
	if (!close)
		return true;
	return keyInWindow(mainTitle, "Escape") &&
	       QTest::qWaitFor([&] { return !shownItems().contains(item); }, stepMs);
}

/* The editor's number rows made again while the first row's type list is
 * open (a reader presses "Add a number"), then the contact changed or
 * deleted elsewhere: the editor stays, with its two rows, and the program
 * ends well. */
void TestChoosers::contactChangedUnderAnOpenTypeList_data()
{
	QTest::addColumn<QString>("change");
	QTest::newRow("changed") << R"(core contacts.save {"contact":{"id":"%1","first_name":"Ann","last_name":"Roy",)"
				    R"("phones":[{"type":"home","number":"5145550101"}]}})";
	QTest::newRow("deleted") << R"(core contacts.delete {"contact_id":"%1"})";
}

void TestChoosers::contactChangedUnderAnOpenTypeList()
{
	QFETCH(QString, change);
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	const std::unique_ptr<Program> program = readProgram(home);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe people-nav {") > 0, startMs);
	QVERIFY(home.runCommand(R"(core contacts.save {"contact":{"first_name":"Ann","last_name":"Lee",)"
				R"("phones":[{"type":"work","number":"5145550101"}]}})"));
	const QString id = editFirstContact(home);
	QVERIFY(!id.isEmpty());

	const auto firstType = [&] {
		return home.lastProbe("contact-editor").value("phones").toArray().at(0).toObject().value("type");
	};
	QVERIFY(openList(firstType, "Home", false));
	const std::optional<AtspiObject> add = shown("Add a number");
	QVERIFY(add && tree_.doAction(*add, "Press"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("contact-editor").value("phones").toArray().size(), 2, stepMs);
	QVERIFY(home.runCommand(change.arg(id)));
	QVERIFY(home.runCommand("core contacts.list"));

	/* The editor as the reader finds it: its two number rows. */
	const auto typeBoxes = [&] {
		int boxes = 0;
		if (const std::optional<AtspiObject> app = tree_.application(programName))
			tree_.findShowing(*app, [&](const AtspiObject &o) {
				boxes += tree_.roleName(o) == "combo box" && tree_.name(o).startsWith("Number type");
				return false;
			});
		return boxes;
	};
	QTRY_COMPARE_WITH_TIMEOUT(typeBoxes(), 2, stepMs);
	QVERIFY(shown("Edit contact"));
	const QByteArray fault = endedBadly(*program, SIGTERM);
	QVERIFY2(fault.isEmpty(), fault.constData());
}

/* The program's end (SIGTERM, or Ctrl+C) after choosers were used: the
 * Settings page shown (whose report reads its choosers' lists), lists
 * opened and closed with Escape, one left open. */
void TestChoosers::endAfterChoosers_data()
{
	QTest::addColumn<QStringList>("opened");
	QTest::addColumn<bool>("close");
	QTest::addColumn<int>("signal");
	QTest::newRow("Settings shown, SIGTERM") << QStringList() << true << SIGTERM;
	QTest::newRow("theme and language lists, Ctrl+C") << QStringList{"theme", "language"} << true << SIGINT;
	QTest::newRow("the editor's number type list, SIGTERM") << QStringList{"type"} << true << SIGTERM;
	QTest::newRow("the theme list left open, SIGTERM") << QStringList{"theme"} << false << SIGTERM;
}

void TestChoosers::endAfterChoosers()
{
	QFETCH(QStringList, opened);
	QFETCH(bool, close);
	QFETCH(int, signal);
	/* An item of each chooser's list, and where its box is. */
	const QHash<QString, QString> items{
		{"theme", "Dark"}, {"language", "Français"}, {"type", "Mobile"}};
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	const std::unique_ptr<Program> program = readProgram(home);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe sms {") > 0, startMs);

	if (opened.contains("type")) {
		QVERIFY(home.runCommand(R"(core contacts.save {"contact":{"first_name":"Ann",)"
					R"("phones":[{"type":"work","number":"5145550101"}]}})"));
		QVERIFY(!editFirstContact(home).isEmpty());
		QVERIFY(openList(
			[&] {
				return home.lastProbe("contact-editor").value("phones").toArray().at(0).toObject().value(
					"type");
			},
			items["type"], close));
	} else {
		QVERIFY(clickUntil(
			mainTitle, [&] { return reported(home, "sms", "settingsNav"); },
			[&] { return home.count("probe settings {") > 0; }, stepMs));
		for (const QString &chooser : opened)
			QVERIFY2(openList([&] { return reported(home, "settings", chooser); }, items[chooser], close),
				 qPrintable(chooser + ": " + shownItems().join(" | ")));
	}
	const QByteArray fault = endedBadly(*program, signal);
	QVERIFY2(fault.isEmpty(), fault.constData());
}

/* The manual form's Transport (tcp, udp, tls) from the keys: the list
 * opens on its current item, which the reader hears; then each Down and
 * Up; Escape brings the reader back to the box. */
void TestChoosers::openListReadAsTheKeysMove()
{
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home(ProgramHome::Setup::Empty);
	const std::unique_ptr<Program> program = readProgram(home);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-choice") > 0, startMs);
	const auto manualSetup = [&]() -> std::optional<AtspiObject> {
		const std::optional<AtspiObject> app = tree_.application(programName);
		if (!app)
			return std::nullopt;
		return tree_.find(*app, [&](const AtspiObject &o) { return tree_.name(o) == "Manual setup (advanced)"; });
	};
	std::optional<AtspiObject> manual;
	QTRY_VERIFY_WITH_TIMEOUT((manual = manualSetup()).has_value(), startMs);
	QVERIFY(tree_.doAction(*manual, "Press"));

	/* The keys on the box, by Tab. */
	const auto heard = [&] {
		return tree_.focus().last() ? tree_.name(*tree_.focus().last()) : QString();
	};
	for (int step = 0; step < 20 && !heard().startsWith("Transport"); ++step) {
		const int before = tree_.focus().moves();
		QVERIFY(keyInWindow(mainTitle, "Tab"));
		QTRY_VERIFY_WITH_TIMEOUT(tree_.focus().moves() > before, stepMs);
	}
	QCOMPARE(heard(), QString("Transport, tcp"));

	const QList<QPair<QString, QString>> moves{
		{"space", "tcp"}, {"Down", "udp"}, {"Down", "tls"}, {"Up", "udp"}, {"Escape", "Transport, tcp"}};
	for (const auto &[key, item] : moves) {
		const int before = tree_.focus().moves();
		QVERIFY(keyInWindow(mainTitle, key));
		QTRY_VERIFY2_WITH_TIMEOUT(tree_.focus().moves() > before && heard() == item,
					  qPrintable(key + ": heard \"" + heard() + "\" after " +
						     QString::number(tree_.focus().moves() - before) + " events"),
					  stepMs);
		/* What the reader hears shows, as the list draws it. */
		QVERIFY2(tree_.hasState(*tree_.focus().last(), AtspiTree::showingState), qPrintable(item));
		QVERIFY2(tree_.hasState(*tree_.focus().last(), AtspiTree::focusedState), qPrintable(item));
	}
	QVERIFY(shownItems().isEmpty());
}

QTEST_MAIN(TestChoosers)
#include "tst_choosers_itest.moc"
