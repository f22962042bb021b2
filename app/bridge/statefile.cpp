#include "statefile.h"

#include "boundedfile.h"
#include "svilo_store_words.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int retryFirstMs = 1000;
constexpr int retryMaxMs = 30000;

QByteArray local(const QString &path)
{
	return QFile::encodeName(path);
}

/* The whole of one of the interface's state files at path, never through
 * a link: 0 or the error (boundedfile::openJudged). */
int readAll(const QString &path, QByteArray &out)
{
	return boundedfile::readAll(path, SVILO_STATE_FILE_MAX, boundedfile::Links::Refuse, out);
}

int writeAll(int fd, const QByteArray &content)
{
	const char *p = content.constData();
	qsizetype left = content.size();
	while (left > 0) {
		const ssize_t n = ::write(fd, p, size_t(left));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return n < 0 ? errno : EIO;
		p += n;
		left -= n;
	}
	return 0;
}

/* The content in "<path>.tmp", synced: 0 or the error (the file is then
 * gone). */
int writeTemp(const QByteArray &tmp, const QByteArray &content)
{
	const int fd = ::open(tmp.constData(),
			      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return errno;
	int err = fchmod(fd, 0600) != 0 ? errno : 0;
	if (!err)
		err = writeAll(fd, content);
	if (!err && fsync(fd) != 0)
		err = errno;
	if (::close(fd) != 0 && !err)
		err = errno;
	if (err)
		(void)unlink(tmp.constData());
	return err;
}

void syncFolder(const QString &path)
{
	const int fd = ::open(local(QFileInfo(path).absolutePath()).constData(),
			      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return;
	(void)fsync(fd);
	::close(fd);
}

/* Moves the file at path aside to "<path>.unreadable-<UTC time>" (a
 * number added when that name is taken), never over another file: 0 with
 * aside set, or with aside empty when there is no file; else the error. */
int keepAside(const QString &path, QString &aside)
{
	const QString stamp = QDateTime::currentDateTimeUtc().toString(
		QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
	const QByteArray from = local(path);
	for (int n = 0; n < 100; n++) {
		aside = path + QStringLiteral(".unreadable-") + stamp +
			(n ? QStringLiteral("-%1").arg(n) : QString());
		const QByteArray to = local(aside);
		if (::link(from.constData(), to.constData()) == 0)
			return ::unlink(from.constData()) == 0 ? 0 : errno;
		const int err = errno;
		struct stat st;
		if (err == ENOENT && lstat(from.constData(), &st) != 0) {
			aside.clear();
			return 0;
		}
		if (err == EEXIST || lstat(to.constData(), &st) == 0)
			continue;
		return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
	}
	return EEXIST;
}

} // namespace

StateFile::StateFile(const QString &path) : path_(path)
{
	retry_.setSingleShot(true);
	connect(&retry_, &QTimer::timeout, this, &StateFile::retry);
}

StateFile::~StateFile()
{
	flush();
}

QString StateFile::name() const
{
	return QFileInfo(path_).fileName();
}

QByteArray StateFile::load(const Fits &fits)
{
	QByteArray content;
	int err = readAll(path_, content);
	if (!err && !fits(content))
		err = EBADMSG;
	if (!err)
		return content;

	const QString bak = path_ + QStringLiteral(".bak");
	QByteArray previous;
	int bakErr = readAll(bak, previous);
	if (!bakErr && !fits(previous))
		bakErr = EBADMSG;
	if (!bakErr) {
		/* The previous copy takes the file's place; a file that was
		 * there goes aside first, and one that can't stays unwritten. */
		QString aside;
		if (err != ENOENT && keepAside(path_, aside) != 0) {
			unreadable(err, {}, true, true);
			return previous;
		}
		if (!aside.isEmpty())
			unreadable(err, aside, true, false);
		if (::link(local(bak).constData(), local(path_).constData()) != 0)
			(void)::rename(local(bak).constData(), local(path_).constData());
		return previous;
	}
	/* No file yet is a fresh start; a link in its place holds nothing
	 * of the user's. */
	if (err == ENOENT)
		err = bakErr;
	if (err != ENOENT && err != ENOTDIR && err != ELOOP)
		unreadable(err, {}, false, true);
	return {};
}

bool StateFile::save(const QByteArray &content)
{
	const int err = readErr_ ? readErr_ : write(content);
	if (err) {
		failed(err, content);
		return false;
	}
	succeeded();
	return true;
}

bool StateFile::release()
{
	if (!readErr_)
		return false;
	QString aside;
	if (keepAside(path_, aside) != 0)
		return false;
	readErr_ = 0;
	if (dirty_)
		save(QByteArray(pending_));
	else
		emit told(event("store.saved"));
	return true;
}

StateFile::Aside StateFile::keepAsideUnlessFit(const QString &path)
{
	int fd = -1;
	qint64 size = 0;
	Aside aside;
	aside.err = boundedfile::openJudged(path, SVILO_STATE_FILE_MAX, boundedfile::Links::Refuse, fd, size);
	if (fd >= 0)
		::close(fd);
	if (!aside.err || aside.err == ENOENT || keepAside(path, aside.kept) != 0)
		aside = {};
	return aside;
}

QString StateFile::asideText(const QString &path, const Aside &aside)
{
	switch (aside.err) {
	case EFBIG:
		return QStringLiteral("%1 is larger than a state file may be: kept as %2, not read")
			.arg(path, aside.kept);
	case ELOOP:
		return QStringLiteral("%1 is a link: kept as %2, not followed").arg(path, aside.kept);
	default:
		return QStringLiteral("%1 is not a file that can be read (%3): kept as %2, not read")
			.arg(path, aside.kept, QString::fromLocal8Bit(strerror(aside.err)));
	}
}

void StateFile::flush()
{
	retry_.stop();
	if (dirty_ && !readErr_ && write(pending_) == 0)
		succeeded();
}

int StateFile::write(const QByteArray &content)
{
	/* Never a file that the next start would refuse to read. */
	if (content.size() > SVILO_STATE_FILE_MAX)
		return EFBIG;
	const QByteArray file = local(path_);
	const QByteArray tmp = file + ".tmp";
	const QByteArray bak = file + ".bak";
	int err = writeTemp(tmp, content);
	if (err)
		return err;
	/* The file becomes the previous copy; a folder in its place stays
	 * where it is, and the write fails. */
	bool movedAway = false;
	struct stat st;
	if (lstat(file.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
		(void)unlink(bak.constData());
		if (::link(file.constData(), bak.constData()) != 0)
			movedAway = ::rename(file.constData(), bak.constData()) == 0;
	}
	if (::rename(tmp.constData(), file.constData()) != 0) {
		err = errno;
		if (movedAway)
			(void)::rename(bak.constData(), file.constData());
		(void)unlink(tmp.constData());
		return err;
	}
	syncFolder(path_);
	return 0;
}

void StateFile::failed(int err, const QByteArray &content)
{
	pending_ = content;
	dirty_ = true;
	if (!readErr_ && writeErr_ != err) {
		writeErr_ = err;
		emit told(errorEvent("store.error", err));
	}
	if (!readErr_ && !retry_.isActive())
		retry_.start(std::min(retryMaxMs, retryFirstMs << std::min(rounds_, 5)));
}

void StateFile::succeeded()
{
	const bool wasFaulty = dirty_ || writeErr_;
	pending_.clear();
	dirty_ = false;
	writeErr_ = 0;
	rounds_ = 0;
	retry_.stop();
	if (wasFaulty)
		emit told(event("store.saved"));
}

void StateFile::unreadable(int err, const QString &aside, bool previous, bool refused)
{
	if (refused)
		readErr_ = err;
	QJsonObject ev = errorEvent("store.unreadable", err);
	ev.insert("previous", previous);
	ev.insert("refused", refused);
	if (!aside.isEmpty())
		ev.insert("kept", aside);
	emit told(ev);
}

QJsonObject StateFile::event(const char *name) const
{
	return {{"ev", QLatin1String(name)}, {"file", this->name()}, {"path", path_}};
}

QJsonObject StateFile::errorEvent(const char *name, int err) const
{
	QJsonObject ev = event(name);
	ev.insert("error", QLatin1String(svilo_store_error_word(err)));
	ev.insert("message", QString::fromLocal8Bit(strerror(err)));
	return ev;
}

void StateFile::retry()
{
	if (!dirty_ || readErr_)
		return;
	const QByteArray content = pending_;
	rounds_++;
	save(content);
}
