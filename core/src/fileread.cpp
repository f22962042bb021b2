// Reading a whole file into memory.
#include "fileread.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <sys/stat.h>

int file_read_all(const char *path, size_t max, std::string &out)
{
	out.clear();
	if (!path || !*path)
		return ENOENT;
	FILE *f = fopen(path, "rb");
	if (!f)
		return errno ? errno : EIO;
	struct stat st;
	int err = 0;
	if (fstat(fileno(f), &st) || !S_ISREG(st.st_mode))
		err = EISDIR;
	else if ((unsigned long long)st.st_size > max)
		err = EFBIG;
	char buf[16384];
	size_t n;
	try {
		while (!err && (n = fread(buf, 1, sizeof(buf), f)) > 0) {
			if (out.size() + n > max)
				err = EFBIG;
			else
				out.append(buf, n);
		}
	}
	catch (const std::bad_alloc &) {
		err = ENOMEM;
	}
	if (!err && ferror(f))
		err = EIO;
	fclose(f);
	if (err)
		out.clear();
	return err;
}
