// The files of the update server, read: the release feed, the checksum
// and signature files beside each package, and the release notes. Pure
// functions, tested alone; the Updater fetches, these read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <optional>

namespace release {

/* The build code of a version text: major * 10000 + minor * 100 + patch
 * when the trimmed text begins with three runs of digits joined by dots
 * (anything may follow: "1.2.3-beta" is 10203); 0 otherwise, and for a
 * number too large for an int. */
int codeOf(const QString &version);

/* The release that a feed names. */
struct Feed {
	QString version;
	QUrl package;
	int code = 0;
	bool mandatory = false;
};

/* The feed's first line (to the first line feed, trimmed), split at
 * TABs with each field trimmed: version, package address, build code
 * (codeOf(version) when missing or empty, 0 when not a whole number),
 * "mandatory" or "1" for a release that may not be put off. Nothing for
 * a line of fewer than two fields. */
std::optional<Feed> parseFeed(const QByteArray &body);

/* The SHA-256 of a checksum file: the Latin-1 text before its first
 * space, trimmed and lowered, when it is 64 hexadecimal digits; empty
 * otherwise. */
QString parseChecksum(const QByteArray &body);

/* The 64 bytes of a signature file: its trimmed text decoded strictly
 * from standard Base64; empty when any character is outside the
 * alphabet or the result is not 64 bytes. */
QByteArray parseSignature(const QByteArray &body);

/* The checksum and signature addresses of a package: its address text
 * followed by ".sha256" or ".sig", after any query. */
QUrl checksumUrl(const QUrl &package);
QUrl signatureUrl(const QUrl &package);

/* The notes file beside the feed: the feed's decoded path up to its last
 * "/", then "/notes.json"; scheme, host, port and query kept. */
QUrl notesUrl(const QUrl &feed);

/* The releases of a notes file: each element of its "releases" array as
 * a map whose "code" is codeOf its "version" (an element that is no
 * object gives {"code": 0}); empty for a body that is not an object with
 * such an array. */
QVariantList parseNotes(const QByteArray &body);

/* The releases whose "code" c has after < c <= upto, in order. */
QVariantList notesBetween(const QVariantList &notes, int after, int upto);

} // namespace release
