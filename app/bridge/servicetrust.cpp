/*
 * Picks a CA file, judges it, and builds the TLS configuration that adds its certificates to Qt's
 * defaults. check() and configuration() both read through load(), so one size limit and one link
 * rule hold for both. Nothing is kept between calls: each reads the file again.
 */
#include "servicetrust.h"

#include "boundedfile.h"
#include "svilo_ca_file.h"

#include <QDebug>
#include <QFileInfo>
#include <QSslCertificate>

#include <cerrno>
#include <cstring>

namespace servicetrust {

namespace {

enum class Read { All, First };

/* The certificates of the CA file at path, every one or the first alone
 * (enough to judge the file): 0, or why it can't be used (certs empty). */
int load(const QString &path, Read read, QList<QSslCertificate> &certs)
{
	QByteArray pem;
	const int err = boundedfile::readAll(path, SVILO_CA_FILE_MAX, boundedfile::Links::Follow, pem);
	if (err)
		return err;
	static const QByteArray end("-----END CERTIFICATE-----");
	const qsizetype firstEnd = pem.indexOf(end);
	// A bundle of many certificates costs one parse here; without an end marker the text is parsed
	// whole.
	if (read == Read::First && firstEnd >= 0)
		pem.truncate(firstEnd + end.size());
	certs = QSslCertificate::fromData(pem, QSsl::Pem);
	return certs.isEmpty() ? EBADMSG : 0;
}

} // namespace

QString caFile()
{
	// Set but empty counts as set: the empty path then means no CA file to check() and
	// configuration().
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

int check(const QString &path)
{
	QList<QSslCertificate> certs;
	return path.isEmpty() ? 0 : load(path, Read::First, certs);
}

QSslConfiguration configuration(const QString &path)
{
	// A copy, so the certificates added below leave the process-wide default as it was.
	QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
	if (path.isEmpty())
		return tls;
	QList<QSslCertificate> certs;
	const int err = load(path, Read::All, certs);
	if (err)
		qWarning().noquote() << "sv-ilo: the CA file" << path << "is not used:"
				     << (err == EFBIG ? QStringLiteral("larger than %1 bytes").arg(SVILO_CA_FILE_MAX)
						      : QString::fromLocal8Bit(strerror(err)));
	else
		tls.addCaCertificates(certs);
	return tls;
}

} // namespace servicetrust
