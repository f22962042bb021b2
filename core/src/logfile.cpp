// The core log and the SIP trace: two rotating text files for support.
// Every record passes through the redaction printer first, so that no
// password, token or authorization header reaches a file. Records come
// from any thread; one mutex serialises writing, rotation, opening and
// closing.
#include "logfile.h"

#include "cmd.h"
#include "events.h"
#include "log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const uint64_t LIMIT_DEFAULT = 8388608;  /* bytes */
const uint32_t KEEP_DEFAULT = 3;
const uint32_t KEEP_MAX = 100;           /* each rotation renames them all */
const size_t TRACE_HEADER_MAX = 159;

const char redacted[] = "<redacted>";

/* ---- redaction ---------------------------------------------------------- */

bool is_alnum(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
	       (c >= '0' && c <= '9');
}

bool is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
	       c == '\f';
}

/* The word at t[i..n) equals w, ignoring case. */
bool word_at(const char *t, size_t n, size_t i, const char *w, size_t wlen)
{
	return n - i >= wlen && !strncasecmp(t + i, w, wlen);
}

/* "Authorization:" or "Proxy-Authorization:" starting a line, or starting
 * a word inside one (a log line quoting a header): the length of the
 * header name with its colon, else 0. */
size_t auth_header_at(const char *t, size_t n, size_t i)
{
	static const char *const names[] = {"authorization:",
					    "proxy-authorization:"};
	if (i && t[i - 1] != '\n' && (is_alnum(t[i - 1]) || t[i - 1] == '_' ||
				       t[i - 1] == '-'))
		return 0;
	for (const char *name : names) {
		const size_t len = strlen(name);
		if (word_at(t, n, i, name, len))
			return len;
	}
	return 0;
}

bool bearer_at(const char *t, size_t n, size_t i)
{
	if (i && (is_alnum(t[i - 1]) || t[i - 1] == '_'))
		return false;
	return word_at(t, n, i, "bearer ", 7);
}

struct span {
	size_t start;
	size_t end;
};

bool value_stop(char c, bool amp_in_value)
{
	return is_space(c) || c == ';' || c == ',' || c == '>' || c == '}' ||
	       (c == '&' && !amp_in_value);
}

size_t skip_blanks(const char *t, size_t n, size_t j)
{
	while (j < n && (t[j] == ' ' || t[j] == '\t'))
		++j;
	return j;
}

/* A secret-looking key with its separator at t[i]: the span of its value
 * (quotes excluded). */
bool key_value_at(const char *t, size_t n, size_t i, struct span *val)
{
	static const char *const keys[] = {
		"password", "ha1", "device_secret", "secret", "auth_pass",
		"passwd", "token", "pn-prid", "signature",
	};
	if (i && is_alnum(t[i - 1]))
		return false;

	const char *key = nullptr;
	size_t j = 0;
	for (const char *k : keys) {
		const size_t len = strlen(k);
		if (!word_at(t, n, i, k, len))
			continue;
		j = i + len;
		if (j < n && (is_alnum(t[j]) || t[j] == '_'))
			continue;
		key = k;
		break;
	}
	if (!key)
		return false;

	if (j < n && t[j] == '"')
		++j;
	j = skip_blanks(t, n, j);
	if (j >= n || (t[j] != ':' && t[j] != '='))
		return false;
	j = skip_blanks(t, n, j + 1);

	/* Text that was masked before keeps its marker as it is. */
	if (word_at(t, n, j, redacted, sizeof(redacted) - 1)) {
		*val = {j, j + sizeof(redacted) - 1};
		return true;
	}

	if (j < n && t[j] == '"') {
		size_t k = ++j;
		while (k < n && t[k] != '"')
			k += (t[k] == '\\') ? 2 : 1;
		*val = {j, k < n ? k : n};
		return true;
	}

	const bool amp_in_value = !strcmp(key, "pn-prid");
	size_t k = j;
	while (k < n && !value_stop(t[k], amp_in_value))
		++k;
	*val = {j, k};
	return true;
}

int put(struct re_printf *pf, const char *p, size_t len)
{
	return len ? pf->vph(p, len, pf->arg) : 0;
}

/* One pass over t[0..n): unchanged text is printed in runs, each secret is
 * replaced by the marker. */
