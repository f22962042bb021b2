// The real program as a single-file program (a copy of it, named by
// APPIMAGE) with its updater pointed at the local service: at start it
// looks at the feed with the program's user agent and fetches the notes
// of the newer release it finds; the updater's lines reach the interface
// log and the automation probe. A start with "--updated" waits for the
// old instance to go away, hands nothing over, and then takes the
// single-instance socket. On an X server of its own, a whole update as a
// person makes it: the bar offers the release, "Install" downloads it
// with its progress, the file is replaced in one rename, "Restart now"
// starts the new file and the old program ends; the new one says it was
// updated and "See what's new" opens the notes. And with its line at a
// real SIP server (Kamailio) and a sipp caller, a call holds the check,
// the offer and the restart until it ends.
#include "instancechannel.h"
#include "program_run.h"
#include "program_screen.h"
#include "program_sip.h"
#include "release_key.h"
#include "update_server.h"

#include "../../ua/src/audio_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
constexpr int endMs = 20000;

const QString mainTitle = QStringLiteral("Sulvan Ilo");
/* Room enough for a button of the bars and its text. */
const QSize buttonBox(120, 36);
/* The bars span the window right of its 76-pixel rail. */
constexpr int railWidth = 76;
constexpr int barHeight = 56;

/* The bar at the height of that button of it: its words, read in a
 * fraction of the time the whole window takes. */
QRect barAround(const QJsonValue &button)
{
	const QRect row = boxAround(button, QSize(1, barHeight));
	return row.isEmpty() ? QRect() : QRect(railWidth, row.top(), 8192, barHeight);
}

/* A button of the bars alone. */
QRect buttonAround(const QJsonValue &button)
{
	return boxAround(button, buttonBox);
}

/* Pictures of the main window until the part around a control shows
 * every word of words, the control where the last report of the probe's
 * tag puts it (its member key) when each picture is taken: the last text
 * read; at, the control's place in the picture read last. */
QString readAroundUntil(const ProgramHome &home, const QString &tag, const QString &key,
			const std::function<QRect(const QJsonValue &)> &around,
			const QStringList &words, QJsonValue &at)
{
	return readMainWindowUntil(home, words, [&] {
		at = home.lastProbe(tag).value(key);
		return around(at);
	});
}

/* The releases' notes: the one before the running program's version,
 * those up to it, and the offered one. */
const QByteArray notes = R"({"releases":[
	{"version":"0.1.95","date":"2026-12-01","en":["Calls keep their sound across networks."]},
	{"version":"0.1.92","en":["Release notes in the window."]},
	{"version":"0.1.91","en":["Quicker start."]},
	{"version":"0.1.89","en":["Older news."]}]})";

