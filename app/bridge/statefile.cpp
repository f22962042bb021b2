#include "statefile.h"

#include "boundedfile.h"
#include "filereplace.h"
#include "svilo_store_words.h"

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

/* The content in "<path>.tmp", synced: 0 or the error (the file is then
 * gone). */
int writeTemp(const QByteArray &tmp, const QByteArray &content)
{
	const int fd = ::open(tmp.constData(),
			      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return errno;
	const int err = filereplace::fill(fd, content);
	if (err)
		(void)unlink(tmp.constData());
	return err;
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
		if (err != ENOENT && boundedfile::keepAside(path_, aside) != 0) {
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
	if (boundedfile::keepAside(path_, aside) != 0)
		return false;
	readErr_ = 0;
	if (dirty_)
		save(QByteArray(pending_));
	else
		emit told(event("store.saved"));
	return true;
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
	filereplace::syncFolder(path_);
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
