// What the state store knows of the files it could not read or write, and
// what it tells the interface of them. A write that fails keeps its
// content, which is written again with a back-off (1 s, doubling to 30 s),
// at the next change of the file and once more at the end; a file that
// could not be read, and that no previous copy replaced, refuses every
// write until the user lets the store keep it aside ("store.release").
// Each file is announced by itself, when its fault begins or changes, and
// again when it is over.
#include "store.h"
#include "store_int.h"

#include "cmd.h"
#include "core.h"
#include "events.h"
#include "log.h"
#include "services/clock.h"
#include "svassert.h"
#include "svilo_store_words.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum {
	RETRY_FIRST_MS = 1000,
	RETRY_MAX_MS = 30000,
};

struct fault {
	std::string name, path;
	std::string pending;  /* the newest content not on disk */
	bool dirty = false;   /* pending holds something */
	int write_err = 0;    /* the write's error told ("store.error") */
	int read_err = 0;     /* the file stays unread: writes refused */
};

struct {
	bool running;          /* between store_init and store_close */
	std::vector<fault> faults;
	struct tmr retry;
	unsigned rounds;       /* retries that failed since the last success */
	int folder_err;        /* the data folder can't be written */
	struct svi_cmd_reg cmd_reg;
} st;

struct fault *find(const char *name)
{
	for (fault &f : st.faults)
		if (f.name == name)
			return &f;
	return nullptr;
}

struct fault &find_or_add(const char *name, const char *path)
{
	struct fault *f = find(name);
	if (f)
		return *f;
	st.faults.push_back({name, path});
	return st.faults.back();
}

void erase(const char *name)
{
	std::erase_if(st.faults, [name](const fault &f) { return f.name == name; });
}

/* {"ev": ev_name, "file" (when name is given), "path"}; null when it
 * can't be made. */
struct odict *file_event(const char *ev_name, const char *name,
			 const char *path)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, ev_name))
		return nullptr;
	int err = 0;
	if (name)
		err |= odict_add_str(ev, "file", name);
	err |= odict_add_str(ev, "path", path);
	return err ? (struct odict *)mem_deref(ev) : ev;
}

/* Adds "error" (its word) and "message" (the system's text). */
int add_error(struct odict *ev, int err)
{
	char msg[128];
	int e = odict_add_str(ev, "error", svilo_store_error_word(err));
	e |= odict_add_str(ev, "message", str_error(err, msg, sizeof(msg)));
	return e;
}

/* Sends ev unless building it failed (err). */
void send(struct odict *ev, int err)
{
	if (ev && err)
		ev = (struct odict *)mem_deref(ev);
	if (ev)
		core_event_send(ev);
}

void tell_error(const fault &f)
{
	struct odict *ev = file_event("store.error", f.name.c_str(),
				      f.path.c_str());
	send(ev, ev ? add_error(ev, f.write_err) : 0);
}

void tell_saved(const char *name, const char *path)
{
	send(file_event("store.saved", name, path), 0);
}

void tell_folder(const char *dir, int err)
{
	struct odict *ev = file_event("store.folder", nullptr, dir);
	int e = ev ? odict_add_bool(ev, "usable", !err) : 0;
	if (ev && err)
		e |= add_error(ev, err);
	send(ev, e);
}

bool waiting(const fault &f)
{
	return f.dirty && !f.read_err;
}

void retry(void *arg);

/* The next retry, when a write waits and none is due yet. */
void arm(void)
{
	if (!st.running || tmr_isrunning(&st.retry))
		return;
	bool any = false;
	for (const fault &f : st.faults)
		any |= waiting(f);
	if (!any) {
		st.rounds = 0;
		return;
	}
	const unsigned shift = st.rounds < 5 ? st.rounds : 5;
	uint64_t ms = (uint64_t)RETRY_FIRST_MS << shift;
	if (ms > RETRY_MAX_MS)
		ms = RETRY_MAX_MS;
	svc_tmr_start(&st.retry, "store.retry", ms, retry, nullptr);
}

/* Writes what waits, each file once; store_put keeps the books. */
void write_waiting(void)
{
	std::vector<std::pair<std::string, std::string>> due;
	for (const fault &f : st.faults)
		if (waiting(f))
			due.emplace_back(f.name, f.pending);
	for (const auto &[name, text] : due)
		(void)store_put(name.c_str(), text.data(), text.size());
}

void retry(void *arg)
{
	(void)arg;
	write_waiting();
	st.rounds++;
	arm();
}

/* "store.release" {"file"}: the user lets the store keep an unreadable
 * file aside; what the program holds for it is written in its place. */
