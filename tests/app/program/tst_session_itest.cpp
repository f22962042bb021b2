// The real program at the end of a desktop session and beside another
// local user. A session's end (SIGTERM), Ctrl+C (SIGINT) and a closed
// terminal (SIGHUP) run the program's normal shut-down: its line, registered
// at a real SIP server (Kamailio), is un-registered before the process
// ends, and the single-instance socket goes with it. Another user
// ("nobody", through setpriv) who listens where the socket used to be,
// or who made the program's own socket folder first, neither ends the
// program nor receives anything from it.
#include "instancechannel.h"
#include "kamailio.h"
#include "program_run.h"
#include "program_sip.h"
#include "sipp.h"
#include "squatter.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int startMs = 60000;

const KamailioUser line{"alice", "alice-secret"};
const KamailioUser asker{"asker", "asker-secret"};

/* Asks the SIP server after the line's address of record with the
 * scenario: 0 when it answered as the scenario expects. */
int askAfterLine(const Kamailio &sip, const char *scenario, std::string *output)
{
	Sipp ask(scenario, free_udp_port(),
		 {"-s", line.name, "-key", "caller", asker.name, "-au", asker.name, "-ap",
		  asker.password, "-m", "1"},
		 "127.0.0.1:" + std::to_string(sip.port()));
	const int code = ask.wait(std::chrono::seconds(30));
	*output = ask.output();
	return code;
}

/* The program started directly, its standard error kept. */
struct OwnProgram {
	QProcess process;

	OwnProgram(const ProgramHome &home)
	{
		process.setProcessEnvironment(home.environment("offscreen", true));
		process.start(QStringLiteral(SVILO_PROGRAM), {});
	}
	~OwnProgram()
	{
		process.terminate();
		if (!process.waitForFinished(10000))
			process.kill();
		process.waitForFinished();
	}
};

} // namespace

class TestSessionIntegration : public QObject
{
	Q_OBJECT

private slots:
	void endingSignalUnregisters_data();
	void endingSignalUnregisters();
	void squatterAtTheOldPlaceIsIgnored();
	void squattedFolderIsReported();
};

void TestSessionIntegration::endingSignalUnregisters_data()
{
	QTest::addColumn<int>("number");

	QTest::newRow("SIGTERM: the session ends") << int(SIGTERM);
	QTest::newRow("SIGINT: Ctrl+C") << int(SIGINT);
	QTest::newRow("SIGHUP: the terminal closes") << int(SIGHUP);
}

void TestSessionIntegration::endingSignalUnregisters()
{
	QFETCH(int, number);

	Kamailio sip({line, asker});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	ProgramHome home;
	writeManualLine(home, line, sip.proxy());
	Program program(home, {}, "offscreen");
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("line-dot").value("main").toString(),
				  QString("registered"), startMs);
	std::string output;
	QVERIFY2(askAfterLine(sip, "options_aor.xml", &output) == 0, output.c_str());
	const QString socket = home.instanceName();
	QVERIFY(QFile::exists(socket));

	/* The program ends; how fast is a benchmark's figure
	 * (bench_program). */
	QVERIFY(::kill(pid_t(program.process().processId()), number) == 0);
	QVERIFY(program.process().waitForFinished(startMs));
	QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
	QCOMPARE(program.process().exitCode(), 0);
	QCOMPARE(home.count(QString("signal %1: shutting down").arg(number)), 1);
	/* The registrar no longer knows a contact for the line. */
	QVERIFY2(askAfterLine(sip, "options_aor_gone.xml", &output) == 0,
		 (output + sip.log()).c_str());
	QVERIFY(!QFile::exists(socket));
}

void TestSessionIntegration::squatterAtTheOldPlaceIsIgnored()
{
	/* The socket's name used to be one in the temporary folder that
	 * anyone could take first. */
	if (!Squatter::possible())
		QSKIP("needs root to play another user");
	QTemporaryDir tmp, runtime;
	QVERIFY(::chmod(QFile::encodeName(tmp.path()), 01777) == 0);
	ProgramHome home;
	home.setVariable("TMPDIR", tmp.path());
	home.setVariable("XDG_RUNTIME_DIR", runtime.path());
	Squatter squatter;
	QVERIFY(squatter.listen(tmp.path() + "/" + instanceServerName(home.config())));

	OwnProgram own(home);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("\"ev\":\"core.ready\"") == 1, startMs);
	QCOMPARE(own.process.state(), QProcess::Running);
	QCOMPARE(squatter.received(), QStringList());
	/* Its own socket is in the runtime folder: a second start finds it. */
	qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
	const QString socket = instanceSocketPath(instanceFolder(), home.config());
	qunsetenv("XDG_RUNTIME_DIR");
	QCOMPARE(QFileInfo(socket).path(), runtime.path());
	QCOMPARE(handToRunningInstance(socket, "raise\n"), HandOver::Accepted);
	QTRY_VERIFY(home.count("info raise: visible=") > 0);
}

void TestSessionIntegration::squattedFolderIsReported()
{
	/* No runtime folder: another user made the program's own folder in
	 * the temporary folder first and waits in it. */
	if (!Squatter::possible())
		QSKIP("needs root to play another user");
	QTemporaryDir tmp;
	QVERIFY(::chmod(QFile::encodeName(tmp.path()), 01777) == 0);
	ProgramHome home;
	home.setVariable("TMPDIR", tmp.path());
	home.setVariable("XDG_RUNTIME_DIR", "");
	const QString ownFolder = tmp.path() + "/sv-ilo-" + QString::number(::geteuid());
	Squatter squatter;
	QVERIFY(squatter.listen(ownFolder + "/" + instanceServerName(home.config())));

	OwnProgram own(home);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("\"ev\":\"core.ready\"") == 1, startMs);
	QCOMPARE(own.process.state(), QProcess::Running);
	const QString said = QString::fromLocal8Bit(own.process.readAllStandardError());
	QVERIFY2(said.contains("no single-instance channel: " + ownFolder + " belongs to user " +
			       QString::number(Squatter::uid())),
		 qPrintable(said));
	QCOMPARE(squatter.received(), QStringList());
}

QTEST_GUILESS_MAIN(TestSessionIntegration)
#include "tst_session_itest.moc"
