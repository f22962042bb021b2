// The entries of a support report: a log file or the info object, as
// masked text.
#include "report.h"

#include "compat.h"

#include "fileread.h"
#include "redact.h"

#include <cerrno>
#include <cstring>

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

} // namespace

int report_file_entry(const char *path, struct report_entry *e)
{
	if (!path || !e)
		return EINVAL;
	/* Only the program's own files: a link or a hard link planted in
	 * the logs folder would send another file to support. The text ends
	 * at its first NUL. */
	std::string text;
	int err = file_read_head(path, REPORT_FILE_MAX, text);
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
