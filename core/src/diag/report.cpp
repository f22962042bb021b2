// Support reports: "diag.report" reads the listed log files and the info
// object, masks credentials in every entry and writes a ZIP archive, a
// gzip text bundle or both. Uploading is the provisioning client's work.
#include "report.h"

#include "compat.h"

#include "cmd.h"
#include "corefeatures.h"

#include <new>

namespace {

struct svi_cmd_reg cmd_reg;

void add_files(const struct odict *files, std::vector<report_entry> &entries)
{
	if (!files)
		return;
	for (const struct le *le = files->lst.head; le; le = le->next) {
		const char *path = odict_entry_str(odict_entry_of(le));
		struct report_entry e;
		if (!path || report_file_entry(path, &e))
			continue;
		try {
			entries.push_back(std::move(e));
		}
		catch (const std::bad_alloc &) {
			/* An entry that can't be made is left out. */
		}
	}
}

int build(const struct odict *args, std::vector<report_entry> &entries)
{
	add_files(odict_get_arr(args, "files"), entries);
	const struct odict *info = odict_get_obj(args, "info");
	if (!info)
		return 0;
	struct report_entry e;
	const int err = report_info_entry(info, &e);
	if (err)
		return err;
	try {
		entries.push_back(std::move(e));
	}
	catch (const std::bad_alloc &) {
		return ENOMEM;
	}
	return 0;
}

int cmd_report(const struct odict *args, struct odict **data,
	       const char **error)
{
	const char *zip = odict_get_str(args, "zip");
	const char *gz = odict_get_str(args, "gz");
	if (!zip && !gz) {
		*error = "invalid";
		return EINVAL;
	}

	std::vector<report_entry> entries;
	int err = build(args, entries);
	uint64_t bytes = 0;
	for (const report_entry &e : entries)
		bytes += e.content.size();

	if (!err && zip)
		err = report_write_zip(zip, entries);
	if (!err && gz)
		err = report_write_gz(gz, entries);
	if (err) {
		*error = "write_failed";
		return err;
	}

	err = odict_alloc(data, 2);
	if (!err)
		err = odict_add_int(*data, "files", (int64_t)entries.size());
	if (!err)
		err = odict_add_int(*data, "bytes", (int64_t)bytes);
	return err;
}

const struct svi_cmd cmd_table[] = {
	{"diag.report", cmd_report},
};

} // namespace

int report_init(void)
{
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void report_close(void)
{
	svi_cmd_unregister(&cmd_reg);
}
