#include "instancechannel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr int connectWaitMs = 300;
constexpr int writeWaitMs = 300;
constexpr int updatedWaitMs = 30000;
constexpr int updatedPauseMs = 200;

} // namespace

QString instanceServerName(const QString &configDir)
{
	const QString dir = configDir.isEmpty()
				    ? QStandardPaths::writableLocation(
					      QStandardPaths::AppConfigLocation)
				    : configDir;
	const QString user = qEnvironmentVariableIsSet("USER")
				     ? qEnvironmentVariable("USER")
				     : qEnvironmentVariable("USERNAME");
	const QByteArray digest =
		QCryptographicHash::hash(dir.toUtf8(), QCryptographicHash::Sha1)
			.toHex()
			.left(12);
	return QStringLiteral("sv-ilo-%1-%2").arg(user, QString::fromLatin1(digest));
}

QByteArray handOverLine(bool diagnostics, const QString &uri)
{
	if (diagnostics)
		return "diagnostics\n";
	if (!uri.isEmpty())
		return "dial " + uri.toUtf8() + '\n';
	return "raise\n";
}

InstanceLock::InstanceLock(const QString &name)
	: lock_(QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".lock"))
{
	lock_.setStaleLockTime(0);
}

bool InstanceLock::acquire(int waitMs)
{
	return lock_.tryLock(waitMs);
}

bool handToRunningInstance(const QString &name, const QByteArray &line)
{
	QLocalSocket socket;
	socket.connectToServer(name, QIODevice::ReadWrite);
	if (!socket.waitForConnected(connectWaitMs))
		return false;
	socket.write(line);
	socket.waitForBytesWritten(writeWaitMs);
	socket.disconnectFromServer();
	return true;
}

void waitForOldInstance(const QString &name)
{
	QElapsedTimer watch;
	watch.start();
	while (watch.elapsed() < updatedWaitMs) {
		QLocalSocket socket;
		socket.connectToServer(name, QIODevice::ReadWrite);
		if (!socket.waitForConnected(connectWaitMs))
			return;
		socket.disconnectFromServer();
		QThread::msleep(updatedPauseMs);
	}
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent)
{
	connect(&server_, &QLocalServer::newConnection, this,
		&InstanceServer::acceptPending);
}

bool InstanceServer::listen(const QString &name)
{
	QLocalServer::removeServer(name);
	server_.setSocketOptions(QLocalServer::UserAccessOption);
	return server_.listen(name);
}

void InstanceServer::acceptPending()
{
	while (QLocalSocket *socket = server_.nextPendingConnection()) {
		connect(socket, &QLocalSocket::disconnected, socket,
			&QObject::deleteLater);
		connect(socket, &QLocalSocket::readyRead, this,
			[this, socket] { readLines(socket); });
		emit accepted();
		/* Lines that came with the connection. */
		if (socket->canReadLine())
			readLines(socket);
	}
}

void InstanceServer::readLines(QLocalSocket *socket)
{
	while (socket->canReadLine()) {
		const QString line =
			QString::fromUtf8(socket->readLine()).trimmed();
		if (line.startsWith(QLatin1String("dial ")))
			emit dialRequested(line.mid(5));
		else if (line == QLatin1String("diagnostics"))
			emit diagnosticsRequested();
	}
}
