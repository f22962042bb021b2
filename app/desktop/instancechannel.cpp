/*
 * Passes one line of text from a second start to the instance already listening for the same user
 * and configuration folder. Both sides derive the same socket path from instanceFolder and
 * instanceServerName, and both check the peer's user before the line is sent or read. A start has
 * to hold InstanceLock while it tries handToRunningInstance and, if nobody answers, until
 * InstanceServer listens. The server then turns connections and lines into signals.
 */
#include "instancechannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int connectWaitMs = 300;
constexpr int writeWaitMs = 300;
constexpr int updatedWaitMs = 30000;
constexpr int updatedPauseMs = 200;

/* Why the folder can't hold the socket; empty when it can: a real folder
 * (not a link) of this user with no access for group or others. */
QString folderProblem(const QString &path)
{
	struct stat st;
	// lstat looks at a symbolic link itself, so a link to a good folder still fails the folder
	// test below.
	if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
		return QStringLiteral("%1 does not exist").arg(path);
	if (!S_ISDIR(st.st_mode))
		return QStringLiteral("%1 is not a folder").arg(path);
	if (st.st_uid != ::geteuid())
		return QStringLiteral("%1 belongs to user %2").arg(path).arg(st.st_uid);
	if (st.st_mode & (S_IRWXG | S_IRWXO))
		return QStringLiteral("%1 is open to other users (mode %2)")
			.arg(path)
			.arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
	return {};
}

/* Connects to the socket for up to 300 ms; the socket when it did. */
std::unique_ptr<QLocalSocket> connectTo(const QString &socketPath)
{
	auto socket = std::make_unique<QLocalSocket>();
	socket->connectToServer(socketPath, QIODevice::ReadWrite);
	if (!socket->waitForConnected(connectWaitMs))
		return nullptr;
	return socket;
}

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
	// The path is hashed as text, so two spellings of one folder give two names, and so two
	// separate instances.
	const QByteArray digest =
		QCryptographicHash::hash(dir.toUtf8(), QCryptographicHash::Sha1)
			.toHex()
			.left(12);
	return QStringLiteral("sv-ilo-%1-%2").arg(user, QString::fromLatin1(digest));
}

InstanceFolder instanceFolder()
{
	const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
	if (!runtime.isEmpty() && folderProblem(runtime).isEmpty())
		return {runtime, {}};
	const QString own = QDir::tempPath() + QStringLiteral("/sv-ilo-%1").arg(::geteuid());
	::mkdir(QFile::encodeName(own).constData(), 0700);
	// The result of mkdir is not needed: the folder often exists already, and this check judges
	// whatever is there, including a link or a folder that another user made first.
	return {own, folderProblem(own)};
}

QString instanceSocketPath(const InstanceFolder &folder, const QString &configDir)
{
	return folder.path + QLatin1Char('/') + instanceServerName(configDir);
}

bool peerIsThisUser(qintptr socketDescriptor, uint *peerUid)
{
	struct ucred cred = {};
	socklen_t len = sizeof(cred);
	// The kernel supplies these credentials, not the peer. A failed query counts as another user
	// and leaves *peerUid unset.
	if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
		return false;
	if (peerUid)
		*peerUid = cred.uid;
	return cred.uid == ::geteuid();
}

QByteArray handOverLine(bool diagnostics, const QString &uri)
{
	if (diagnostics)
		return "diagnostics\n";
	if (!uri.isEmpty())
		return "dial " + uri.toUtf8() + '\n';
	return "raise\n";
}

InstanceLock::InstanceLock(const QString &socketPath)
	: lock_(socketPath + QStringLiteral(".lock"))
{
	// With 0 a lock never turns stale by age alone, so a slow start keeps it.
	lock_.setStaleLockTime(0);
}

bool InstanceLock::acquire(int waitMs)
{
	return lock_.tryLock(waitMs);
}

HandOver handToRunningInstance(const QString &socketPath, const QByteArray &line,
			       uint *peerUid)
{
	const std::unique_ptr<QLocalSocket> socket = connectTo(socketPath);
	if (!socket)
		return HandOver::Nobody;
	// This has to come before the write, so that another user's program learns nothing; *peerUid
	// is still filled in for the caller. The socket closes when the pointer goes out of scope.
	if (!peerIsThisUser(socket->socketDescriptor(), peerUid))
		return HandOver::Untrusted;
	socket->write(line);
	socket->waitForBytesWritten(writeWaitMs);
	socket->disconnectFromServer();
	return HandOver::Accepted;
}

void waitForOldInstance(const QString &socketPath)
{
	QElapsedTimer watch;
	watch.start();
	// The time is checked only between rounds, and a round can take 300 ms to connect plus the 200
	// ms pause, so the wait can run about half a second over.
	while (watch.elapsed() < updatedWaitMs) {
		const std::unique_ptr<QLocalSocket> socket = connectTo(socketPath);
		if (!socket || !peerIsThisUser(socket->socketDescriptor()))
			return;
		socket->disconnectFromServer();
		QThread::msleep(updatedPauseMs);
	}
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent)
{
	connect(&server_, &QLocalServer::newConnection, this,
		&InstanceServer::acceptPending);
}

bool InstanceServer::listen(const QString &socketPath)
{
	// This deletes the socket file even if a live instance is listening on it, so call listen only
	// under InstanceLock and after handToRunningInstance found nobody.
	QLocalServer::removeServer(socketPath);
	// The option takes effect only if set before listen.
	server_.setSocketOptions(QLocalServer::UserAccessOption);
	return server_.listen(socketPath);
}

void InstanceServer::acceptPending()
{
	// One newConnection signal may stand for several waiting connections, so the queue is emptied.
	while (QLocalSocket *socket = server_.nextPendingConnection()) {
		connect(socket, &QLocalSocket::disconnected, socket,
			&QObject::deleteLater);
		if (!peerIsThisUser(socket->socketDescriptor())) {
			socket->abort();
			socket->deleteLater();
			continue;
		}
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
	// A line that has only partly arrived stays in the socket's buffer until a later readyRead.
	while (socket->canReadLine()) {
		const QString line =
			QString::fromUtf8(socket->readLine()).trimmed();
		// "dial 123" gives "123", as the prefix is 5 characters long. "raise" matches neither
		// branch: the accepted signal, already sent for the connection, is all it causes.
		if (line.startsWith(QLatin1String("dial ")))
			emit dialRequested(line.mid(5));
		else if (line == QLatin1String("diagnostics"))
			emit diagnosticsRequested();
	}
}
