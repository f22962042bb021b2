// Support reports: log files and an info object packed into a ZIP archive
// and/or a gzip text bundle, every entry with its credentials masked.
// Core thread. No libre header here: the writer includes zlib, whose
// crc32 clashes with libre's.
#pragma once

#include <string>
#include <vector>

enum {
	REPORT_FILE_MAX = 33554432, /* bytes of one file that are kept */
	REPORT_GZ_HEADER_MAX = 300,
};

struct odict;

/* One entry of a report: its name and its masked text. */
struct report_entry {
	std::string name;
	std::string content;
};

/* The entry of a file (its name after the last "/", its first 32 MiB up
 * to the first NUL, masked); ENOENT or the system's error when it can't
 * be read, which includes a link or anything but a regular file of the
 * program's own (file_read_head). */
int report_file_entry(const char *path, struct report_entry *e);
/* The "info.json" entry: the object as compact, masked JSON. */
int report_info_entry(const struct odict *info, struct report_entry *e);

/* Writes the entries, uncompressed, as a ZIP archive in a new file at path
 * (what was there, a link included, is removed first: safe_create); the
 * system's error number (EIO when none) on failure. */
int report_write_zip(const char *path,
		     const std::vector<report_entry> &entries);
/* Writes the entries as one gzip stream (level 9) in a new file at path,
 * made as for the ZIP archive: for each a
 * header line "===== name =====", its content and a line feed. EIO on
 * any failure. */
int report_write_gz(const char *path,
		    const std::vector<report_entry> &entries);
