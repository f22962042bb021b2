// The single-instance channel: the name of the socket, the folder that
// holds it, the line a second start sends, and the running instance's
// side (raise once per connection, each line in order, unknown lines
// ignored); another local user ("nobody", played by a process run
// through setpriv) can neither take the hand-over nor hand anything in.
#include "home_test.h"
#include "instancechannel.h"
#include "scoped_variable.h"
#include "squatter.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/* A socket path of its own in this user's socket folder. */
QString uniqueName()
{
	return instanceSocketPath(instanceFolder(),
				  QDir::tempPath() + "/instance-test-" +
					  QString::number(QCoreApplication::applicationPid()) +
					  QString::number(QRandomGenerator::global()->generate()));
}

QString modeOf(const QString &path)
{
	return QString::number(QFileInfo(path).permissions(), 16);
}

} // namespace

class TestInstance : public HomeTest
{
	Q_OBJECT

private slots:
	void name_data();
	void name();
	void namesDifferByFolder();
	void handOverLine_data();
	void handOverLine();
	void everyConnectionRaisesOnce();
	void linesAreHandledInOrder();
	void handToRunningInstance();
	void nobodyListening();
	void socketIsOnlyForThisUser();
	void secondStartWaitsForTheFirstToListen();
	void folder_data();
	void folder();
	void otherUsersFolderIsNotUsed();
	void otherUsersProgramIsToldNothing();
	void otherUsersLinesAreRefused();
};

void TestInstance::name_data()
{
	QTest::addColumn<QByteArray>("user");
	QTest::addColumn<QByteArray>("username");
	QTest::addColumn<QString>("prefix");

	QTest::newRow("USER") << QByteArray("ann") << QByteArray("bob") << "sv-ilo-ann-";
	QTest::newRow("USERNAME") << QByteArray() << QByteArray("bob") << "sv-ilo-bob-";
	QTest::newRow("neither") << QByteArray() << QByteArray() << "sv-ilo--";
}

