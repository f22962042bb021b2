// The update server of the tests: the local service in this process with
// a folder of releases for the channel "svilo-linux", packages signed by
// the project's signing script with the tests' own key, and the running
// program (a single file) in a folder of its own; an Updater configured
// for both.
#pragma once

#include "service.h"
#include "updater.h"

#include <QTemporaryDir>

class UpdateServer
{
public:
	UpdateServer();
	bool ok() const { return ok_; }
	svc::Service &service() { return service_; }

	/* Writes the package of version with that content, signs it (as
	 * signedVersion when given) and writes the feed naming it (with a
	 * code and "mandatory" when given). */
	bool publish(const QString &version, const QByteArray &content,
		     const QString &signedVersion = QString(), const QString &code = QString(),
		     bool mandatory = false);
	/* A file of the channel's folder, replaced or read. */
	bool write(const QString &name, const QByteArray &bytes) const;
	QByteArray read(const QString &name) const;
	QString packageName(const QString &version) const
	{
		return QStringLiteral("SulvanIlo-%1.AppImage").arg(version);
	}
	/* The address of a file of the channel, on this host or another
	 * (localhost: same server, a host the updater is not given). */
	QString url(const QString &name, const QString &host = QStringLiteral("127.0.0.1")) const;

	/* The running program's file and its folder. */
	QString program() const { return dir_.filePath("apps/SulvanIlo.AppImage"); }
	QString programDir() const { return dir_.filePath("apps"); }
	QString settingsFile() const { return dir_.filePath("sv-ilo.conf"); }
	/* The updater of the running program 0.1.92. */
	Updater::Config config() const;

private:
	/* Writes the checksum and signature files of the package, as the
	 * signing script makes them for that version. */
	bool sign(const QString &name, const QString &version);

	QTemporaryDir dir_;
	svc::Service service_;
	bool ok_ = false;
};
