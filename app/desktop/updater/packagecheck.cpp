/*
 * Checks a package's digest first, then its signature and version, and returns at the first
 * failure.
 */
#include "packagecheck.h"

#include "releasefiles.h"
#include "releasesignature.h"

namespace release {

QString checkPackage(const QString &sha256, const PackageClaim &claim)
{
	// Without the test for empty, two missing digests would count as equal.
	if (sha256.isEmpty() || sha256 != claim.sha256)
		return QStringLiteral("verify_failed");
	// The signature covers the digest just compared, and an equal version code is refused like a
	// lower one.
	if (!verifySignature(claim.publicKey, signedMessage(claim.version, sha256), claim.signature) ||
	    codeOf(claim.version) <= claim.currentCode)
		return QStringLiteral("signature_invalid");
	return {};
}

} // namespace release