QByteArray fileBytes(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ino_t inodeOf(const QString &path)
{
	struct stat st {};
	return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

/* The processes that run the program file at path (not an older file
 * that a rename has replaced). */
QList<qint64> runningFrom(const QString &path)
{
	QList<qint64> pids;
	const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
	for (const QString &entry : entries) {
		bool number = false;
		const qint64 pid = entry.toLongLong(&number);
		if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == path)
			pids << pid;
	}
	return pids;
}

/* The arguments of a process after its program. */
QStringList argumentsOf(qint64 pid)
{
	const QByteArray line = fileBytes(QStringLiteral("/proc/%1/cmdline").arg(pid));
	QStringList args;
	for (const QByteArray &arg : line.split('\0').mid(1))
		if (!arg.isEmpty())
			args << QString::fromLocal8Bit(arg);
	return args;
}

/* Ends, when the test leaves, the programs that the updater started
 * from the file: they are no child of the test. */
class StartedFrom
{
public:
	explicit StartedFrom(QString path) : path_(std::move(path)) {}
	~StartedFrom()
	{
		for (const qint64 pid : runningFrom(path_))
			kill(pid_t(pid), SIGTERM);
		(void)QTest::qWaitFor([this] { return runningFrom(path_).isEmpty(); }, endMs);
		for (const qint64 pid : runningFrom(path_))
			kill(pid_t(pid), SIGKILL);
	}
	StartedFrom(const StartedFrom &) = delete;
	StartedFrom &operator=(const StartedFrom &) = delete;

private:
	QString path_;
};

/* The program's home with its updater on the server's feed, trusting the
 * server and the tests' signing key; English. */
void pointAt(ProgramHome &home, UpdateServer &server)
{
	home.setVariable("APPIMAGE", server.program());
	home.setVariable("SVILO_UPDATE_FEED", server.url("RELEASE"));
	home.setVariable("SVILO_UPDATE_CA", QString::fromStdString(server.service().ca_file()));
	home.setVariable("SVILO_UPDATE_KEY", testReleasePublicKey().toBase64());
	home.setVariable("SVILO_UPDATE_HOSTS", "127.0.0.1");
	home.setVariable("LANG", "en_CA.UTF-8");
}

const KamailioUser line{"alice", "alice-secret"};
const KamailioUser caller{"5145550123", "caller-secret"};

bool answered(const SippMsg &m)
{
	return m.received && m.is_response(200) && m.header("CSeq").find("INVITE") != std::string::npos;
}
bool sentInvite(const SippMsg &m)
{
	return !m.received && m.is_request("INVITE");
}

/* A call of the sipp caller through the SIP server, answered in the
 * program; null when it doesn't come up. */
std::unique_ptr<Sipp> answeredCall(const Kamailio &sip, const ProgramHome &home)
{
	const int rung = home.count(" probe incoming ");
	auto call = std::make_unique<Sipp>(
		"call_uac_proxy_talk.xml", free_udp_port(),
		std::vector<std::string>{"-s", line.name, "-key", "caller", caller.name, "-key",
					 "caller_name", "Bob Caller", "-au", caller.name, "-ap",
					 caller.password, "-m", "1", "-mp",
					 std::to_string(free_udp_port())},
		"127.0.0.1:" + std::to_string(sip.port()));
	if (!QTest::qWaitFor([&] { return home.count(" probe incoming ") > rung; }, stepMs) ||
	    !home.runCommand("answer " + home.lastProbe("incoming").value("call").toString()) ||
	    call->wait_messages(answered, 1, std::chrono::milliseconds(stepMs)).empty())
		return nullptr;
	return call;
}

/* The caller hangs up; true once its call is over. */
bool hangUp(Sipp &call)
{
	const std::vector<SippMsg> invites = call.wait_messages(sentInvite, 1, std::chrono::milliseconds(0));
	return !invites.empty() && tellToHangUp(call, caller.name, invites.back().header("Call-ID")) &&
	       call.wait(std::chrono::milliseconds(stepMs)) == 0;
}

/* What the bar lacks of the installed release 0.1.95 with its "Restart
 * now" as pictures read it: empty when it shows them, and restartAt is
 * where they showed that button. */
QString readyBarMisses(const ProgramHome &home, QJsonValue &restartAt)
{
	const QStringList ready{"0.1.95 is installed. Restart to use it."};
	const QString shown =
		readAroundUntil(home, "update-banner", "restart", barAround, ready, restartAt);
	if (!showsWords(shown, ready))
		return shown;
	const QStringList restart{"Restart now"};
	const QString button =
		readAroundUntil(home, "update-banner", "restart", buttonAround, restart, restartAt);
	return showsWords(button, restart) ? QString() : button;
}

/* Puts a copy of this program where the server's program file is and
 * starts it from there on that Qt platform; false when it can't. */
bool startCopy(QProcess &program, const ProgramHome &home, const UpdateServer &server,
	       const QString &platform)
{
	if (!QFile::remove(server.program()) || !QFile::copy(SVILO_PROGRAM, server.program()))
		return false;
	program.setProcessEnvironment(home.environment(platform, true));
	program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
	program.start(server.program(), {});
	return true;
}

} // namespace

class TestUpdateIntegration : public QObject
{
	Q_OBJECT

private slots:
	void checksTheFeedAtStart();
	void updatedStartWaitsForTheOldOne();
	void installsAndRestartsIntoTheNewFile();
	void aCallHoldsTheCheckTheOfferAndTheRestart();
};

