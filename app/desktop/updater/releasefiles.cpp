/*
 * Turns the raw bytes of the update server's files into values, and derives the addresses of the
 * files that lie beside the feed and the package. Bad input gives an empty value, a zero or no
 * value, so callers test the result instead of catching errors. Versions are compared as integers
 * from codeOf(), which both the feed and the notes go through.
 */
#include "releasefiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <limits>

namespace release {

int codeOf(const QString &version)
{
	static const QRegularExpression numbers(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)"));
	const QRegularExpressionMatch m = numbers.match(version.trimmed());
	if (!m.hasMatch())
		return 0;
	qint64 code = 0;
	// weight is the number of the capture group. "1.2.3" goes 1, 102, 10203. Minor and patch need
	// to stay below 100 to keep codes distinct: 1.2.100 gives 10300, the same as 1.3.0. A run of
	// digits too long for an int counts as 0.
	for (const int weight : {1, 2, 3}) {
		bool ok = false;
		const int n = m.captured(weight).toInt(&ok);
		code = code * 100 + (ok ? n : 0);
	}
	/* code now holds major*10000 + minor*100 + patch. */
	return code > std::numeric_limits<int>::max() ? 0 : int(code);
}

std::optional<Feed> parseFeed(const QByteArray &body)
{
	const qsizetype end = body.indexOf('\n');
	const QString first = QString::fromUtf8(end < 0 ? body : body.left(end)).trimmed();
	const QStringList fields = first.split(QLatin1Char('\t'));
	if (fields.size() < 2)
		return std::nullopt;
	Feed feed;
	feed.version = fields.at(0).trimmed();
	feed.package = QUrl(fields.at(1).trimmed(), QUrl::TolerantMode);
	// value() gives an empty string past the end, so the last two fields may be missing; at()
	// above relies on the size check.
	const QString code = fields.value(2).trimmed();
	feed.code = code.isEmpty() ? codeOf(feed.version) : code.toInt();
	const QString mandatory = fields.value(3).trimmed();
	feed.mandatory = mandatory == QLatin1String("mandatory") || mandatory == QLatin1String("1");
	return feed;
}

QString parseChecksum(const QByteArray &body)
{
	static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
	const QString text = QString::fromLatin1(body);
	// Without a space indexOf gives -1, and left(-1) keeps the whole text, so a bare digest is
	// accepted as well as one followed by a file name.
	const QString first = text.left(text.indexOf(QLatin1Char(' '))).trimmed().toLower();
	return digest.match(first).hasMatch() ? first : QString();
}

QByteArray parseSignature(const QByteArray &body)
{
	const auto decoded = QByteArray::fromBase64Encoding(
		body.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
	// The size test matters apart from the decoding: well-formed Base64 of any other length is
	// refused too.
	return decoded && decoded.decoded.size() == 64 ? decoded.decoded : QByteArray();
}

QUrl checksumUrl(const QUrl &package)
{
	return QUrl(package.toString(QUrl::FullyEncoded) + QStringLiteral(".sha256"));
}

QUrl signatureUrl(const QUrl &package)
{
	return QUrl(package.toString(QUrl::FullyEncoded) + QStringLiteral(".sig"));
}

QUrl notesUrl(const QUrl &feed)
{
	QUrl notes = feed;
	// For a feed at /a/b/feed.txt this gives /a/b/notes.json. The path is handled decoded both
	// ways, so a percent sign in it isn't taken for an escape.
	const QString path = feed.path(QUrl::FullyDecoded);
	notes.setPath(path.left(path.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/notes.json"),
		      QUrl::DecodedMode);
	return notes;
}

QVariantList parseNotes(const QByteArray &body)
{
	// Malformed JSON yields a null document, whose object and array are empty, so the loop simply
	// doesn't run.
	const QJsonArray releases =
		QJsonDocument::fromJson(body).object().value(QStringLiteral("releases")).toArray();
	QVariantList notes;
	for (const QJsonValue &entry : releases) {
		QVariantMap map = entry.toObject().toVariantMap();
		// This replaces any "code" the file itself gives, so notesBetween() compares numbers made
		// by the same rule as the feed's fallback.
		map.insert(QStringLiteral("code"),
			   codeOf(map.value(QStringLiteral("version")).toString()));
		notes.append(map);
	}
	return notes;
}

QVariantList notesBetween(const QVariantList &notes, int after, int upto)
{
	QVariantList between;
	for (const QVariant &entry : notes) {
		const int code = entry.toMap().value(QStringLiteral("code")).toInt();
		// With after 10203 and upto 10205, releases 10204 and 10205 are taken and 10203 is not.
		if (after < code && code <= upto)
			between.append(entry);
	}
	return between;
}

} // namespace release
