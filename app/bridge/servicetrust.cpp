#include "servicetrust.h"

#include <QFileInfo>
#include <QSslCertificate>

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
	if (!path.isEmpty())
		tls.addCaCertificates(QSslCertificate::fromPath(
			path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
	return tls;
}

} // namespace servicetrust