void TestUpdateIntegration::checksTheFeedAtStart()
{
	UpdateServer server;
	QVERIFY(server.ok());
	QVERIFY(server.publish("0.1.95", "#!/bin/sh\n"));
	QVERIFY(server.write("notes.json", R"({"releases":[{"version":"0.1.95","en":["New"]}]})"));
	ProgramHome home;
	pointAt(home, server);
	QProcess program;
	QVERIFY(startCopy(program, home, server, "offscreen"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe update {\"log\":\"update: check (startup) " +
					    server.url("RELEASE") + "\"}") == 1,
				 startMs);
	QCOMPARE(home.count("info update: check (startup) " + server.url("RELEASE")), 1);
	auto &routes = server.service().routes();
	QVERIFY(routes.wait("GET", "/updates/svilo-linux/notes.json", 1, std::chrono::seconds(20)));
	const std::vector<svc::Request> feeds = routes.requests("GET", "/updates/svilo-linux/RELEASE");
	QCOMPARE(feeds.size(), size_t(1));
	QCOMPARE(QString::fromStdString(feeds.front().header("User-Agent")), QString("Sulvan Ilo/0.1.92"));
	program.terminate();
	QVERIFY(program.waitForFinished(20000));
	QCOMPARE(program.exitCode(), 0);
}

void TestUpdateIntegration::updatedStartWaitsForTheOldOne()
{
	ProgramHome home;
	/* The test plays the old instance. */
	auto old = std::make_unique<QLocalServer>();
	QVERIFY(old->listen(home.instanceName()));
	Program updated(home, {"--updated"}, "offscreen");
	QVERIFY(updated.process().waitForStarted());
	QVERIFY(old->waitForNewConnection(startMs));
	QLocalSocket *probe = old->nextPendingConnection();
	QVERIFY(!probe->waitForReadyRead(1000));
	QCOMPARE(updated.process().state(), QProcess::Running);
	/* The old one goes: the new one takes the socket and answers. */
	old.reset();
	QTRY_VERIFY_WITH_TIMEOUT(handToRunningInstance(home.instanceName(), "raise\n") ==
					 HandOver::Accepted,
				 startMs);
	QCOMPARE(home.count(" dial "), 0);
}

void TestUpdateIntegration::installsAndRestartsIntoTheNewFile()
{
	/* The package is this same program (it calls itself 0.1.92),
	 * published as 0.1.95; its download stops half-way until the test
	 * has seen the progress. */
	UpdateServer server;
	QVERIFY(server.ok());
	const QByteArray package = fileBytes(SVILO_PROGRAM);
	QVERIFY(!package.isEmpty());
	QVERIFY(server.publish("0.1.95", package));
	QVERIFY(server.write("notes.json", notes));
	server.service().releases().hold_after(server.packageName("0.1.95").toStdString(),
					       uint64_t(package.size() / 2));
	ProgramHome home;
	pointAt(home, server);
	const StartedFrom updated(server.program());
	QProcess old;
	QVERIFY(startCopy(old, home, server, "xcb"));

	/* 1. The bar offers the release. */
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("update-banner").value("state").toString(),
				  QString("available"), startMs);
	QJsonValue installAt;
	const QStringList offer{"0.1.95 is available.", "What's new", "Install", "Later"};
	QString shown = readAroundUntil(home, "update-banner", "install", barAround, offer, installAt);
	QVERIFY2(showsWords(shown, offer), qPrintable(shown));

	/* 2. "Install": the download shows its progress. */
	const ino_t before = inodeOf(server.program());
	QVERIFY(clickInWindow(mainTitle, installAt));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("update-banner").value("state").toString(),
				  QString("downloading"), stepMs);
	const QStringList half{"Downloading Sulvan", "0.1.95", "50 %"};
	shown = readMainWindowUntil(home, half, barAround(installAt));
	QVERIFY2(showsWords(shown, half), qPrintable(shown));
	QCOMPARE(fileBytes(server.program()), fileBytes(SVILO_PROGRAM));

	/* 3. The rest comes, the package verifies and takes the program's
	 * place in one rename: a new file where the old one was, nothing
	 * else left in the folder. */
	server.service().releases().go_on();
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("update-banner").value("state").toString(),
				  QString("ready"), stepMs);
	QVERIFY(inodeOf(server.program()) != before);
	QCOMPARE(QDir(server.programDir()).entryList(QDir::Files | QDir::Hidden),
		 QStringList{QFileInfo(server.program()).fileName()});
	QVERIFY(fileBytes(server.program()) == package);
	QCOMPARE(home.count("info update: 0.1.95 installed in " + server.program()), 1);
	QJsonValue restartAt;
	shown = readyBarMisses(home, restartAt);
	QVERIFY2(shown.isEmpty(), qPrintable(shown));

	/* The new file calls itself 0.1.92: the feed names it from now on,
	 * and the version that ran before it was 0.1.90. */
	QVERIFY(server.write("RELEASE",
			     "0.1.92\t" + server.url(server.packageName("0.1.95")).toUtf8() + "\n"));
	QSettings settings(home.config() + "/sv-ilo.conf", QSettings::IniFormat);
	const auto seen = [&settings] {
		settings.sync();
		return settings.value("update/notes_seen").toInt();
	};
	QTRY_COMPARE_WITH_TIMEOUT(seen(), 192, stepMs);
	settings.setValue("update/notes_seen", 190);
	settings.sync();

	/* 4. "Restart now": the new file starts with "--updated", the old
	 * program ends. */
	const int whatsNew = home.count(" probe whats-new ");
	QVERIFY(clickInWindow(mainTitle, restartAt));
	QVERIFY(old.waitForFinished(endMs));
	QCOMPARE(old.exitStatus(), QProcess::NormalExit);
	QCOMPARE(old.exitCode(), 0);
	QTRY_COMPARE_WITH_TIMEOUT(runningFrom(server.program()).size(), qsizetype(1), stepMs);
	QCOMPARE(argumentsOf(runningFrom(server.program()).constFirst()), QStringList{"--updated"});

	/* 5. The new one says it was updated; "See what's new" opens the
	 * notes of the releases since 0.1.90 up to its own. */
	QTRY_VERIFY_WITH_TIMEOUT(home.count(" probe whats-new ") > whatsNew, startMs);
	QCOMPARE(home.lastProbe("whats-new").value("since").toInt(), 190);
	QJsonValue notesAt;
	const QStringList told{"was updated to version 0.1.92.", "See what's new", "Hide"};
	shown = readAroundUntil(home, "updated-banner", "notes", barAround, told, notesAt);
	QVERIFY2(showsWords(shown, told), qPrintable(shown));
	const int dialogs = home.count(" probe notes-dialog ");
	QVERIFY(clickInWindow(mainTitle, notesAt));
	QTRY_VERIFY_WITH_TIMEOUT(home.count(" probe notes-dialog ") > dialogs, stepMs);
	const QJsonObject dialog = home.lastProbe("notes-dialog");
	QCOMPARE(dialog.value("title").toString(), QString("What's new in Sulvan Ilo 0.1.92"));
	QCOMPARE(dialog.value("versions").toArray(), (QJsonArray{"0.1.92", "0.1.91"}));
	const QStringList notesShown{"Version 0.1.92", "Release notes in the window.",
				     "Version 0.1.91", "Quicker start."};
	shown = readMainWindowUntil(home, notesShown);
	QVERIFY2(showsWords(shown, notesShown), qPrintable(shown));
	QVERIFY(!shown.contains("0.1.89"));
}

