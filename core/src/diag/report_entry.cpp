// The entries of a support report: a log file or the info object, as
// masked text.
#include "report.h"

#include "compat.h"

#include "logfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

/* Masks text into the entry's content. */
int masked(const char *text, struct report_entry *e)
{
	char *out = nullptr;
	const int err = redact_dup(&out, text);
	if (err)
		return err;
	try {
		e->content.assign(out);
	}
	catch (const std::bad_alloc &) {
		mem_deref(out);
		return ENOMEM;
	}
	mem_deref(out);
	return 0;
}

/* The first REPORT_FILE_MAX bytes of a file, as text (up to a NUL). */
int read_head(const char *path, std::string &text)
{
	FILE *f = fopen(path, "rb");
	if (!f)
		return errno ? errno : EIO;
	struct stat st;
	const size_t want = !fstat(fileno(f), &st) && S_ISREG(st.st_mode) &&
			    st.st_size < REPORT_FILE_MAX
		? (size_t)st.st_size : (size_t)REPORT_FILE_MAX;
	try {
		text.resize(want);
	}
	catch (const std::bad_alloc &) {
		fclose(f);
		return ENOMEM;
	}
	const size_t n = fread(text.data(), 1, want, f);
	const bool failed = ferror(f);
	fclose(f);
	if (failed)
		return EIO;
	text.resize(strnlen(text.data(), n));
	return 0;
}

} // namespace

int report_file_entry(const char *path, struct report_entry *e)
{
	if (!path || !e)
		return EINVAL;
	std::string text;
	int err = read_head(path, text);
	if (err)
		return err;
	const char *slash = strrchr(path, '/');
	try {
		e->name = slash ? slash + 1 : path;
	}
	catch (const std::bad_alloc &) {
		return ENOMEM;
	}
	return masked(text.c_str(), e);
}

int report_info_entry(const struct odict *info, struct report_entry *e)
{
	char *json = nullptr;
	if (re_sdprintf(&json, "%H", json_encode_odict, info) < 0 || !json)
		return ENOMEM;
	int err = masked(json, e);
	mem_deref(json);
	if (!err) {
		try {
			e->name = "info.json";
		}
		catch (const std::bad_alloc &) {
			err = ENOMEM;
		}
	}
	return err;
}
