// The real program as a single-file program (a copy of it, named by
// APPIMAGE) with its updater pointed at the local service: at start it
// looks at the feed with the program's user agent and fetches the notes
// of the newer release it finds; the updater's lines reach the interface
// log and the automation probe. A start with "--updated" waits for the
// old instance to go away, hands nothing over, and then takes the
// single-instance socket.
#include "instancechannel.h"
#include "program_run.h"
#include "release_key.h"
#include "update_server.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtTest>

namespace {

constexpr int startMs = 60000;

} // namespace

class TestUpdateIntegration : public QObject
{
	Q_OBJECT

private slots:
	void checksTheFeedAtStart();
	void updatedStartWaitsForTheOldOne();
};

void TestUpdateIntegration::checksTheFeedAtStart()
{
	UpdateServer server;
	QVERIFY(server.ok());
	QVERIFY(server.publish("0.1.95", "#!/bin/sh\n"));
	QVERIFY(server.write("notes.json", R"({"releases":[{"version":"0.1.95","en":["New"]}]})"));
	QVERIFY(QFile::remove(server.program()));
	QVERIFY(QFile::copy(SVILO_PROGRAM, server.program()));
	ProgramHome home;
	home.setVariable("APPIMAGE", server.program());
	home.setVariable("SVILO_UPDATE_FEED", server.url("RELEASE"));
	home.setVariable("SVILO_UPDATE_CA", QString::fromStdString(server.service().ca_file()));
	home.setVariable("SVILO_UPDATE_KEY", testReleasePublicKey().toBase64());
	home.setVariable("SVILO_UPDATE_HOSTS", "127.0.0.1");
	QProcess program;
	program.setProcessEnvironment(home.environment("offscreen", true));
	program.start(server.program(), {});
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

QTEST_GUILESS_MAIN(TestUpdateIntegration)
#include "tst_update_itest.moc"