void TestUpdateIntegration::aCallHoldsTheCheckTheOfferAndTheRestart()
{
	Kamailio sip({line, caller});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	UpdateServer server;
	QVERIFY(server.ok());
	/* At start the feed names the running version: nothing to offer. */
	const QString feed = server.url("RELEASE");
	QVERIFY(server.write("RELEASE", "0.1.92\t" + server.url("SulvanIlo-0.1.92.AppImage").toUtf8() + "\n"));
	ProgramHome home;
	pointAt(home, server);
	writeManualLine(home, line, sip.proxy());
	QTemporaryDir files;
	const std::vector<int16_t> silence(8000 * 60, 0);
	QCOMPARE(wav_write(files.filePath("mic.wav").toStdString(), AUFMT_S16LE, 8000, 1,
			   silence.data(), silence.size() * 2),
		 0);
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	home.setVariable("SVILO_AUDIO_SOURCE", files.filePath("mic.wav"));
	home.setVariable("SVILO_AUDIO_PLAYER", files.filePath("speaker.wav"));
	QProcess program;
	QVERIFY(startCopy(program, home, server, "xcb"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("line-dot").value("main").toString(),
				  QString("registered"), startMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.count("info update: 0.1.92 is current (feed 0.1.92)"), 1, stepMs);
	/* The new release writes how it was started. */
	const QString started = files.filePath("started");
	QVERIFY(server.publish("0.1.95", "#!/bin/sh\necho \"$@\" > '" + started.toUtf8() + "'\n"));
	auto &routes = server.service().routes();

	/* 1. During a call the SIP server tells the line to check
	 * (check-sync): the check waits. */
	std::unique_ptr<Sipp> call = answeredCall(sip, home);
	QVERIFY(call);
	Sipp checkSync("notify_check_sync_proxy.xml", free_udp_port(),
		       {"-s", line.name, "-key", "caller", caller.name, "-au", caller.name, "-ap",
			caller.password, "-m", "1"},
		       "127.0.0.1:" + std::to_string(sip.port()));
	QVERIFY2(checkSync.wait(std::chrono::milliseconds(stepMs)) == 0, checkSync.output().c_str());
	QTRY_COMPARE_WITH_TIMEOUT(home.count("info update: check deferred, in a call"), 1, stepMs);
	QCOMPARE(routes.requests("GET", "/updates/svilo-linux/RELEASE").size(), size_t(1));

	/* 2. The call ends: the check runs and the bar offers the release. */
	QVERIFY(hangUp(*call));
	QTRY_COMPARE_WITH_TIMEOUT(home.count("info update: check (call_ended) " + feed), 1, stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("update-banner").value("state").toString(),
				  QString("available"), stepMs);
	QJsonValue installAt;
	const QStringList offer{"0.1.95 is available.", "Install"};
	QString shown = readAroundUntil(home, "update-banner", "install", barAround, offer, installAt);
	QVERIFY2(showsWords(shown, offer), qPrintable(shown));

	/* 3. Installed; then a call: the bar with its restart goes. */
	QVERIFY(clickInWindow(mainTitle, installAt));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("update-banner").value("state").toString(),
				  QString("ready"), stepMs);
	call = answeredCall(sip, home);
	QVERIFY(call);
	const QStringList talking{"Hang up"};
	shown = readMainWindowUntil(home, talking);
	QVERIFY2(showsWords(shown, talking), qPrintable(shown));
	QVERIFY2(!shown.contains("Restart", Qt::CaseInsensitive), qPrintable(shown));
	QCOMPARE(program.state(), QProcess::Running);

	/* 4. After the call, "Restart now" starts the new file with
	 * "--updated" and the program ends. */
	const int reports = home.count(" probe update-banner ");
	QVERIFY(hangUp(*call));
	QTRY_VERIFY_WITH_TIMEOUT(home.count(" probe update-banner ") > reports, stepMs);
	QJsonValue restartAt;
	shown = readyBarMisses(home, restartAt);
	QVERIFY2(shown.isEmpty(), qPrintable(shown));
	QVERIFY(clickInWindow(mainTitle, restartAt));
	QVERIFY(program.waitForFinished(endMs));
	QCOMPARE(program.exitCode(), 0);
	QTRY_COMPARE_WITH_TIMEOUT(fileBytes(started), QByteArray("--updated\n"), stepMs);
}

QTEST_GUILESS_MAIN(TestUpdateIntegration)
#include "tst_update_itest.moc"
