#include "update_server.h"

#include "release_key.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>

UpdateServer::UpdateServer()
{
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
	const QString package = dir_.filePath("releases/svilo-linux/" + name);
	if (!writeFile(package, content))
		return false;
	QProcess sign;
	sign.setProcessChannelMode(QProcess::ForwardedErrorChannel);
	sign.start(QStringLiteral(SVILO_SIGN_SCRIPT),
		   {dir_.filePath("key.pem"), signedVersion.isEmpty() ? version : signedVersion, package});
	if (!sign.waitForFinished(20000) || sign.exitCode() != 0)
		return false;
	QString feed = version + "\t" + url(name);
	if (!code.isEmpty() || mandatory)
		feed += "\t" + code;
	if (mandatory)
		feed += "\tmandatory";
	return write("RELEASE", feed.toUtf8() + "\n");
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
