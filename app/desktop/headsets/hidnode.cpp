/*
 * Turns POSIX calls on a headset's node into descriptors, read outcomes and errno values. The
 * caller owns the descriptor that open returns and passes it to read and write, which keep no
 * state.
 */
#include "hidnode.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hidnode {

namespace {

int connectSocket(const QByteArray &path)
{
	sockaddr_un addr{};
	// An equal size is refused too, to keep room for the terminating zero that the cleared addr
	// supplies.
	if (size_t(path.size()) >= sizeof addr.sun_path) {
		errno = ENAMETOOLONG;
		return -1;
	}
	const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return -1;
	addr.sun_family = AF_UNIX;
	std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
	if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0)
		return fd;
	// close may overwrite errno, which open's caller reads.
	const int error = errno;
	::close(fd);
	errno = error;
	return -1;
}

} // namespace

int open(const QString &path)
{
	const QByteArray name = QFile::encodeName(path);
	struct stat st{};
	if (::stat(name.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
		return connectSocket(name);
	return ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

Read read(int fd, unsigned char *buf, size_t size, size_t *length)
{
	const ssize_t n = ::read(fd, buf, size);
	if (n > 0) {
		*length = size_t(n);
		return Read::report;
	}
	if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
		return Read::again;
	// End of file leaves errno untouched, so 0 sets it apart from an error.
	if (n == 0)
		errno = 0;
	return Read::gone;
}

int write(int fd, const QByteArray &report)
{
	const ssize_t n = ::write(fd, report.constData(), size_t(report.size()));
	// A short write counts as a failure, since a second write would start a new report.
	if (n == report.size())
		return 0;
	return n < 0 ? errno : EIO;
}

QString errorText(int error)
{
	return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace hidnode
