// Opening files in folders that other programs can write to.
#include "safefile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* O_NONBLOCK: opening a FIFO or a device never waits; a regular file
 * ignores the flag. */
constexpr int OPEN_FLAGS = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

int fail(int fd)
{
	const int err = errno ? errno : EIO;
	if (fd >= 0)
		(void)close(fd);
	return err;
}

/* A regular file of the program's own: no other name leads to it. */
bool own_plain(const struct stat &st)
{
	return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

/* Removes what is at path, unless it is a folder. */
int remove_entry(const char *path)
{
	struct stat st;
	if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode))
		return EISDIR;
	if (unlink(path) != 0 && errno != ENOENT)
		return errno;
	return 0;
}

/* A new file where nothing is: O_EXCL never follows a link. */
int create_at(int *fdp, const char *path, int flags)
{
	const int fd = open(path, flags | O_CREAT | O_EXCL | OPEN_FLAGS, 0600);
	if (fd < 0)
		return fail(-1);
	/* The mode is exact whatever the umask. */
	if (fchmod(fd, 0600) != 0)
		return fail(fd);
	*fdp = fd;
	return 0;
}

} // namespace

int safe_open_read(int *fdp, const char *path, bool own, uint64_t *sizep)
{
	if (!fdp || !path)
		return EINVAL;
	errno = 0;
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC |
				  (own ? O_NOFOLLOW : 0));
	if (fd < 0)
		return fail(-1);
	struct stat st;
	if (fstat(fd, &st) != 0)
		return fail(fd);
	if (!S_ISREG(st.st_mode) || (own && st.st_nlink != 1)) {
		errno = S_ISREG(st.st_mode) ? EMLINK : EINVAL;
		return fail(fd);
	}
	*fdp = fd;
	if (sizep)
		*sizep = (uint64_t)st.st_size;
	return 0;
}

int safe_open_append(int *fdp, const char *path, uint64_t *sizep,
		     bool *replaced)
{
	if (replaced)
		*replaced = false;
	if (!fdp || !path)
		return EINVAL;
	const int flags = O_WRONLY | O_APPEND;
	errno = 0;
	const int fd = open(path, flags | OPEN_FLAGS);
	bool occupied = fd >= 0;
	if (fd >= 0) {
		struct stat st;
		if (fstat(fd, &st) != 0)
			return fail(fd);
		if (own_plain(st)) {
			(void)fchmod(fd, 0600);
			*fdp = fd;
			if (sizep)
				*sizep = (uint64_t)st.st_size;
			return 0;
		}
		(void)close(fd);
	}
	/* ELOOP: a symbolic link; ENXIO: a FIFO without a reader, a socket
	 * or a device; ENOENT: nothing. Any other error is final. */
	else if (errno == ELOOP || errno == ENXIO) {
		occupied = true;
	}
	else if (errno != ENOENT) {
		return fail(-1);
	}

	if (occupied) {
		const int err = remove_entry(path);
		if (err)
			return err;
		if (replaced)
			*replaced = true;
	}
	if (sizep)
		*sizep = 0;
	return create_at(fdp, path, flags);
}

int safe_create(int *fdp, const char *path)
{
	if (!fdp || !path)
		return EINVAL;
	const int err = remove_entry(path);
	return err ? err : create_at(fdp, path, O_WRONLY);
}