int redact_mem(struct re_printf *pf, const char *t, size_t n)
{
	size_t run = 0, i = 0;
	int err = 0;

	while (i < n && !err) {
		struct span val;
		const size_t hdr = auth_header_at(t, n, i);
		if (hdr) {
			err = put(pf, t + run, i + hdr - run);
			err |= re_hprintf(pf, " %s", redacted);
			i += hdr;
			while (i < n && t[i] != '\r' && t[i] != '\n')
				++i;
			run = i;
		}
		else if (bearer_at(t, n, i)) {
			i += 7;
			err = put(pf, t + run, i - run);
			err |= put(pf, redacted, sizeof(redacted) - 1);
			while (i < n && !is_space(t[i]) && t[i] != '"' &&
			       t[i] != ',')
				++i;
			run = i;
		}
		else if (key_value_at(t, n, i, &val)) {
			err = put(pf, t + run, val.start - run);
			err |= put(pf, redacted, sizeof(redacted) - 1);
			i = run = val.end;
		}
		else {
			++i;
		}
	}
	return err ? err : put(pf, t + run, n - run);
}

int redact_pl(struct re_printf *pf, const struct pl *text)
{
	return text ? redact_mem(pf, text->p, text->l) : 0;
}

/* ---- files -------------------------------------------------------------- */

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
struct svi_cmd_reg cmd_reg;

int open_stream(struct logrec *rec)
{
	const int fd = open(rec->path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
			    0600);
	if (fd < 0)
		return fs_errno();
	(void)fchmod(fd, 0600);
	struct stat st;
	rec->size = fstat(fd, &st) == 0 ? (uint64_t)st.st_size : 0;
	rec->stream = fdopen(fd, "a");
	if (!rec->stream) {
		const int err = fs_errno();
		(void)close(fd);
		return err;
	}
	return 0;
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

	std::unique_lock<std::mutex> lk(file_lock);
	if (!path || path->type == ODICT_NULL) {
		close_rec(&corelog);
		corelog_named = true;
		early_lines.clear();
		return 0;
	}
	int err = open_rec(&corelog, path->u.str, (uint64_t)max_kb * 1024, keep);
	if (err) {
		*error = "cannot_open";
		return err;
	}
	corelog_named = true;
	for (const auto &[level, text] : early_lines) {
		struct pl line;
		pl_set_str(&line, text.c_str());
		write_rec(&corelog, level.c_str(), &line, false);
	}
	early_lines.clear();
	const int trace_err = follow_trace();
	lk.unlock();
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
	close_rec(&corelog);
	close_rec(&tracelog);
	early_lines.clear();
	corelog_named = false;
	trace_wanted = false;
	trace_by_setting = false;
}

void logfile_log(const char *level, const char *text)
{
	struct pl line;
	pl_set_str(&line, text);
	while (line.l && (line.p[line.l - 1] == '\n' ||
			  line.p[line.l - 1] == '\r'))
		--line.l;

	std::lock_guard<std::mutex> lk(file_lock);
	if (!corelog_named && early_lines.size() < EARLY_MAX)
		early_lines.emplace_back(level ? level : "info", std::string(line.p, line.l));
	write_rec(&corelog, level ? level : "info", &line, false);
}

int logfile_set_trace(const char *path)
{
	std::lock_guard<std::mutex> lk(file_lock);
	trace_by_setting = false;
	if (!path) {
		close_rec(&tracelog);
		return 0;
	}
	return open_rec(&tracelog, path, LIMIT_DEFAULT, KEEP_DEFAULT);
}

void logfile_trace_follow(bool on)
{
	std::unique_lock<std::mutex> lk(file_lock);
	trace_wanted = on;
	const int err = follow_trace();
	lk.unlock();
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

	std::lock_guard<std::mutex> lk(file_lock);
	write_rec(&tracelog, head, msg, true);
}

int redact(struct re_printf *pf, const char *text)
{
	return text ? redact_mem(pf, text, strlen(text)) : 0;
}

int redact_dup(char **out, const char *text)
{
	if (!out || !text)
		return EINVAL;
	*out = nullptr;
	if (re_sdprintf(out, "%H", redact, text) < 0 || !*out) {
		*out = (char *)mem_deref(*out);
		return ENOMEM;
	}
	return 0;
}
