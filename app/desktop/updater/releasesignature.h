// The signature that binds a release's package to its version: Ed25519
// (pure, without pre-hashing) over three lines, made by the release
// manager with scripts/sign-release.sh and checked here with OpenSSL.
#pragma once

#include <QByteArray>
#include <QString>

namespace release {

/* The built-in public key of the project's release-signing key: 32 raw
 * bytes. */
QByteArray defaultSigningKey();

/* The signed message: the label line "Sulvan Ilo update", the version
 * as the feed gave it, the package's SHA-256 in lowercase hexadecimal,
 * each line ended by a line feed, as UTF-8. */
QByteArray signedMessage(const QString &version, const QString &sha256);

/* Whether signature (64 bytes) is publicKey's (32 raw bytes) Ed25519
 * signature of message; false for keys or signatures of other sizes and
 * whenever OpenSSL can't make the key or the context. */
bool verifySignature(const QByteArray &publicKey, const QByteArray &message,
		     const QByteArray &signature);

} // namespace release
