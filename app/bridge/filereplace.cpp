// A file's content replaced whole by a synced temporary file renamed over
// it.
#include "filereplace.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace filereplace {

namespace {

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

/* The content in a new file beside path, synced: 0 with its name and
 * status, or the error (the file is then gone). */
int writeTemp(const QByteArray &path, const QByteArray &content, QByteArray &tmp, struct stat &st)
{
	tmp = path + ".XXXXXX";
	const int fd = mkostemp(tmp.data(), O_CLOEXEC);
	if (fd < 0)
		return errno;
	const int err = fill(fd, content, &st);
	if (err)
		(void)unlink(tmp.constData());
	return err;
}

} // namespace

int replace(const QString &path, const QByteArray &content, struct stat &written)
{
	const QByteArray file = QFile::encodeName(path);
	QByteArray tmp;
	int err = writeTemp(file, content, tmp, written);
	if (err)
		return err;
	if (::rename(tmp.constData(), file.constData()) != 0) {
		err = errno;
		(void)unlink(tmp.constData());
		return err;
	}
	syncFolder(path);
	return 0;
}

int fill(int fd, const QByteArray &content, struct stat *st)
{
	int err = fchmod(fd, 0600) != 0 ? errno : 0;
	if (!err)
		err = writeAll(fd, content);
	if (!err && fsync(fd) != 0)
		err = errno;
	if (!err && st && fstat(fd, st) != 0)
		err = errno;
	if (::close(fd) != 0 && !err)
		err = errno;
	return err;
}

void syncFolder(const QString &path)
{
	const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
			      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return;
	(void)fsync(fd);
	::close(fd);
}

} // namespace filereplace
