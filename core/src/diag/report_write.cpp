// Writing a support report: the ZIP archive through minizip (entries
// stored, names in UTF-8, one time stamp) and the gzip bundle through
// zlib, each into a new private file (safe_create: the reports go to
// folders that other programs can write to).
#include "report.h"

#include "safefile.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Writes report entries in two forms, each into a file that safe_create has just made.
// report_write_zip gives minizip the open stream through its own callbacks and stores the entries
// with zip_entry under one shared time stamp. report_write_gz puts them into a single gzip stream,
// each after a header line. Both stop at the first failing entry but still close the output, and
// leave the incomplete file in place.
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
	// minizip takes the full year, while its month counts from 0 like tm_mon and needs no shift.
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
		// minizip takes an unsigned length, so larger content goes in pieces of 1 GiB: 2.5 GiB
		// takes three writes.
		const unsigned chunk = left > (1u << 30) ? (1u << 30)
							 : (unsigned)left;
		if (zipWriteInFileInZip(zf, p, chunk) != ZIP_OK)
			err = EIO;
		p += chunk;
		left -= chunk;
	}
	// The entry is closed even after a failed write, and the first error is kept.
	if (zipCloseFileInZip(zf) != ZIP_OK && !err)
		err = EIO;
	return err;
}

/* The ZIP file as minizip sees it: the stream made by safe_create, never
 * the path opened again. */
struct zip_target {
	FILE *stream;
	// Tells report_write_zip after a failed zipOpen2 whether minizip already closed the stream, so
	// that it is closed exactly once.
	bool closed;
};

voidpf ZCALLBACK open_made(voidpf opaque, const char *, int)
{
	return ((struct zip_target *)opaque)->stream;
}

int ZCALLBACK close_made(voidpf opaque, voidpf stream)
{
	((struct zip_target *)opaque)->closed = true;
	return fclose((FILE *)stream);
}

} // namespace

int report_write_zip(const char *path,
		     const std::vector<report_entry> &entries)
{
	int fd = -1;
	int err = safe_create(&fd, path);
	if (err)
		return err;
	struct zip_target target = {fdopen(fd, "wb"), false};
	if (!target.stream) {
		// Read before close, which may change errno. Without a stream the descriptor is still ours
		// to close.
		err = errno ? errno : EIO;
		(void)close(fd);
		return err;
	}
	zlib_filefunc_def io;
	// Fills in the stock read, write and seek functions; it must run before the two overrides, or
	// it would replace them.
	fill_fopen_filefunc(&io);
	io.zopen_file = open_made;
	io.zclose_file = close_made;
	io.opaque = &target;
	zipFile zf = zipOpen2(path, APPEND_STATUS_CREATE, nullptr, &io);
	if (!zf) {
		if (!target.closed)
			(void)fclose(target.stream);
		return EIO;
	}

	const zip_fileinfo zi = stamp_now();
	for (const report_entry &e : entries) {
		err = zip_entry(zf, &zi, e);
		if (err)
			break;
	}
	// Writes the central directory and closes the stream through close_made, so it has to run
	// after an error too.
	if (zipClose(zf, nullptr) != ZIP_OK && !err)
		err = EIO;
	return err;
}

int report_write_gz(const char *path,
		    const std::vector<report_entry> &entries)
{
	int fd = -1;
	gzFile gz = safe_create(&fd, path) ? nullptr : gzdopen(fd, "wb9");
	if (!gz) {
		// Still open here only if gzdopen failed; otherwise the gzip handle owns the descriptor
		// and gzclose closes it.
		if (fd >= 0)
			(void)close(fd);
		return EIO;
	}
	int err = 0;
	for (const report_entry &e : entries) {
		char head[REPORT_GZ_HEADER_MAX];
		const int n = snprintf(head, sizeof(head), "===== %s =====\n",
				       e.name.c_str());
		// A header that doesn't fit whole is an error, not cut: the frame takes 13 bytes and the
		// terminator one, which leaves 286 for the name.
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
	// gzclose writes out the remaining compressed data, so it can still fail after every write
	// succeeded.
	if (gzclose(gz) != Z_OK && !err)
		err = EIO;
	return err;
}
