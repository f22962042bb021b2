/*
 * Runs the demo's services through a shell script and takes a program window through activation
 * against them. The constructor picks the ports and runs the script's start; prepare() then copies
 * the variables from the script's env file into a home, before the program starts on it.
 * activateDemo() works on the running program: it acts on the window and follows the progress in
 * the probes and events the home reports.
 */
#include "demo_run.h"

#include "program_screen.h"
#include "sipp.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <cstdlib>

DemoServices::DemoServices()
{
	const int sip = free_udp_port(), media = free_udp_port();
	sipPort_ = sip;
	// The service, peer and STUN ports follow the SIP port: with 40000 they are 40001, 40002 and
	// 40003. Only the media port is picked separately.
	env_ = QString("SVILO_DEMO_SIP_PORT=%1 SVILO_DEMO_SERVICE_PORT=%2 "
		       "SVILO_DEMO_PEER_PORT=%3 SVILO_DEMO_STUN_PORT=%4 "
		       "SVILO_DEMO_MEDIA_PORT=%5 SVILO_DEMO_SERVICE_PROGRAM=%6")
		       .arg(sip).arg(sip + 1).arg(sip + 2).arg(sip + 3).arg(media)
		       .arg(SVILO_SERVICE_PROGRAM);
	// Without both ports the script is not run at all. The destructor runs stop only if start
	// ended with status 0.
	started_ = sip > 0 && media > 0 && run("start") == 0;
}

DemoServices::~DemoServices()
{
	if (started_)
		run("stop");
}

QMap<QString, QString> DemoServices::variables() const
{
	QMap<QString, QString> out;
	QFile f(dir_.file("demo/env").c_str());
	if (!f.open(QIODevice::ReadOnly))
		return out;
	// In "export A=b" the first '=' is at 8, so the name is the one character from 7 and the value
	// starts at 9. A further '=' stays in the value.
	for (const QByteArray &line : f.readAll().split('\n'))
		if (line.startsWith("export ") && line.contains('='))
			out.insert(QString::fromUtf8(line.mid(7, line.indexOf('=') - 7)),
				   QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
	return out;
}

void DemoServices::prepare(ProgramHome &home, const QString &language, const QString &scheme) const
{
	const QMap<QString, QString> vars = variables();
	for (auto it = vars.begin(); it != vars.end(); ++it)
		home.setVariable(it.key(), it.value());
	// The temporary QSettings writes its file when it is destroyed at the end of this statement,
	// so the value is on disk before the program starts.
	QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat)
		.setValue("audio/assistant_offered", true);
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	// Any language other than "fr" gets the English locale.
	home.setVariable("LANG", language == "fr" ? "fr_CA.UTF-8" : "en_CA.UTF-8");
	home.setVariable("SVILO_COLOR_SCHEME", scheme);
}

int DemoServices::run(const QString &what) const
{
	// The assignments in env_ stand before the script's path, so they hold for this one command.
	// The log is appended to, which keeps the output of start when stop runs.
	const QString cmd = env_ + " " SVILO_TEST_SOURCE_DIR "/../scripts/demo-services.sh " + what + " " +
			    QString::fromStdString(dir_.file("demo")) + " " +
			    QString::fromStdString(dir_.file("state")) + " 2>>" +
			    QString::fromStdString(dir_.file("demo.log"));
	return std::system(cmd.toLocal8Bit().constData());
}

bool activateDemo(const ProgramHome &home, const QString &title, int timeoutMs)
{
	const auto signin = [&home] { return home.lastProbe("setup-signin"); };
	/* The service claims the code after its while, which on a loaded
	 * machine may come before the key is typed: the computer is then
	 * activated all the same, and the setup screen's last reported places
	 * are on the main window, where no click may go. */
	const auto activated = [&home] {
		return home.count("\"ev\":\"prov.enrolled\"") > 0 || home.count("\"state\":\"active\"") > 0;
	};
	const auto typeKey = [&] {
		return activated() ||
		       (clickInWindow(title, signin().value("key")) &&
			QProcess::execute("xdotool", {"type", "--delay", "20", "DEMO-KEY-0001"}) == 0 &&
			QProcess::execute("xdotool", {"key", "Return"}) == 0);
	};
	/* The step that failed, named in the test's output. */
	const auto said = [](const char *step, bool ok) {
		// Hands ok through so that it can stand in the chain below, which ends at the first false:
		// at most one step is named.
		if (!ok)
			qWarning() << "demo activation: no" << step << "in time";
		return ok;
	};
	// Each wait has timeoutMs to itself, so the whole may take several times as long.
	return said("activation screen",
		    QTest::qWaitFor([&home] { return home.count("probe setup-choice ") > 0; }, timeoutMs)) &&
	       home.runCommand("chooseManaged") &&
	       said("code", QTest::qWaitFor(
				    [&] {
					    // An activation that came first ends this wait too, as the code may never
					    // be seen then.
					    return !home.lastProbe("code-tiles").value("code").toString().isEmpty() ||
						   activated();
				    },
				    timeoutMs)) &&
	       said("key field",
		    clickUntil(
			    title, [&] { return activated() ? QJsonValue() : signin().value("haveKey"); },
			    [&] { return signin().value("key").isArray() || activated(); }, timeoutMs)) &&
	       said("key typed", typeKey()) && said("activation", QTest::qWaitFor(activated, timeoutMs)) &&
	       said("registered line",
		    QTest::qWaitFor(
			    [&home] { return home.lastProbe("line-dot").value("main").toString() == "registered"; },
			    timeoutMs)) &&
	       said("accounts",
		    QTest::qWaitFor([&home] { return home.count(R"("ev":"account.state")") >= 2; }, timeoutMs));
}