void TestInstance::name()
{
	QFETCH(QByteArray, user);
	QFETCH(QByteArray, username);
	QFETCH(QString, prefix);
	const ScopedVariable u("USER", user);
	const ScopedVariable un("USERNAME", username);
	const QString folder = "/home/ann/.config/sv-ilo";
	const QString digest = QString::fromLatin1(
		QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
	QCOMPARE(instanceServerName(folder), prefix + digest);
}

void TestInstance::namesDifferByFolder()
{
	QVERIFY(instanceServerName("/a") != instanceServerName("/b"));
	QCOMPARE(instanceServerName("/a"), instanceServerName("/a"));
}

void TestInstance::handOverLine_data()
{
	QTest::addColumn<bool>("diagnostics");
	QTest::addColumn<QString>("uri");
	QTest::addColumn<QByteArray>("line");

	QTest::newRow("nothing: raise") << false << "" << QByteArray("raise\n");
	QTest::newRow("number") << false << "123" << QByteArray("dial 123\n");
	QTest::newRow("diagnostics drops the number") << true << "123" << QByteArray("diagnostics\n");
	QTest::newRow("address kept as given") << false << "+1 555 0100" << QByteArray("dial +1 555 0100\n");
}

void TestInstance::handOverLine()
{
	QFETCH(bool, diagnostics);
	QFETCH(QString, uri);
	QFETCH(QByteArray, line);
	QCOMPARE(::handOverLine(diagnostics, uri), line);
}

void TestInstance::everyConnectionRaisesOnce()
{
	const QString name = uniqueName();
	InstanceServer server;
	QVERIFY(server.listen(name));
	QSignalSpy raised(&server, &InstanceServer::accepted);
	QSignalSpy diagnostics(&server, &InstanceServer::diagnosticsRequested);
	QLocalSocket silent, talking;
	silent.connectToServer(name);
	talking.connectToServer(name);
	QVERIFY(silent.waitForConnected(1000) && talking.waitForConnected(1000));
	/* The line after "raise" handled: "raise" was, before it. */
	talking.write("raise\ndiagnostics\n");
	talking.flush();
	QTRY_COMPARE(diagnostics.count(), 1);
	QCOMPARE(raised.count(), 2);
}

void TestInstance::linesAreHandledInOrder()
{
	const QString name = uniqueName();
	InstanceServer server;
	QVERIFY(server.listen(name));
	QStringList seen;
	connect(&server, &InstanceServer::dialRequested, this,
		[&seen](const QString &uri) { seen << "dial:" + uri; });
	connect(&server, &InstanceServer::diagnosticsRequested, this,
		[&seen] { seen << "diagnostics"; });
	QLocalSocket socket;
	socket.connectToServer(name);
	QVERIFY(socket.waitForConnected(1000));
	socket.write("dial +1 555 0100\nDiagnostics\nraise\ndiagnostics\n  dial 42  \ndial 7");
	socket.flush();
	QTRY_COMPARE(seen, (QStringList{"dial:+1 555 0100", "diagnostics", "dial:42"}));
}

void TestInstance::handToRunningInstance()
{
	const QString name = uniqueName();
	InstanceServer server;
	QVERIFY(server.listen(name));
	QSignalSpy dialled(&server, &InstanceServer::dialRequested);
	QCOMPARE(::handToRunningInstance(name, "dial 123\n"), HandOver::Accepted);
	QTRY_COMPARE(dialled.count(), 1);
	QCOMPARE(dialled.at(0).at(0).toString(), QString("123"));
}

void TestInstance::nobodyListening()
{
	QCOMPARE(::handToRunningInstance(uniqueName(), "raise\n"), HandOver::Nobody);
}

void TestInstance::socketIsOnlyForThisUser()
{
	const QString name = uniqueName();
	InstanceServer server;
	QVERIFY(server.listen(name));
	const QFileInfo socket(server.fullServerName());
	QVERIFY(socket.exists());
	QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup |
					 QFile::ReadOther | QFile::WriteOther),
		 QFile::Permissions());
}

void TestInstance::secondStartWaitsForTheFirstToListen()
{
	/* The first start holds the lock from before its check until it
	 * listens; the second can't take it meanwhile, so it never removes
	 * the first one's socket. */
	const QString name = uniqueName();
	InstanceLock first(name);
	QVERIFY(first.acquire());
	InstanceLock second(name);
	QVERIFY(!second.acquire(100));
	InstanceServer server;
	QVERIFY(server.listen(name));
	first.release();
	QVERIFY(second.acquire(1000));
	QCOMPARE(::handToRunningInstance(name, "raise\n"), HandOver::Accepted);
	second.release();
}

void TestInstance::folder_data()
{
	QTest::addColumn<QString>("runtimeMode");
	QTest::addColumn<bool>("runtimeUsed");

	QTest::newRow("runtime folder of this user, 0700") << "0700" << true;
	QTest::newRow("runtime folder open to the group") << "0750" << false;
	QTest::newRow("runtime folder open to all") << "0777" << false;
	QTest::newRow("runtime folder is a link") << "link" << false;
	QTest::newRow("no runtime folder") << "" << false;
}

