// The single-instance channel: the name of the socket, the line a second
// start sends, and the running instance's side (raise once per connection,
// each line in order, unknown lines ignored).
#include "home_test.h"
#include "instancechannel.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest>

namespace {

/* Sets or unsets one variable for the life of the object. */
class ScopedVariable
{
public:
	ScopedVariable(const char *name, const QByteArray &value) : name_(name)
	{
		had_ = qEnvironmentVariableIsSet(name);
		old_ = qgetenv(name);
		if (value.isNull())
			qunsetenv(name);
		else
			qputenv(name, value);
	}
	~ScopedVariable()
	{
		if (had_)
			qputenv(name_, old_);
		else
			qunsetenv(name_);
	}

private:
	const char *name_;
	bool had_;
	QByteArray old_;
};

QString uniqueName()
{
	return instanceServerName(QDir::tempPath() + "/instance-test-" +
				  QString::number(QCoreApplication::applicationPid()) +
				  QString::number(QRandomGenerator::global()->generate()));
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
	QLocalSocket silent, talking;
	silent.connectToServer(name);
	talking.connectToServer(name);
	QVERIFY(silent.waitForConnected(1000) && talking.waitForConnected(1000));
	talking.write("raise\n");
	talking.flush();
	QTRY_COMPARE(raised.count(), 2);
	QTest::qWait(50);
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
	QVERIFY(::handToRunningInstance(name, "dial 123\n"));
	QTRY_COMPARE(dialled.count(), 1);
	QCOMPARE(dialled.at(0).at(0).toString(), QString("123"));
}

void TestInstance::nobodyListening()
{
	QVERIFY(!::handToRunningInstance(uniqueName(), "raise\n"));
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
	QVERIFY(::handToRunningInstance(name, "raise\n"));
	second.release();
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
