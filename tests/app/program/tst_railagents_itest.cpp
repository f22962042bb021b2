// The rail's call-centre agents coming and going while the window's height
// changes, in the real program activated by the local service: each new
// configuration of the service gives another list of agents (one, none,
// two, none, three, ...), a sync fetches it at once, and meanwhile the
// window is made lower and taller again and again; now and then the
// status menu of the first agent is open when its agent goes. The program
// lives on, and the rail draws the agents of the last configuration. A
// status picked from the menu reaches the service, or the service's
// refusal is told, and the menu closes either way.
#include "demo.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "service.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

constexpr int startMs = 60000;
/* Deadlines that only a hang misses on a loaded machine. */
constexpr int stepMs = 60000;
/* Lists given: at about two a second, a minute of changes (the rail's
 * freed chips were laid out within a few dozen). */
constexpr int changes = 90;
const QString title = QStringLiteral("Sulvan Ilo");

/* The agent lists given in turn: the rail's chips all go between two. */
std::vector<svc::Agent> agentsOf(int change)
{
	static const std::vector<std::vector<svc::Agent>> turns{
		{{"a1", "101", "Available"}},
		{},
		{{"a1", "101", "On Break"}, {"a2", "102", "Available"}},
		{},
		{{"a1", "101", "Available"}, {"a2", "102", "Logged Out"}, {"a3", "103", "On Break"}},
		{}};
	return turns[size_t(change) % turns.size()];
}

/* The program's window made lower and taller again and again while it
 * lives, as a person drags its edge: one xdotool run after the other,
 * each of a hundred sizes, the smallest height and the screen's in turn,
 * a hundredth of a second apart. */
class HeightChanges
{
public:
	HeightChanges()
	{
		QObject::connect(&xdotool_, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
			if (status != QProcess::NormalExit || code != 0)
				++failed_;
			++runs_;
			if (running_)
				start();
		});
		start();
	}
	/* Stops after the run under way (the window then keeps its size);
	 * whether every run so far succeeded. */
	bool stop()
	{
		running_ = false;
		return (xdotool_.state() == QProcess::NotRunning || xdotool_.waitForFinished(stepMs)) &&
		       failed_ == 0;
	}
	void resume()
	{
		running_ = true;
		start();
	}
	int runs() const { return runs_; }

private:
	void start()
	{
		QStringList args{"search", "--onlyvisible", "--name", '^' + title + '$'};
		for (int i = 0; i < 50; ++i)
			for (const char *height : {"560", "800"})
				args << "windowsize" << "%1" << "760" << height << "sleep" << "0.01";
		xdotool_.start("xdotool", args);
	}

	QProcess xdotool_;
	bool running_ = true;
	int runs_ = 0;
	int failed_ = 0;
};

/* Whether the program still runs, for a failure's message. */
QByteArray exitOf(Program &program)
{
	QProcess &p = program.process();
	return p.state() == QProcess::Running
		       ? QByteArray("running")
		       : QStringLiteral("ended: status %1, code %2\n").arg(p.exitStatus()).arg(p.exitCode()).toUtf8() +
				 program.errors().right(4000);
}

} // namespace

class TestRailAgents : public QObject
{
	Q_OBJECT

private slots:
	void initTestCase();
	void agentsComeAndGoWhileTheHeightChanges();
	void statusPickedFromTheMenu();
	void cleanupTestCase();

private:
	/* The service's next list, fetched by a sync at once; whether the
	 * program took it (its agents' event came). */
	bool giveAgents(int change);
	/* The first chip's menu opened, and its item of that text
	 * clicked; whether the menu then closed. */
	bool pick(const QString &text);

	QTemporaryDir serviceDir_;
	svc::Service service_;
	std::unique_ptr<DesktopServices> desktop_;
	std::unique_ptr<ProgramHome> home_;
	std::unique_ptr<Program> program_;
};

void TestRailAgents::initTestCase()
{
	QVERIFY(service_.start(serviceDir_.path().toStdString()));
	svc::load_demo(service_);
	service_.provisioning().set_auto_claim(false);
	desktop_ = std::make_unique<DesktopServices>();
	QVERIFY(desktop_->ready());

	home_ = std::make_unique<ProgramHome>(ProgramHome::Setup::Empty);
	/* The audio assistant's first offer already made: it would cover the
	 * window once the demo lines register. */
	QSettings(home_->config() + "/sv-ilo.conf", QSettings::IniFormat)
		.setValue("audio/assistant_offered", true);
	home_->useService(service_.url(), service_.ca_file());
	home_->setVariable("SVILO_AUDIO_DRIVER", "aufile");
	home_->setVariable("LANG", "en_CA.UTF-8");
	program_ = std::make_unique<Program>(*home_, QStringList());

	/* Activated by the service: the administrator claims the code. */
	QTRY_VERIFY_WITH_TIMEOUT(home_->count("probe setup-choice ") > 0, startMs);
	QVERIFY(home_->runCommand("chooseManaged"));
	QTRY_VERIFY_WITH_TIMEOUT(!home_->lastProbe("code-tiles").value("code").toString().isEmpty(), stepMs);
	QVERIFY(service_.provisioning().claim(
		home_->lastProbe("code-tiles").value("code").toString().toStdString()));
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("sms").value("settingsNav").isArray(), startMs);
}

