#include "servicetrust.h"

#include "boundedfile.h"
#include "svilo_ca_file.h"

#include <QDebug>
#include <QFileInfo>
#include <QSslCertificate>

#include <cerrno>
#include <cstring>

namespace servicetrust {

QString caFile()
{
	if (qEnvironmentVariableIsSet("SVILO_CA_FILE"))
		return qEnvironmentVariable("SVILO_CA_FILE");
	static const char *const candidates[] = {
		"/etc/ssl/cert.pem", "/etc/ssl/certs/ca-certificates.crt",
		"/etc/pki/tls/certs/ca-bundle.crt"};
	for (const char *path : candidates)
		if (QFileInfo::exists(QString::fromLatin1(path)))
			return QString::fromLatin1(path);
	return QString::fromLatin1(candidates[0]);
}

QSslConfiguration configuration(const QString &path)
{
	QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
	if (path.isEmpty())
		return tls;
	QByteArray pem;
	const int err = boundedfile::readAll(path, SVILO_CA_FILE_MAX, boundedfile::Links::Follow, pem);
	if (err)
		qWarning().noquote() << "sv-ilo: the CA file" << path << "is not read:"
				     << (err == EFBIG ? QStringLiteral("larger than %1 bytes").arg(SVILO_CA_FILE_MAX)
						      : QString::fromLocal8Bit(strerror(err)));
	else
		tls.addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
	return tls;
}

} // namespace servicetrust
