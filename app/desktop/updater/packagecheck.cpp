#include "packagecheck.h"

#include "releasefiles.h"
#include "releasesignature.h"

#include <QCryptographicHash>
#include <QFile>

namespace release {

QString fileSha256(const QString &path)
{
	QFile file(path);
	QCryptographicHash hash(QCryptographicHash::Sha256);
	if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
		return {};
	return QString::fromLatin1(hash.result().toHex());
}

QString checkPackage(const QString &path, const PackageClaim &claim)
{
	const QString digest = fileSha256(path);
	if (digest.isEmpty() || digest != claim.sha256)
		return QStringLiteral("verify_failed");
	if (!verifySignature(claim.publicKey, signedMessage(claim.version, digest), claim.signature) ||
	    codeOf(claim.version) <= claim.currentCode)
		return QStringLiteral("signature_invalid");
	return {};
}

} // namespace release
