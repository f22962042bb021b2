// Files read whole by the interface, judged before they are read.
#include "boundedfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boundedfile {

int openJudged(const QString &path, qint64 max, Links links, int &fd, qint64 &size)
{
	const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
	fd = ::open(QFile::encodeName(path).constData(), flags);
	if (fd < 0)
		return errno;
	struct stat st;
	if (fstat(fd, &st) != 0)
		return errno;
	size = st.st_size;
	return S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : st.st_size > max ? EFBIG : 0;
}

int readAll(const QString &path, qint64 max, Links links, QByteArray &out)
{
	out.clear();
	int fd = -1;
	qint64 size = 0;
	int err = openJudged(path, max, links, fd, size);
	if (fd < 0)
		return err;
	if (!err)
		out.reserve(size);
	char chunk[16384];
	while (!err) {
		const ssize_t n = ::read(fd, chunk, sizeof(chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			err = n < 0 ? errno : 0;
			break;
		}
		/* One that grows while it is read stops there too. */
		if (out.size() + n > max)
			err = EFBIG;
		else
			out.append(chunk, n);
	}
	::close(fd);
	if (err)
		out.clear();
	return err;
}

} // namespace boundedfile
