// One running program per user and configuration folder: a second start
// hands its request to the running one over a local socket, in one line,
// and exits. Interface thread only.
//
// Lines: "raise", "diagnostics", or "dial " and a number or address.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

/* "sv-ilo-<user>-<first 12 hex digits of the SHA-1 of configDir>", with
 * the user from USER, else USERNAME, else empty. configDir defaults to the
 * application's configuration folder. */
QString instanceServerName(const QString &configDir = QString());

/* The line a second start sends: "diagnostics" wins over a number. */
QByteArray handOverLine(bool diagnostics, const QString &uri);

/* Serialises the start-up of instances of one name, so that two racing
 * first starts never remove each other's socket: the one that comes
 * second waits until the first listens, then hands its request over. */
class InstanceLock
{
public:
	explicit InstanceLock(const QString &name);
	/* Waits up to waitMs for the other start; false when it never ended. */
	bool acquire(int waitMs = 5000);
	void release() { lock_.unlock(); }

private:
	QLockFile lock_;
};

/* Offers the line to a running instance: true when one accepted it
 * (connected within 300 ms; the write is waited for up to 300 ms). */
bool handToRunningInstance(const QString &name, const QByteArray &line);

/* A start by the updater: waits, at most 30 s, until the old instance no
 * longer answers. */
void waitForOldInstance(const QString &name);

class InstanceServer : public QObject
{
	Q_OBJECT

public:
	explicit InstanceServer(QObject *parent = nullptr);

	/* Removes a stale socket of the name and listens, readable and
	 * writable by this user only. */
	bool listen(const QString &name);
	QString fullServerName() const { return server_.fullServerName(); }

signals:
	/* Once per accepted connection, before any line is read. */
	void accepted();
	void dialRequested(const QString &uri);
	void diagnosticsRequested();

private:
	void acceptPending();
	void readLines(class QLocalSocket *socket);

	QLocalServer server_;
};
