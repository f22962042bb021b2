// The interface's own log: one file, rotated by size with one older
// generation, every line masked before it is written.
#include "logfile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

struct Mask {
	QRegularExpression pattern;
	QString replacement;
};

/* Authorization headers, bearer tokens, and the values of keys that carry
 * secrets (also as JSON keys, also with a prefix such as access_ or
 * refresh_). A quoted value is masked whole, escaped quotes included; a
 * quote that never closes masks the rest of the text. */
const QList<Mask> &masks()
{
	static const QList<Mask> list = {
		{QRegularExpression(
			 QStringLiteral("^((?:proxy-)?authorization:).*$"),
			 QRegularExpression::CaseInsensitiveOption |
				 QRegularExpression::MultilineOption),
		 QStringLiteral("\\1 <redacted>")},
		{QRegularExpression(QStringLiteral("(\\bbearer\\s+)[^\\s\",]+"),
				    QRegularExpression::CaseInsensitiveOption),
		 QStringLiteral("\\1<redacted>")},
		{QRegularExpression(
			 QStringLiteral(
				 "(\\b(?:\\w*_)?(?:password|ha1|device_secret|"
				 "secret|auth_pass|passwd|token)\"?\\s*[:=]\\s*)"
				 "(?:\"(?:[^\"\\\\]|\\\\.)*(?:\"|\\\\?$)|"
				 "(?!\")[^\\s;,&>}]+)"),
			 QRegularExpression::CaseInsensitiveOption),
		 QStringLiteral("\\1<redacted>")},
	};
	return list;
}

} // namespace

QString LogFile::redact(const QString &text)
{
	QString out = text;
	for (const Mask &m : masks())
		out.replace(m.pattern, m.replacement);
	return out;
}

void LogFile::open(const QString &path, qint64 limit)
{
	file_.setFileName(path);
	limit_ = limit;
	reopen();
}

void LogFile::reopen()
{
	file_.close();
	const QString path = file_.fileName();
	if (QFile::exists(path) && QFileInfo(path).size() > limit_) {
		const QString older = path + QStringLiteral(".1");
		QFile::remove(older);
		QFile::rename(path, older);
	}
	if (file_.open(QIODevice::Append | QIODevice::Text))
		file_.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
	else
		qWarning("svilo: the interface log %s can't be opened (%s); "
			 "nothing is logged",
			 qUtf8Printable(path), qUtf8Printable(file_.errorString()));
}

void LogFile::write(const QString &level, const QString &text)
{
	if (!file_.isOpen())
		return;
	const QString line =
		QStringLiteral("%1 %2 %3\n")
			.arg(QDateTime::currentDateTime().toString(
				     Qt::ISODateWithMs),
			     level, redact(text));
	file_.write(line.toUtf8());
	file_.flush();
	if (file_.size() > limit_)
		reopen();
}