int cmd_release(const struct odict *args, struct odict **data,
		const char **error)
{
	const char *name = odict_get_str(args, "file");
	struct fault *f = name ? find(name) : nullptr;
	if (!f || !f->read_err) {
		*error = "not_found";
		return ENOENT;
	}
	char aside[STORE_COMPANION_MAX];
	const int err = store_keep_aside(name, f->path.c_str(), aside,
					 sizeof(aside));
	if (err) {
		_warning("store: %s can't be kept aside (%m); it stays in "
			 "place\n", name, err);
		*error = "not_moved";
		return err;
	}
	_warning("store: %s kept as %s at the user's request; it is written "
		 "afresh\n", name, aside[0] ? aside : "(nothing: it was gone)");
	f->read_err = 0;
	const std::string path = f->path;
	if (f->dirty) {
		const std::string text = f->pending;
		(void)store_put(name, text.data(), text.size());
	}
	else {
		erase(name);
		tell_saved(name, path.c_str());
	}
	int e = odict_alloc(data, 2);
	if (!e)
		e = odict_add_str(*data, "kept", aside);
	return e;
}

const struct svi_cmd cmd_table[] = {
	{"store.release", cmd_release},
};

/* The data folder, made when missing: 0 when files can be written in
 * it. */
int folder_check(const char *dir)
{
	char path[STORE_PATH_MAX];
	if (snprintf(path, sizeof(path), "%s/", dir) >= (int)sizeof(path))
		return ENAMETOOLONG;
	const int err = store_make_folders(path);
	if (err)
		return err;
	return access(dir, W_OK | X_OK) == 0 ? 0 : fs_errno();
}

} // namespace

bool store_refused(const char *name, int *err)
{
	const struct fault *f = find(name);
	if (!f || !f->read_err)
		return false;
	*err = f->read_err;
	return true;
}

void store_failed(const char *name, const char *path, int err,
		  const char *text, size_t len)
{
	struct fault &f = find_or_add(name, path);
	f.pending.assign(text, len);
	f.dirty = true;
	if (!f.read_err && f.write_err != err) {
		f.write_err = err;
		tell_error(f);
	}
	arm();
}

void store_succeeded(const char *name, const char *path)
{
	if (st.folder_err) {
		st.folder_err = 0;
		tell_folder(core_data_dir(), 0);
	}
	if (!find(name))
		return;
	erase(name);
	tell_saved(name, path);
	arm();
}

void store_read_whole(const char *name, const char *path)
{
	const struct fault *f = find(name);
	if (!f || !f->read_err)
		return;
	/* Readable again, and read by its owner: what was refused came from
	 * a state that lacked the file, and is dropped. */
	erase(name);
	tell_saved(name, path);
}

void store_unreadable(const char *name, const char *path, int err,
		      const char *aside, bool previous, bool refuse)
{
	if (refuse) {
		struct fault &f = find_or_add(name, path);
		if (f.read_err == err)
			return;
		f.read_err = err;
	}
	struct odict *ev = file_event("store.unreadable", name, path);
	int e = 0;
	if (ev) {
		e |= add_error(ev, err);
		e |= odict_add_bool(ev, "previous", previous);
		e |= odict_add_bool(ev, "refused", refuse);
		if (str_isset(aside))
			e |= odict_add_str(ev, "kept", aside);
	}
	send(ev, e);
}

void store_dropped(const char *name)
{
	const struct fault *f = find(name);
	if (!f)
		return;
	const std::string path = f->path;
	erase(name);
	tell_saved(name, path.c_str());
}

void store_faults_clear(void)
{
	st.faults.clear();
	st.folder_err = 0;
	st.rounds = 0;
	if (tmr_isrunning(&st.retry))
		tmr_cancel(&st.retry);
}

int store_kept(int err, const char **error)
{
	if (err)
		*error = "not_saved";
	return err;
}

int store_init(void)
{
	SV_ASSERT(core_thread_is_current());
	const char *dir = core_data_dir();
	st.running = true;
	svi_cmd_register(&st.cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	if (!str_isset(dir))
		return 0;
	const int err = folder_check(dir);
	if (err) {
		_warning("store: the data folder %s can't be written (%m): "
			 "nothing is saved\n", dir, err);
		st.folder_err = err;
		tell_folder(dir, err);
	}
	return 0;
}

void store_close(void)
{
	SV_ASSERT(core_thread_is_current());
	store_later_close();
	tmr_cancel(&st.retry);
	st.running = false;
	write_waiting();
	for (const fault &f : st.faults)
		if (f.dirty)
			_warning("store: %s not written at the end (%m): its last "
				 "changes are lost\n", f.name.c_str(),
				 f.read_err ? f.read_err : f.write_err);
	svi_cmd_unregister(&st.cmd_reg);
	store_faults_clear();
}
