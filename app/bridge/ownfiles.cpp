// The interface's files in folders that other programs can write to.
#include "ownfiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* A FIFO or a device never makes the open wait; a regular file ignores
 * the flag. */
constexpr int noFollow = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool ownStat(const struct stat &st)
{
	return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

} // namespace

namespace ownfiles {

bool isOwnFile(const QString &path)
{
	struct stat st;
	return lstat(QFile::encodeName(path).constData(), &st) == 0 &&
	       ownStat(st);
}

int openAppend(const QString &path, bool *replaced)
{
	*replaced = false;
	const QByteArray name = QFile::encodeName(path);
	const int flags = O_WRONLY | O_APPEND;
	int fd = ::open(name.constData(), flags | noFollow);
	bool occupied = fd >= 0;
	if (fd >= 0) {
		struct stat st;
		if (fstat(fd, &st) == 0 && ownStat(st)) {
			(void)fchmod(fd, 0600);
			return fd;
		}
		::close(fd);
	}
	/* ELOOP: a link; ENXIO: a FIFO without a reader, a socket. */
	else if (errno == ELOOP || errno == ENXIO) {
		occupied = true;
	}
	else if (errno != ENOENT) {
		return -1;
	}
	if (occupied) {
		struct stat st;
		if (lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
			errno = EISDIR;
			return -1;
		}
		if (unlink(name.constData()) != 0 && errno != ENOENT)
			return -1;
		*replaced = true;
	}
	/* O_EXCL never follows a link: a name taken again meanwhile fails. */
	fd = ::open(name.constData(), flags | O_CREAT | O_EXCL | noFollow, 0600);
	if (fd >= 0)
		(void)fchmod(fd, 0600);
	return fd;
}

bool rename(const QString &from, const QString &to)
{
	return ::rename(QFile::encodeName(from).constData(),
			QFile::encodeName(to).constData()) == 0;
}

} // namespace ownfiles
