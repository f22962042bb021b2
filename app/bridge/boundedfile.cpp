// Files read whole by the interface, judged before they are read.
#include "boundedfile.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boundedfile {

int openJudged(const QString &path, qint64 max, Links links, int &fd, qint64 &size)
{
	// O_NOFOLLOW covers only the last part of path; links among its folders are still followed.
	const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
	fd = ::open(QFile::encodeName(path).constData(), flags);
	if (fd < 0)
		return errno;
	struct stat st;
	if (fstat(fd, &st) != 0)
		return errno;
	size = st.st_size;
	// A refused file leaves fd open for the caller to close; a size of exactly max passes.
	return S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : st.st_size > max ? EFBIG : 0;
}

int readOpen(int fd, qint64 size, qint64 max, QByteArray &out)
{
	out.clear();
	// size only guides the reservation; the loop reads to the end of the file or max.
	out.reserve(qMin(size, max));
	char chunk[16384];
	int err = 0;
	for (;;) {
		const ssize_t n = ::read(fd, chunk, sizeof(chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			err = n < 0 ? errno : 0;
			break;
		}
		/* One that grows while it is read stops there too. */
		if (out.size() + n > max) {
			err = EFBIG;
			break;
		}
		out.append(chunk, n);
	}
	if (err)
		out.clear();
	return err;
}

int readAll(const QString &path, qint64 max, Links links, QByteArray &out)
{
	out.clear();
	int fd = -1;
	qint64 size = 0;
	int err = openJudged(path, max, links, fd, size);
	// Tests fd, not err: a file judged unfit is open too and has to reach the close below.
	if (fd < 0)
		return err;
	if (!err)
		err = readOpen(fd, size, max, out);
	::close(fd);
	return err;
}

int keepAside(const QString &path, QString &aside)
{
	const QString stamp = QDateTime::currentDateTimeUtc().toString(
		QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
	const QByteArray from = QFile::encodeName(path);
	for (int n = 0; n < 100; n++) {
		aside = path + QStringLiteral(".unreadable-") + stamp +
			(n ? QStringLiteral("-%1").arg(n) : QString());
		const QByteArray to = QFile::encodeName(aside);
		// link fails with EEXIST on a taken name, where rename would replace the file there.
		if (::link(from.constData(), to.constData()) == 0)
			return ::unlink(from.constData()) == 0 ? 0 : errno;
		const int err = errno;
		struct stat st;
		// ENOENT alone could concern the new name, so lstat confirms that nothing is at path
		// itself.
		if (err == ENOENT && lstat(from.constData(), &st) != 0) {
			aside.clear();
			return 0;
		}
		if (err == EEXIST || lstat(to.constData(), &st) == 0)
			continue;
		// Reached when link fails for another reason, such as a folder or a filesystem without
		// hard links.
		return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
	}
	return EEXIST;
}

} // namespace boundedfile
