// Writing a support report: the ZIP archive through minizip (entries
// stored, names in UTF-8, one time stamp) and the gzip bundle through
// zlib.
#include "report.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum {
	ZIP_VERSION = 20,
	ZIP_FLAG_UTF8 = 0x0800,
};

zip_fileinfo stamp_now(void)
{
	const time_t now = time(nullptr);
	struct tm tm = {};
	(void)localtime_r(&now, &tm);
	zip_fileinfo zi = {};
	zi.tmz_date.tm_sec = (uInt)tm.tm_sec;
	zi.tmz_date.tm_min = (uInt)tm.tm_min;
	zi.tmz_date.tm_hour = (uInt)tm.tm_hour;
	zi.tmz_date.tm_mday = (uInt)tm.tm_mday;
	zi.tmz_date.tm_mon = (uInt)tm.tm_mon;
	zi.tmz_date.tm_year = (uInt)(tm.tm_year + 1900);
	return zi;
}

int zip_entry(zipFile zf, const zip_fileinfo *zi, const report_entry &e)
{
	if (zipOpenNewFileInZip4(zf, e.name.c_str(), zi, nullptr, 0, nullptr,
				 0, nullptr, 0 /* stored */, 0, 0, -MAX_WBITS,
				 DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
				 ZIP_VERSION, ZIP_FLAG_UTF8) != ZIP_OK)
		return EIO;
	int err = 0;
	const char *p = e.content.data();
	size_t left = e.content.size();
	while (!err && left) {
		const unsigned chunk = left > (1u << 30) ? (1u << 30)
							 : (unsigned)left;
		if (zipWriteInFileInZip(zf, p, chunk) != ZIP_OK)
			err = EIO;
		p += chunk;
		left -= chunk;
	}
	if (zipCloseFileInZip(zf) != ZIP_OK && !err)
		err = EIO;
	return err;
}

/* Creates (truncates) path readable by its owner alone, also when it
 * existed with wider rights: a report holds numbers and logs. The open
 * descriptor, or -1 with errno set. */
int create_private(const char *path)
{
	const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
			    0600);
	if (fd >= 0 && fchmod(fd, 0600) != 0) {
		const int e = errno;
		(void)close(fd);
		errno = e;
		return -1;
	}
	return fd;
}

} // namespace

int report_write_zip(const char *path,
		     const std::vector<report_entry> &entries)
{
	errno = 0;
	const int fd = create_private(path);
	if (fd < 0 || close(fd) != 0)
		return errno ? errno : EIO;
	zipFile zf = zipOpen(path, APPEND_STATUS_CREATE);
	if (!zf)
		return errno ? errno : EIO;

	const zip_fileinfo zi = stamp_now();
	int err = 0;
	for (const report_entry &e : entries) {
		err = zip_entry(zf, &zi, e);
		if (err)
			break;
	}
	if (zipClose(zf, nullptr) != ZIP_OK && !err)
		err = EIO;
	return err;
}

int report_write_gz(const char *path,
		    const std::vector<report_entry> &entries)
{
	const int fd = create_private(path);
	gzFile gz = fd < 0 ? nullptr : gzdopen(fd, "wb9");
	if (!gz) {
		if (fd >= 0)
			(void)close(fd);
		return EIO;
	}
	int err = 0;
	for (const report_entry &e : entries) {
		char head[REPORT_GZ_HEADER_MAX];
		const int n = snprintf(head, sizeof(head), "===== %s =====\n",
				       e.name.c_str());
		if (n < 0 || (size_t)n >= sizeof(head) ||
		    gzwrite(gz, head, (unsigned)n) != n) {
			err = EIO;
			break;
		}
		const char *p = e.content.data();
		size_t left = e.content.size();
		while (!err && left) {
			const unsigned chunk = left > (1u << 30)
				? (1u << 30) : (unsigned)left;
			if (gzwrite(gz, p, chunk) != (int)chunk)
				err = EIO;
			p += chunk;
			left -= chunk;
		}
		if (err || gzputc(gz, '\n') != '\n') {
			err = EIO;
			break;
		}
	}
	if (gzclose(gz) != Z_OK && !err)
		err = EIO;
	return err;
}
