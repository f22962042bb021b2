// The interface's own log: one file, rotated by size with one older
// generation, every line masked before it is written.
#include "logfile.h"

#include "ownfiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

struct Mask {
	QRegularExpression pattern;
	QString replacement;
};

/* Authorization headers, bearer tokens, the values of keys that carry
 * secrets (also as JSON keys, also with a prefix such as access_ or
 * refresh_), and media keys. A quoted value is masked whole, escaped
 * quotes included; a quote that never closes masks the rest of the text. */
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
		/* SRTP keys in SDP: the key and salt of an SDES key parameter
		 * (its lifetime and MKI stay), the data of a key-management
		 * line after its protocol. */
		{QRegularExpression(QStringLiteral("(\\binline:)[A-Za-z0-9+/=]+"),
				    QRegularExpression::CaseInsensitiveOption),
		 QStringLiteral("\\1<redacted>")},
		{QRegularExpression(
			 QStringLiteral("(\\bkey-mgmt:[^\\s\\\\\"]*[ \\t]+)[A-Za-z0-9+/=]+"),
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

LogFile::LogFile()
{
	clock_.start();
}

LogFile::~LogFile()
{
	repeats_.flush([this](const QString &level, const QString &text) {
		append(level, text);
	});
}

void LogFile::open(const QString &path, qint64 limit)
{
	path_ = path;
	limit_ = limit;
	reopen();
}

void LogFile::reopen()
{
	file_.close();
	/* Only the interface's own file is rotated: a link is never
	 * renamed into the older generation, it is replaced below. */
	if (ownfiles::isOwnFile(path_) && QFileInfo(path_).size() > limit_) {
		const QString older = path_ + QStringLiteral(".1");
		QFile::remove(older);
		ownfiles::rename(path_, older);
	}
	bool replaced = false;
	const int fd = ownfiles::openAppend(path_, &replaced);
	const QString failure = fd < 0 ? QString::fromLocal8Bit(strerror(errno)) : QString();
	if (fd >= 0 && file_.open(fd, QIODevice::Append | QIODevice::Text,
				  QFileDevice::AutoCloseHandle)) {
		if (replaced)
			append(QStringLiteral("warn"),
			       QStringLiteral("log: %1 was not a plain file of its own "
					      "(a link?); replaced it with a new file")
				       .arg(path_));
		return;
	}
	if (fd >= 0)
		::close(fd);
	qWarning("svilo: the interface log %s can't be opened (%s); "
		 "nothing is logged",
		 qUtf8Printable(path_),
		 qUtf8Printable(fd < 0 ? failure : file_.errorString()));
}

void LogFile::write(const QString &level, const QString &text)
{
	if (!file_.isOpen())
		return;
	const auto say = [this](const QString &l, const QString &t) { append(l, t); };
	if (!collapse_ || repeats_.admit(level, text, clock_.elapsed(), say))
		append(level, text);
}

void LogFile::append(const QString &level, const QString &text)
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
