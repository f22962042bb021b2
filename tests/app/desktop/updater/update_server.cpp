/*
 * Publishes signed packages for an Updater under test. The constructor lays out one temporary
 * folder and starts the service; publish() then writes the package, signs it and writes the feed
 * last, so a failed signing leaves the feed as it was. The service and the file helpers share the
 * folder "releases". config() takes the port and the CA file from the service, so it is for use
 * once ok() is true.
 */
#include "update_server.h"

#include "release_key.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>

UpdateServer::UpdateServer()
{
	// The chain stops at the first step that fails and ok_ stays false.
	ok_ = dir_.isValid() && QDir().mkpath(dir_.filePath("releases/svilo-linux")) &&
	      QDir().mkpath(programDir()) && writeFile(program(), "the running program 0.1.92\n") &&
	      writeFile(dir_.filePath("key.pem"), testReleaseKeyPem) &&
	      service_.start(dir_.path().toStdString());
	service_.releases().set_dir(dir_.filePath("releases").toStdString());
}

bool UpdateServer::publish(const QString &version, const QByteArray &content,
			   const QString &signedVersion, const QString &code, bool mandatory)
{
	const QString name = packageName(version);
	if (!write(name, content) || !sign(name, signedVersion.isEmpty() ? version : signedVersion))
		return false;
	QString feed = version + "\t" + url(name);
	// The fields go by position: a mandatory release without a code keeps an empty third field, as
	// in version, address, "", "mandatory".
	if (!code.isEmpty() || mandatory)
		feed += "\t" + code;
	if (mandatory)
		feed += "\tmandatory";
	return write("RELEASE", feed.toUtf8() + "\n");
}

bool UpdateServer::sign(const QString &name, const QString &version)
{
	/* The signing key is the same in every server and its signatures
	 * are deterministic: a package signed once keeps its files for the
	 * next server that publishes the same bytes. */
	struct Signed {
		QByteArray sum;
		QByteArray signature;
	};
	static QHash<QByteArray, Signed> done;
	// The digest has a fixed 32 bytes, so digest, name and version can't run into each other.
	const QByteArray key = QCryptographicHash::hash(read(name), QCryptographicHash::Sha256) +
			       name.toUtf8() + '\n' + version.toUtf8();
	if (const auto it = done.constFind(key); it != done.constEnd())
		return write(name + ".sha256", it->sum) && write(name + ".sig", it->signature);
	QProcess script;
	script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
	script.start(QStringLiteral(SVILO_SIGN_SCRIPT),
		     {dir_.filePath("key.pem"), version, dir_.filePath("releases/svilo-linux/" + name)});
	// Also false when the script can't start or takes over 20 seconds; nothing is kept then, so a
	// later call tries again.
	if (!script.waitForFinished(20000) || script.exitCode() != 0)
		return false;
	done.insert(key, {read(name + ".sha256"), read(name + ".sig")});
	return true;
}

bool UpdateServer::write(const QString &name, const QByteArray &bytes) const
{
	return writeFile(dir_.filePath("releases/svilo-linux/" + name), bytes);
}

QByteArray UpdateServer::read(const QString &name) const
{
	return contentOf(dir_.filePath("releases/svilo-linux/" + name));
}

QString UpdateServer::url(const QString &name, const QString &host) const
{
	return QStringLiteral("https://%1:%2/updates/svilo-linux/%3").arg(host).arg(service_.port()).arg(name);
}

Updater::Config UpdateServer::config() const
{
	Updater::Config c;
	c.settingsFile = settingsFile();
	c.currentVersion = "0.1.92";
	c.currentCode = 192;
	c.feedUrl = url("RELEASE");
	c.appImagePath = program();
	c.allowedHosts << "127.0.0.1";
	c.caFile = QString::fromStdString(service_.ca_file());
	c.publicKey = testReleasePublicKey();
	return c;
}