bool TestRailAgents::giveAgents(int change)
{
	const int before = home_->count(R"("ev":"agent.changed")");
	service_.agents().set(agentsOf(change));
	return home_->runCommand("syncProvisioning") &&
	       QTest::qWaitFor([&] { return home_->count(R"("ev":"agent.changed")") > before; }, stepMs);
}

void TestRailAgents::agentsComeAndGoWhileTheHeightChanges()
{
	HeightChanges heights;
	for (int change = 0; change < changes; ++change) {
		/* Every other time the chips all go, the first agent's status
		 * menu is open (as the rail reports it with its chips). */
		const size_t shown = change > 0 ? agentsOf(change - 1).size() : 0;
		if (shown > 0 && agentsOf(change).empty() && change % 4 == 1) {
			const auto reported = [this] { return home_->lastProbe("agent"); };
			QVERIFY2(QTest::qWaitFor([&] {
					 return size_t(reported().value("agents").toArray().size()) == shown &&
						reported().value("menu").toArray().isEmpty();
				 }, stepMs),
				 exitOf(*program_));
			/* Clicked where the chip stays: the window keeps its
			 * size until the menu shows. */
			QVERIFY(heights.stop());
			QVERIFY2(clickUntil(
					 title, [&] { return reported().value("chip"); },
					 [&] { return !reported().value("menu").toArray().isEmpty(); }, stepMs),
				 exitOf(*program_));
			heights.resume();
		}
		QVERIFY2(giveAgents(change), qPrintable(QStringLiteral("change %1: %2").arg(change).arg(
						     QString::fromUtf8(exitOf(*program_)))));
	}
	QVERIFY2(heights.stop() && heights.runs() > 0,
		 qPrintable(QStringLiteral("%1 runs of xdotool").arg(heights.runs())));
	QVERIFY2(program_->process().state() == QProcess::Running, exitOf(*program_));

	/* The last list, at the smallest window: the rail draws its agent
	 * where the probe puts its chip, with the menu gone. */
	QVERIFY(giveAgents(0));
	QVERIFY(QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--name", '^' + title + '$',
					      "windowsize", "--sync", "%1", "760", "560"}) == 0);
	QTRY_COMPARE_WITH_TIMEOUT(home_->lastProbe("agent").value("agents").toArray().size(), 1, stepMs);
	QVERIFY(home_->lastProbe("agent").value("menu").toArray().isEmpty());
	const QString chip = readMainWindowUntil(*home_, {"Available"}, [this] {
		return boxAround(home_->lastProbe("agent").value("chip"), QSize(76, 50));
	});
	QVERIFY2(showsWords(chip, {"Available"}), qPrintable(chip));
	QVERIFY2(program_->process().state() == QProcess::Running, exitOf(*program_));
}

bool TestRailAgents::pick(const QString &text)
{
	const auto reported = [this] { return home_->lastProbe("agent"); };
	const auto item = [&]() -> QJsonValue {
		for (const QJsonValue &entry : reported().value("menu").toArray())
			if (entry.toObject().value("text").toString() == text)
				return entry.toObject().value("at");
		return {};
	};
	return clickUntil(
		       title, [&] { return reported().value("chip"); }, [&] { return item().isArray(); }, stepMs) &&
	       clickInWindow(title, item()) &&
	       QTest::qWaitFor([&] { return reported().value("menu").toArray().isEmpty(); }, stepMs);
}

/* One agent on the rail: its status picked from its menu. First the
 * service no longer knows the agent (its list changed, not yet fetched)
 * and refuses: the program says so. Then, the agent known again, the
 * service takes the status, and the rail draws it. */
void TestRailAgents::statusPickedFromTheMenu()
{
	service_.agents().set({{"a1", "101", "Available"}});
	QVERIFY(home_->runCommand("syncProvisioning"));
	QTRY_COMPARE_WITH_TIMEOUT(home_->lastProbe("agent").value("agents").toArray().size(), 1, stepMs);

	service_.agents().set({{"a2", "102", "Available"}});
	QVERIFY2(pick("On break"), exitOf(*program_));
	const QString refused = QStringLiteral("The agent status didn't change (not_found).");
	QTRY_VERIFY2_WITH_TIMEOUT(home_->count(refused) > 0, exitOf(*program_), stepMs);

	QVERIFY(giveAgents(0));
	QTRY_COMPARE_WITH_TIMEOUT(
		home_->lastProbe("agent").value("agents").toArray().at(0).toObject().value("status").toString(),
		QString("Available"), stepMs);
	QVERIFY2(pick("On break"), exitOf(*program_));
	QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(service_.agents().list().at(0).status), QString("On Break"),
				  stepMs);
	/* The service's next configuration, which the core fetches after
	 * the change, has it: the chip draws it. */
	QTRY_COMPARE_WITH_TIMEOUT(
		home_->lastProbe("agent").value("agents").toArray().at(0).toObject().value("status").toString(),
		QString("On Break"), stepMs);
	const QString chip = readMainWindowUntil(*home_, {"break"}, [this] {
		return boxAround(home_->lastProbe("agent").value("chip"), QSize(76, 50));
	});
	QVERIFY2(showsWords(chip, {"break"}), qPrintable(chip));
	QVERIFY2(!program_->errors().contains("TypeError"), program_->errors().constData());
}

void TestRailAgents::cleanupTestCase()
{
	program_.reset();
	home_.reset();
	desktop_.reset();
}

QTEST_MAIN(TestRailAgents)
#include "tst_railagents_itest.moc"
