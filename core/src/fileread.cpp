// Reading whole files into memory.
#include "fileread.h"

#include "safefile.h"

#include <cerrno>
#include <new>
#include <unistd.h>

namespace {

/* Reads fd into out: at most max bytes, or EFBIG past them unless cut. */
int read_fd(int fd, size_t max, bool cut, std::string &out)
{
	char buf[16384];
	int err = 0;
	try {
		while (!err) {
			const ssize_t n = read(fd, buf, sizeof(buf));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) {
				err = n < 0 ? EIO : 0;
				break;
			}
			// out never grows past max, so this can't wrap. With max 10 and 10 bytes held, room is
			// 0: one more byte gives EFBIG unless cut, while end of file succeeds, so a file of
			// exactly max bytes passes.
			const size_t room = max - out.size();
			if ((size_t)n > room && !cut)
				err = EFBIG;
			out.append(buf, (size_t)n > room ? room : (size_t)n);
			if (out.size() == max && cut)
				break;
		}
	}
	catch (const std::bad_alloc &) {
		err = ENOMEM;
	}
	return err;
}

int read_path(const char *path, bool own, size_t max, bool cut,
	      std::string &out)
{
	out.clear();
	if (!path || !*path)
		return ENOENT;
	int fd = -1;
	uint64_t size = 0;
	int err = safe_open_read(&fd, path, own, &size);
	if (err)
		return err;
	// Refused by the size reported at opening, before any reading; read_fd counts again, since the
	// file can grow meanwhile.
	if (size > max && !cut)
		err = EFBIG;
	if (!err)
		err = read_fd(fd, max, cut, out);
	(void)close(fd);
	// A read that fails midway leaves part of the file in out; it must not pass for content.
	if (err)
		out.clear();
	return err;
}

} // namespace

int file_read_all(const char *path, size_t max, std::string &out)
{
	return read_path(path, false, max, false, out);
}

int file_read_head(const char *path, size_t max, std::string &out)
{
	return read_path(path, true, max, true, out);
}
