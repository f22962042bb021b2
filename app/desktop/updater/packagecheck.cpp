#include "packagecheck.h"

#include "releasefiles.h"
#include "releasesignature.h"

#include <QFile>

#include <openssl/evp.h>

namespace release {

namespace {

constexpr qint64 readChunk = 1 << 20;

} // namespace

QString fileSha256(const QString &path)
{
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly))
		return {};
	EVP_MD_CTX *ctx = EVP_MD_CTX_new();
	bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
	QByteArray chunk(readChunk, Qt::Uninitialized);
	qint64 n = 0;
	while (ok && (n = file.read(chunk.data(), chunk.size())) > 0)
		ok = EVP_DigestUpdate(ctx, chunk.constData(), size_t(n)) == 1;
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int length = 0;
	ok = ok && n == 0 && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
	EVP_MD_CTX_free(ctx);
	return ok ? QString::fromLatin1(
			    QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex())
		  : QString();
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
