// The core log and the SIP trace: two rotating text files for support.
// Every record passes through the redaction printer first, so that no
// password, token or authorization header reaches a file. Records come
// from any thread; one mutex serialises writing, rotation, opening and
// closing. The files live in a folder that other programs of the user can
// write to: they are opened without following links (safe_open_append),
// and a flood of one core log line is collapsed into a count.
#include "logfile.h"

#include "cmd.h"
#include "events.h"
#include "log.h"
#include "logrepeat.h"
#include "redact.h"
#include "safefile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const uint64_t LIMIT_DEFAULT = 8388608;  /* bytes */
const uint32_t KEEP_DEFAULT = 3;
const uint32_t KEEP_MAX = 100;           /* each rotation renames them all */
const size_t TRACE_HEADER_MAX = 159;

struct logrec {
	char *path;        /* none when closed */
	FILE *stream;      /* none while closed or when reopening failed */
	uint64_t size;
	uint64_t limit;
	uint32_t keep;
};

std::mutex file_lock;
struct logrec corelog;
struct logrec tracelog;
/* The core's first lines, logged before its log file is named (the
 * settings read at start), written once the file opens; bounded. Under
 * file_lock. */
const size_t EARLY_MAX = 64;
std::vector<std::pair<std::string, std::string>> early_lines;
bool corelog_named;
/* The setting "logs.sip_trace" asks for the trace, and the trace open is
 * the one it asked for (not one of "sip.trace"). Under file_lock. */
bool trace_wanted;
bool trace_by_setting;
/* Repeats of core log lines. Under file_lock. */
LogRepeats repeats;
/* Files found replaced by something else, told through the log once the
 * lock is released (the log comes back here). Under file_lock; the flag
 * spares every line the lock when there is nothing to tell. */
std::vector<std::string> notes;
std::atomic<bool> notes_pending;
struct svi_cmd_reg cmd_reg;

/* Opens the record's path for appending. A link, or anything but the
 * program's own file, found at the path is replaced by a new file rather
 * than refused: a refusal would let any program switch the support logs
 * off, while the replacement never opens what the link points to. */
int open_stream(struct logrec *rec)
{
	int fd = -1;
	bool replaced = false;
	int err = safe_open_append(&fd, rec->path, &rec->size, &replaced);
	if (replaced) {
		try {
			notes.push_back(std::string(rec->path));
			notes_pending = true;
		}
		catch (const std::bad_alloc &) {
		}
	}
	if (err)
		return err;
	rec->stream = fdopen(fd, "a");
	if (!rec->stream) {
		err = fs_errno();
		(void)close(fd);
	}
	return err;
}

void close_rec(struct logrec *rec)
{
	if (rec->stream)
		(void)fclose(rec->stream);
	rec->stream = nullptr;
	rec->path = (char *)mem_deref(rec->path);
}

int open_rec(struct logrec *rec, const char *path, uint64_t limit,
	     uint32_t keep)
{
	close_rec(rec);
	int err = str_dup(&rec->path, path);
	if (err)
		return err;
	rec->limit = limit ? limit : LIMIT_DEFAULT;
	rec->keep = keep ? keep : KEEP_DEFAULT;
	err = open_stream(rec);
	if (err)
		rec->path = (char *)mem_deref(rec->path);
	return err;
}

/* "<path>.<i>", the path itself for 0. */
int rotated_name(char **out, const char *path, uint32_t i)
{
	return i ? re_sdprintf(out, "%s.%u", path, i) : str_dup(out, path);
}

/* Shifts path.(keep-1) to path.keep ... path to path.1 and starts an
 * empty file. */
void rotate(struct logrec *rec)
{
	(void)fclose(rec->stream);
	rec->stream = nullptr;

	for (uint32_t i = rec->keep; i >= 1; i--) {
		char *to = nullptr, *from = nullptr;
		if (!rotated_name(&to, rec->path, i) &&
		    !rotated_name(&from, rec->path, i - 1)) {
			(void)unlink(to);
			(void)rename(from, to);
		}
		mem_deref(to);
		mem_deref(from);
	}

	if (!open_stream(rec))
		rec->size = 0;
}

