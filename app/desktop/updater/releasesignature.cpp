/*
 * Builds the exact bytes a release signature covers and checks an Ed25519 signature over them with
 * OpenSSL. The signer must produce the same message byte for byte, so a change to signedMessage()
 * invalidates existing signatures.
 */
#include "releasesignature.h"

#include <openssl/evp.h>

namespace release {

namespace {

/* The public half of the project's release-signing key. The private half
 * stays with the release manager (scripts/sign-release.sh). */
constexpr char signingKeyBase64[] = "pFL0a8pCg6ULRlHZXw3eQOtm9VxXmggZp6xS8u12rSA=";
constexpr int keyBytes = 32;
constexpr int signatureBytes = 64;

} // namespace

QByteArray defaultSigningKey()
{
	return QByteArray::fromBase64(signingKeyBase64);
}

QByteArray signedMessage(const QString &version, const QString &sha256)
{
	// Both values go into one arg() call, so a "%2" inside the version is left as text and not
	// replaced by the digest.
	return QStringLiteral("Sulvan Ilo update\n%1\n%2\n").arg(version, sha256.toLower()).toUtf8();
}

bool verifySignature(const QByteArray &publicKey, const QByteArray &message,
		     const QByteArray &signature)
{
	if (publicKey.size() != keyBytes || signature.size() != signatureBytes)
		return false;
	EVP_PKEY *key = EVP_PKEY_new_raw_public_key(
		EVP_PKEY_ED25519, nullptr,
		reinterpret_cast<const unsigned char *>(publicKey.constData()), keyBytes);
	// A null key leaves ctx null, which makes valid false; both free functions accept null.
	EVP_MD_CTX *ctx = key ? EVP_MD_CTX_new() : nullptr;
	const bool valid =
		ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
		EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()),
				 size_t(signature.size()),
				 reinterpret_cast<const unsigned char *>(message.constData()),
				 size_t(message.size())) == 1;
	EVP_MD_CTX_free(ctx);
	EVP_PKEY_free(key);
	return valid;
}

} // namespace release
