// One running program per user and configuration folder: a second start
// hands its request to the running one over a local socket, in one line,
// and exits. Interface thread only.
//
// Lines: "raise", "diagnostics", or "dial " and a number or address.
//
// The socket lives in a folder that only this user can enter: the user's
// runtime folder ($XDG_RUNTIME_DIR) when it is this user's and closed to
// others, else a folder of the system's temporary folder that the program
// makes for the user (mode 0700) and checks. Both sides check the user of
// the process at the other end of a connection (SO_PEERCRED), so that
// nothing is handed to, or taken from, another user's program.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

/* "sv-ilo-<user>-<first 12 hex digits of the SHA-1 of configDir>", with
 * the user from USER, else USERNAME, else empty. configDir defaults to the
 * application's configuration folder. */
QString instanceServerName(const QString &configDir = QString());

/* The folder of the socket. problem is empty when the folder can be
 * trusted; otherwise it says, in one English sentence, why neither the
 * runtime folder nor the program's own folder can be. */
struct InstanceFolder {
	QString path;
	QString problem;

	bool trusted() const { return problem.isEmpty(); }
};

/* Finds (and, for the program's own folder, makes) the socket's folder:
 * $XDG_RUNTIME_DIR when it is a folder of this user's with no access for
 * others, else <temporary folder>/sv-ilo-<uid>, made with mode 0700 and
 * then held to the same rules (a symbolic link never counts). */
InstanceFolder instanceFolder();

/* The socket's full path: the folder, "/", the instance name. */
QString instanceSocketPath(const InstanceFolder &folder,
			   const QString &configDir = QString());

/* Whether the process at the other end of a connected local socket runs
 * as this user; its user id in *peerUid when given. */
bool peerIsThisUser(qintptr socketDescriptor, uint *peerUid = nullptr);

/* The line a second start sends: "diagnostics" wins over a number. */
QByteArray handOverLine(bool diagnostics, const QString &uri);

/* Serialises the start-up of instances of one socket, so that two racing
 * first starts never remove each other's socket: the one that comes
 * second waits until the first listens, then hands its request over. The
 * lock file sits beside the socket. */
class InstanceLock
{
public:
	explicit InstanceLock(const QString &socketPath);
	/* Waits up to waitMs for the other start; false when it never ended. */
	bool acquire(int waitMs = 5000);
	void release() { lock_.unlock(); }

private:
	QLockFile lock_;
};

enum class HandOver {
	Nobody,    /* nothing answered within 300 ms */
	Accepted,  /* a program of this user took the line */
	Untrusted, /* another user's program answered: it was told nothing */
};

/* Offers the line to a running instance (connected within 300 ms; the
 * write is waited for up to 300 ms); the peer's user in *peerUid when it
 * answered. */
HandOver handToRunningInstance(const QString &socketPath, const QByteArray &line,
			       uint *peerUid = nullptr);

/* A start by the updater: waits, at most 30 s, until the old instance no
 * longer answers (a program of another user does not count). */
void waitForOldInstance(const QString &socketPath);

class InstanceServer : public QObject
{
	Q_OBJECT

public:
	explicit InstanceServer(QObject *parent = nullptr);

	/* Removes a stale socket at the path and listens, readable and
	 * writable by this user only. */
	bool listen(const QString &socketPath);
	QString fullServerName() const { return server_.fullServerName(); }

signals:
	/* Once per accepted connection of this user, before any line is
	 * read. Connections from other users are closed unread. */
	void accepted();
	void dialRequested(const QString &uri);
	void diagnosticsRequested();

private:
	void acceptPending();
	void readLines(class QLocalSocket *socket);

	QLocalServer server_;
};