/* Under the lock. A file whose reopening failed is tried again. */
void write_rec(struct logrec *rec, const char *head, const struct pl *text,
	       bool text_on_own_line)
{
	if (!rec->path || (!rec->stream && open_stream(rec)))
		return;

	char stamp[32];
	const time_t now = time(nullptr);
	struct tm tm;
	if (!localtime_r(&now, &tm) ||
	    !strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%S", &tm))
		stamp[0] = '\0';

	char *line = nullptr;
	if (re_sdprintf(&line, "%s %s %s%H\n", stamp, head,
			text_on_own_line ? "\n" : "", redact_pl, text) < 0)
		line = (char *)mem_deref(line);

	if (line) {
		rec->size += fwrite(line, 1, strlen(line), rec->stream);
		(void)fflush(rec->stream);
		mem_deref(line);
	}
	if (rec->size > rec->limit)
		rotate(rec);
}

/* Outside the lock. */
void tell_notes(void)
{
	if (!notes_pending)
		return;
	std::vector<std::string> told;
	{
		std::lock_guard<std::mutex> lk(file_lock);
		told.swap(notes);
		notes_pending = false;
	}
	for (const std::string &path : told)
		_warning("svilo: %s was not a plain file of its own (a link?); "
			 "replaced it with a new file\n", path.c_str());
}

/* Under the lock: one line of the core log, kept for later while the file
 * has no name yet. */
void core_line(const char *level, const struct pl *text)
{
	if (!corelog_named && early_lines.size() < EARLY_MAX)
		early_lines.emplace_back(level, std::string(text->p, text->l));
	write_rec(&corelog, level, text, false);
}

void say_repeats(const std::string &level, const std::string &text, void *)
{
	struct pl line;
	pl_set_str(&line, text.c_str());
	core_line(level.c_str(), &line);
}

/* Under the lock: the counts of left-out lines go to the file that had
 * their first lines. */
void close_corelog(void)
{
	repeats.flush(say_repeats, nullptr);
	close_rec(&corelog);
}

/* Opens "sip-trace.log" beside the core log when the setting wants the
 * trace and the core log has its place; closes the trace the setting
 * opened when it no longer does. Under file_lock. */
int follow_trace(void)
{
	if (!trace_wanted) {
		if (trace_by_setting)
			close_rec(&tracelog);
		trace_by_setting = false;
		return 0;
	}
	if (!corelog.path)
		return 0;
	std::string path = corelog.path;
	path.erase(path.rfind('/') + 1);  /* npos + 1: no folder */
	path += "sip-trace.log";
	if (tracelog.path && path == tracelog.path)
		return 0;
	const int err = open_rec(&tracelog, path.c_str(), LIMIT_DEFAULT,
				 KEEP_DEFAULT);
	trace_by_setting = !err;
	return err;
}

/* A whole number from 0 to max, or absent (0). */
bool opt_u32(const struct odict *args, const char *key, uint32_t max,
	     uint32_t *out)
{
	*out = 0;
	if (!odict_lookup(args, key))
		return true;
	return odict_get_u32(args, key, out) && *out <= max;
}

int cmd_log_file(const struct odict *args, struct odict **data,
		 const char **error)
{
	const struct odict_entry *path = odict_lookup(args, "path");
	uint32_t max_kb, keep;
	if ((path && path->type != ODICT_STRING && path->type != ODICT_NULL) ||
	    !opt_u32(args, "max_kb", UINT32_MAX, &max_kb) ||
	    !opt_u32(args, "keep", KEEP_MAX, &keep)) {
		*error = "invalid";
		return EINVAL;
	}

	int err = 0;
	int trace_err = 0;
	{
		std::lock_guard<std::mutex> lk(file_lock);
		close_corelog();
		if (path && path->type == ODICT_STRING)
			err = open_rec(&corelog, path->u.str,
				       (uint64_t)max_kb * 1024, keep);
		if (!err) {
			corelog_named = true;
			for (const auto &[level, text] : early_lines) {
				struct pl line;
				pl_set_str(&line, text.c_str());
				write_rec(&corelog, level.c_str(), &line,
					  false);
			}
			early_lines.clear();
			trace_err = follow_trace();
		}
	}
	tell_notes();
	if (err) {
		*error = "cannot_open";
		return err;
	}
	if (trace_err)
		_warning("log: SIP trace not opened (%m)\n", trace_err);
	events_sip_trace_refresh();
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"log.file", cmd_log_file},
};

} // namespace

int logfile_init(void)
{
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void logfile_close(void)
{
	svi_cmd_unregister(&cmd_reg);
	std::lock_guard<std::mutex> lk(file_lock);
	close_corelog();
	close_rec(&tracelog);
	early_lines.clear();
	corelog_named = false;
	trace_wanted = false;
	trace_by_setting = false;
	notes.clear();
	notes_pending = false;
}

void logfile_log(const char *level, const char *text)
{
	struct pl line;
	pl_set_str(&line, text);
	while (line.l && (line.p[line.l - 1] == '\n' ||
			  line.p[line.l - 1] == '\r'))
		--line.l;

	if (!level)
		level = "info";
	{
		std::lock_guard<std::mutex> lk(file_lock);
		if (repeats.admit(level, std::string_view(line.p, line.l),
				  mono_ms(), say_repeats, nullptr))
			core_line(level, &line);
	}
	tell_notes();
}

int logfile_set_trace(const char *path)
{
	int err = 0;
	{
		std::lock_guard<std::mutex> lk(file_lock);
		trace_by_setting = false;
		if (path)
			err = open_rec(&tracelog, path, LIMIT_DEFAULT,
				       KEEP_DEFAULT);
		else
			close_rec(&tracelog);
	}
	tell_notes();
	return err;
}

void logfile_trace_follow(bool on)
{
	int err;
	{
		std::lock_guard<std::mutex> lk(file_lock);
		trace_wanted = on;
		err = follow_trace();
	}
	tell_notes();
	if (err)
		_warning("log: SIP trace not opened (%m)\n", err);
}

bool logfile_trace_on(void)
{
	std::lock_guard<std::mutex> lk(file_lock);
	return tracelog.path != nullptr;
}

void logfile_trace(bool tx, const char *transport, const char *src,
		   const char *dst, const struct pl *msg)
{
	char head[TRACE_HEADER_MAX + 1];
	(void)snprintf(head, sizeof(head), "%s %s %s -> %s", tx ? "tx" : "rx",
		       transport ? transport : "", src ? src : "",
		       dst ? dst : "");

	{
		std::lock_guard<std::mutex> lk(file_lock);
		write_rec(&tracelog, head, msg, true);
	}
	tell_notes();
}
