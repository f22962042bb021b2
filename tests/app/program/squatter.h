// Another local user for the tests of the single-instance channel: a
// process run as "nobody" (through setpriv; the tests run as root) that
// listens on a local socket at a path of the test's choosing, open to
// everyone, and records every line it receives and every connection
// closed; or that connects to a socket and sends one line.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class Squatter
{
public:
	/* Whether this process may start processes as another user. */
	static bool possible();
	/* The user id of "nobody". */
	static uint uid();

	Squatter() = default;
	~Squatter();
	Squatter(const Squatter &) = delete;
	Squatter &operator=(const Squatter &) = delete;

	/* Listens at path (its folder made first, open to everyone, when
	 * it is missing); true once the socket is there. */
	bool listen(const QString &path);
	/* Connects to path and sends the line; true when it could connect. */
	static bool send(const QString &path, const QByteArray &line);
	/* The lines received so far. */
	QStringList received();
	/* The connections closed by their other end so far. */
	int closedConnections();

private:
	void readOutput();

	QProcess process_;
	QStringList lines_;
	int closed_ = 0;
};
