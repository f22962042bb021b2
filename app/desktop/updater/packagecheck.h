// The verification of a received package before it touches the installed
// program: the SHA-256 of the bytes received against the checksum file,
// then the Ed25519 signature of version and digest, and the signed
// version newer than the running one.
#pragma once

#include <QByteArray>
#include <QString>

namespace release {

struct PackageClaim {
	QString version;        /* as the feed gave it */
	QString sha256;         /* from the checksum file, lowercase hex */
	QByteArray signature;   /* 64 bytes from the signature file */
	QByteArray publicKey;   /* 32 bytes */
	int currentCode = 0;    /* of the running program */
};

/* "" when the package whose bytes have the digest sha256 (lowercase hex)
 * is the claimed one; else "verify_failed" (the digests differ) or
 * "signature_invalid" (the signature does not verify, or the version is
 * not newer). */
QString checkPackage(const QString &sha256, const PackageClaim &claim);

} // namespace release
