// The verification of a downloaded package before it touches the
// installed program: the SHA-256 of the file as it lies on disk against
// the checksum file, then the Ed25519 signature of version and digest,
// and the signed version newer than the running one. Blocking (it reads
// the whole file): the Updater runs it on a worker thread.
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

/* The SHA-256 of a file in lowercase hex; empty when it can't be read. */
QString fileSha256(const QString &path);

/* "" when the package at path is the claimed one; else "verify_failed"
 * (its digest differs, or it can't be read) or "signature_invalid" (the
 * signature does not verify, or the version is not newer). */
QString checkPackage(const QString &path, const PackageClaim &claim);

} // namespace release