void TestInstance::folder()
{
	QFETCH(QString, runtimeMode);
	QFETCH(bool, runtimeUsed);

	QTemporaryDir tmp;
	const QString runtime = tmp.path() + "/run";
	QDir().mkpath(tmp.path() + "/real");
	if (runtimeMode == "link")
		QVERIFY(QFile::link(tmp.path() + "/real", runtime));
	else if (!runtimeMode.isEmpty()) {
		QVERIFY(QDir().mkdir(runtime));
		QVERIFY(::chmod(QFile::encodeName(runtime), runtimeMode.toUInt(nullptr, 8)) == 0);
	}
	const ScopedVariable xdg("XDG_RUNTIME_DIR",
				 runtimeMode.isEmpty() ? QByteArray() : runtime.toUtf8());
	const ScopedVariable temp("TMPDIR", tmp.path().toUtf8());

	const InstanceFolder found = instanceFolder();
	QVERIFY2(found.trusted(), qPrintable(found.problem));
	const QString own = tmp.path() + "/sv-ilo-" + QString::number(::geteuid());
	QCOMPARE(found.path, runtimeUsed ? runtime : own);
	if (!runtimeUsed)
		QCOMPARE(modeOf(own), QString::number(QFile::ReadOwner | QFile::WriteOwner |
							      QFile::ExeOwner | QFile::ReadUser |
							      QFile::WriteUser | QFile::ExeUser,
						      16));
	QCOMPARE(instanceSocketPath(found, "/c"), found.path + "/" + instanceServerName("/c"));
}

void TestInstance::otherUsersFolderIsNotUsed()
{
	/* Another user made the program's own folder first, open to all,
	 * and waits in it: the folder is not trusted, and says why. */
	if (!Squatter::possible())
		QSKIP("needs root to play another user");
	QTemporaryDir tmp;
	QVERIFY(::chmod(QFile::encodeName(tmp.path()), 01777) == 0);
	const ScopedVariable xdg("XDG_RUNTIME_DIR", QByteArray());
	const ScopedVariable temp("TMPDIR", tmp.path().toUtf8());
	const QString own = tmp.path() + "/sv-ilo-" + QString::number(::geteuid());
	Squatter squatter;
	QVERIFY(squatter.listen(own + "/" + instanceServerName()));

	const InstanceFolder found = instanceFolder();
	QVERIFY(!found.trusted());
	QVERIFY2(found.problem.contains(QString("belongs to user %1").arg(Squatter::uid())),
		 qPrintable(found.problem));
}

void TestInstance::otherUsersProgramIsToldNothing()
{
	if (!Squatter::possible())
		QSKIP("needs root to play another user");
	QTemporaryDir tmp;
	QVERIFY(::chmod(QFile::encodeName(tmp.path()), 0777) == 0);
	const QString path = tmp.path() + "/sock";
	Squatter squatter;
	QVERIFY(squatter.listen(path));

	uint peer = 0;
	QCOMPARE(::handToRunningInstance(path, "dial tel:5145550199\n", &peer), HandOver::Untrusted);
	QCOMPARE(peer, Squatter::uid());
	/* The updated start does not wait for it either. */
	waitForOldInstance(path);
	/* Both connections closed at the other end: whatever they sent came
	 * before. */
	QTRY_COMPARE(squatter.closedConnections(), 2);
	QCOMPARE(squatter.received(), QStringList());
}

void TestInstance::otherUsersLinesAreRefused()
{
	/* Even with the socket opened to everyone, the running program
	 * takes nothing from another user's process. */
	if (!Squatter::possible())
		QSKIP("needs root to play another user");
	QTemporaryDir tmp;
	QVERIFY(::chmod(QFile::encodeName(tmp.path()), 0777) == 0);
	const QString path = tmp.path() + "/sock";
	InstanceServer server;
	QVERIFY(server.listen(path));
	QVERIFY(::chmod(QFile::encodeName(path), 0777) == 0);
	QSignalSpy raised(&server, &InstanceServer::accepted);
	QSignalSpy dialled(&server, &InstanceServer::dialRequested);

	QVERIFY(Squatter::send(path, "dial 666\n"));
	/* The own user's line after it is handled, so the other one was
	 * seen (and dropped) before. */
	QCOMPARE(::handToRunningInstance(path, "dial 123\n"), HandOver::Accepted);
	QTRY_COMPARE(dialled.count(), 1);
	QCOMPARE(dialled.at(0).at(0).toString(), QString("123"));
	QCOMPARE(raised.count(), 1);
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
