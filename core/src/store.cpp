// The state store: every module's JSON state file is read, written and
// removed here. A write goes to "<file>.tmp", is synced, the current file
// is kept as "<file>.bak" and the new one renamed into place, so a crash at
// any point leaves a readable file (the old one, the new one, or the old
// one as a backup that the next read puts back). A file that can't be read
// is never written over: it is kept aside when its previous copy can take
// its place, else left where it is and its writes refused
// (store_faults.cpp).
#include "store.h"
#include "store_int.h"

#include "core.h"
#include "log.h"
#include "svassert.h"
#include "svilo_store_words.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum {
	CACHE_SLOTS = 48,
	CACHE_NAME_MAX = 96,
};

/* What the store last wrote under a name: modules save their whole state
 * after every change, and identical content must not touch the disk. */
struct cache_slot {
	char name[CACHE_NAME_MAX];
	uint64_t hash;
	size_t len;
};

/* The cache and the faults describe the files of one data directory;
 * when the core runs with another one, they start afresh. */
char session_dir[sizeof(core_conf::data_dir)];
struct cache_slot cache[CACHE_SLOTS];
unsigned cache_next;

void session_check(const char *dir)
{
	if (!strcmp(session_dir, dir))
		return;
	str_ncpy(session_dir, dir, sizeof(session_dir));
	memset(cache, 0, sizeof(cache));
	cache_next = 0;
	store_faults_clear();
}

uint64_t content_hash(const char *p, size_t len)
{
	uint64_t h = 0x14650fb0739d0383ull;
	for (size_t i = 0; i < len; i++) {
		h ^= (uint8_t)p[i];
		h *= 0x100000001b3ull;
	}
	return h;
}

struct cache_slot *cache_find(const char *name)
{
	for (auto &slot : cache)
		if (slot.name[0] && !strcmp(slot.name, name))
			return &slot;
	return nullptr;
}

void cache_forget(const char *name)
{
	struct cache_slot *slot = cache_find(name);
	if (slot)
		memset(slot, 0, sizeof(*slot));
}

void cache_record(const char *name, uint64_t hash, size_t len)
{
	if (strlen(name) >= CACHE_NAME_MAX)
		return;
	struct cache_slot *slot = cache_find(name);
	if (!slot) {
		slot = &cache[cache_next];
		cache_next = (cache_next + 1) % CACHE_SLOTS;
	}
	str_ncpy(slot->name, name, sizeof(slot->name));
	slot->hash = hash;
	slot->len = len;
}

/* The content cached as written is still on disk: the file exists with
 * its length (a file cut short behind our back is written again). */
bool on_disk(const char *path, size_t len)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
	       (uint64_t)st.st_size == len;
}

/* The text of the file at path when it is one JSON object within the
 * bounds of a state file, into *text; its tree too when out is given. */
int load_json(const char *path, struct odict **out, uint32_t buckets,
	      struct mbuf **text)
{
	struct mbuf *mb = nullptr;
	int err = store_load(path, &mb);
	if (err)
		return err;
	if (!mb->end)
		err = EBADMSG;
	else if (out)
		err = json_decode_within(out, buckets, (const char *)mb->buf,
					 mb->end, STORE_DEPTH_MAX,
					 &json_state_bounds);
	else if (store_judge((const char *)mb->buf, mb->end, true))
		err = EBADMSG;  /* as the decoder refuses it */
	if (!err && text)
		*text = (struct mbuf *)mem_ref(mb);
	mem_deref(mb);
	return err;
}

/* Puts the backup back in place of an unreadable main file, which is
 * kept aside first (nothing replaces a file that is kept nowhere: when it
 * can't be moved, the backup's content is used and nothing is written
 * under the name). The backup stays when a hard link can be made, else it
 * is renamed. A main file that was missing is no fault. */
void restore_backup(const char *name, const char *path, const char *bak,
		    int main_err)
{
	char aside[STORE_COMPANION_MAX];
	int err = store_keep_aside(name, path, aside, sizeof(aside));
	if (err) {
		_warning("store: %s unreadable (%m), its previous copy is used "
			 "but not restored: the file can't be kept aside (%m)\n",
			 name, main_err, err);
		store_unreadable(name, path, main_err, "", true, true);
		return;
	}
	if (aside[0])
		_warning("store: %s unreadable (%m), its previous copy is used; "
			 "the file is kept as %s\n", name, main_err, aside);
	else
		_warning("store: %s unreadable (%m), its previous copy is used\n",
			 name, main_err);
	if (aside[0])
		store_unreadable(name, path, main_err, aside, true, false);
	if (link(bak, path) == 0 || rename(bak, path) == 0)
		return;
	_warning("store: %s not restored from its previous copy (%m)\n",
		 name, fs_errno());
}

bool is_folder(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int write_all(int fd, const char *p, size_t len)
{
	while (len) {
		const ssize_t n = write(fd, p, len);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return fs_errno();
		p += n;
		len -= (size_t)n;
	}
	return 0;
}

int write_temp(const char *tmp, const char *text, size_t len)
{
	const int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC |
			    O_NOFOLLOW, 0600);
	if (fd < 0)
		return fs_errno();

	int err = 0;
	if (fchmod(fd, 0600) != 0)
		err = fs_errno();
	if (!err)
		err = write_all(fd, text, len);
	if (!err && fsync(fd) != 0)
		err = fs_errno();
	if (close(fd) != 0 && !err)
		err = fs_errno();
	if (err)
		(void)unlink(tmp);
	return err;
}

/* Makes the renames of the file durable. */
void sync_folder(const char *path)
{
	char dir[STORE_PATH_MAX];
	str_ncpy(dir, path, sizeof(dir));
	char *slash = strrchr(dir, '/');
	if (!slash)
		return;
	*(slash == dir ? slash + 1 : slash) = '\0';
	const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return;
	(void)fsync(fd);
	(void)close(fd);
}

int write_file(char *path, const char *text, size_t len)
{
	char tmp[STORE_COMPANION_MAX], bak[STORE_COMPANION_MAX];
	store_companion(tmp, path, ".tmp");
	store_companion(bak, path, ".bak");

	int err = store_make_folders(path);
	if (!err)
		err = write_temp(tmp, text, len);
	if (err)
		return err;

	/* The file becomes the backup; with no file (one kept aside) the
	 * backup there is stays. A folder in the file's place stays where it
	 * is, and the write fails. */
	bool moved_away = false;
	struct stat st;
	if (lstat(path, &st) == 0 && !S_ISDIR(st.st_mode)) {
		(void)unlink(bak);
		if (link(path, bak) != 0)
			moved_away = rename(path, bak) == 0;
	}

	if (rename(tmp, path) != 0) {
		err = fs_errno();
		if (moved_away)
			(void)rename(bak, path);
		(void)unlink(tmp);
		return err;
	}

	sync_folder(path);
	return 0;
}

/* The dated name of a file kept aside; n > 0 when the plain one is
 * taken. */
void aside_name(char *buf, size_t size, const char *path,
		const struct tm *t, unsigned n)
{
	char stamp[32];
	(void)strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", t);
	if (n)
		(void)snprintf(buf, size, "%s.unreadable-%s-%u", path, stamp, n);
	else
		(void)snprintf(buf, size, "%s.unreadable-%s", path, stamp);
}

} // namespace

int store_make_folders(char *path)
{
	for (char *p = path + 1; *p; p++) {
		if (*p != '/')
			continue;
		*p = '\0';
		int err = mkdir(path, 0700) == 0 ? 0 : fs_errno();
		if (err && is_folder(path))
			err = 0;
		else if (err == EEXIST)
			err = ENOTDIR; /* a file stands where a folder must be */
		*p = '/';
		if (err)
			return err;
	}
	return 0;
}

int store_path(char *buf, size_t size, const char *name)
{
	const char *dir = core_data_dir();
	if (!str_isset(dir) || !str_isset(name) || strstr(name, ".."))
		return ENOENT;
	const int n = snprintf(buf, size, "%s/%s", dir, name);
	if (n < 0 || (size_t)n >= size)
		return ENAMETOOLONG;
	session_check(dir);
	return 0;
}

void store_companion(char *buf, const char *path, const char *suffix)
{
	(void)snprintf(buf, STORE_COMPANION_MAX, "%s%s", path, suffix);
}

int store_load(const char *path, struct mbuf **out)
{
	/* Non-blocking, so that a pipe put in the file's place can't hold
	 * the core; it is refused as no regular file. */
	const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC |
			    O_NOCTTY | O_NONBLOCK);
	if (fd < 0)
		return fs_errno();
	/* Judged by its size before a byte is read: a file of gigabytes
	 * costs neither the time nor the memory of reading it. */
	struct stat st;
	int err = fstat(fd, &st) != 0 ? fs_errno()
		  : S_ISDIR(st.st_mode) ? EISDIR
		  : !S_ISREG(st.st_mode) ? EINVAL
		  : st.st_size > SVILO_STATE_FILE_MAX ? EFBIG : 0;
	struct mbuf *mb = err ? nullptr : mbuf_alloc((size_t)st.st_size + 1);
	if (!err && !mb)
		err = ENOMEM;
	while (!err) {
		uint8_t chunk[16384];
		const ssize_t n = read(fd, chunk, sizeof(chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			err = n < 0 ? fs_errno() : 0;
			break;
		}
		/* One that grows while it is read stops there too. */
		err = mb->end + (size_t)n > SVILO_STATE_FILE_MAX
			? EFBIG : mbuf_write_mem(mb, chunk, (size_t)n);
	}
	(void)close(fd);
	if (err) {
		mem_deref(mb);
		return err;
	}
	*out = mb;
	return 0;
}

int store_keep_aside(const char *name, const char *path, char *aside,
		     size_t size)
{
	const time_t now = time(nullptr);
	struct tm t = {};
	(void)gmtime_r(&now, &t);
	cache_forget(name);
	for (unsigned n = 0; n < 100; n++) {
		aside_name(aside, size, path, &t, n);
		/* A hard link never replaces a file of that name. */
		if (link(path, aside) == 0)
			return unlink(path) == 0 ? 0 : fs_errno();
		const int err = fs_errno();
		struct stat st;
		if (err == ENOENT && lstat(path, &st) != 0) {
			aside[0] = '\0';
			return 0;
		}
		if (err == EEXIST || lstat(aside, &st) == 0)
			continue;
		/* No hard links here: a rename, to a name that is free. */
		return rename(path, aside) == 0 ? 0 : fs_errno();
	}
	return EEXIST;
}

int store_read(const char *name, struct odict **out)
{
	return store_read_sized(name, out, STORE_HASH_SIZE);
}

namespace {

/* store_read_sized and store_read_text: the file, else its backup. */
int read_file(const char *name, struct odict **out, uint32_t buckets,
	      struct mbuf **text)
{
	SV_ASSERT(core_thread_is_current());
	store_later_wait(name);
	char path[STORE_PATH_MAX];
	if (!out && !text)
		return EINVAL;
	int err = store_path(path, sizeof(path), name);
	if (err)
		return err;

	err = load_json(path, out, buckets, text);
	if (!err) {
		store_read_whole(name, path);
		return 0;
	}

	char bak[STORE_COMPANION_MAX];
	store_companion(bak, path, ".bak");
	const int bak_err = load_json(bak, out, buckets, text);
	if (!bak_err) {
		/* The file now holds older content than the store last
		 * wrote. */
		cache_forget(name);
		restore_backup(name, path, bak, err);
		return 0;
	}

	return store_unusable(name, path, err, bak_err);
}

} // namespace

int store_read_sized(const char *name, struct odict **out, uint32_t buckets)
{
	if (!out)
		return EINVAL;
	return read_file(name, out, buckets, nullptr);
}

int store_read_text(const char *name, struct mbuf **text)
{
	if (!text)
		return EINVAL;
	return read_file(name, nullptr, 0, text);
}

int store_judge(const char *text, size_t len, bool object)
{
	if (len > SVILO_STATE_FILE_MAX)
		return EFBIG;
	size_t at = 0;
	while (object && at < len && (text[at] == ' ' || text[at] == '\t' ||
				      text[at] == '\r' || text[at] == '\n'))
		at++;
	if (object && (at == len || text[at] != '{'))
		return EBADMSG;
	switch (json_judge_within(text, len, STORE_DEPTH_MAX,
				  &json_state_bounds, nullptr)) {
	case JSON_VALID:
		return 0;
	case JSON_MALFORMED:
		return EBADMSG;
	default:
		return EFBIG;
	}
}

int store_unusable(const char *name, const char *path, int main_err,
		   int bak_err)
{
	/* No file yet (nor a folder for it) is a fresh start; a link in the
	 * file's place holds nothing of the user's and is replaced by the
	 * next write. */
	const int err = main_err == ENOENT ? bak_err : main_err;
	if (err == ENOENT || err == ENOTDIR || err == ELOOP)
		return err;
	/* Said once, however often its owner reads it. */
	int refused = 0;
	if (store_refused(name, &refused) && refused == err)
		return err;
	_warning("store: %s unreadable (%m) and no previous copy reads: it is "
		 "left as it is, and nothing is written under its name\n",
		 name, err);
	store_unreadable(name, path, err, "", false, true);
	return err;
}

int store_write(const char *name, const struct odict *obj)
{
	SV_ASSERT(core_thread_is_current());
	char path[STORE_PATH_MAX];
	int err = store_path(path, sizeof(path), name);
	if (err)
		return err;
	if (!obj)
		return EINVAL;

	char *text = nullptr;
	err = json_print(&text, obj);
	if (err)
		return err;
	err = store_put(name, text, strlen(text));
	mem_deref(text);
	return err;
}

int store_write_text(const char *name, const char *text, size_t len)
{
	SV_ASSERT(core_thread_is_current());
	return text ? store_put(name, text, len) : EINVAL;
}

int store_put_begin(struct store_put_job &j, const char *name,
		    const char *text, size_t len)
{
	j = {};
	j.name = name;
	j.text = text;
	j.len = len;
	int err = store_path(j.path, sizeof(j.path), name);
	if (err)
		return err;
	if (store_refused(name, &err)) {
		_warning("store: %s not written: its file could not be read "
			 "(%m) and is left as it is\n", name, err);
		store_failed(name, j.path, err, text, len);
		return err;
	}
	const struct cache_slot *slot = cache_find(name);
	if (slot) {
		j.cached = true;
		j.cached_hash = slot->hash;
		j.cached_len = slot->len;
	}
	return 0;
}

void store_put_run(struct store_put_job &j)
{
	/* Never a file that the next start would refuse to read. */
	j.judged = store_judge(j.text, j.len, true);
	if (j.judged)
		return;
	j.hash = content_hash(j.text, j.len);
	if (j.cached && j.cached_hash == j.hash && j.cached_len == j.len &&
	    on_disk(j.path, j.len))
		return;
	j.written = write_file(j.path, j.text, j.len);
}

int store_put_end(const struct store_put_job &j)
{
	const char *name = j.name;
	if (j.judged == EFBIG && j.len > SVILO_STATE_FILE_MAX)
		_warning("store: %s not written: %zu bytes is more than a state "
			 "file may hold\n", name, j.len);
	else if (j.judged == EFBIG)
		_warning("store: %s not written: it holds more values than a "
			 "state file may\n", name);
	else if (j.judged)
		_warning("store: %s not written: it is no JSON object\n", name);
	if (j.judged) {
		store_failed(name, j.path, j.judged, j.text, j.len);
		return j.judged;
	}
	if (j.written) {
		cache_forget(name);
		_warning("store: %s not written (%m)\n", name, j.written);
		store_failed(name, j.path, j.written, j.text, j.len);
		return j.written;
	}
	cache_record(name, j.hash, j.len);
	store_succeeded(name, j.path);
	return 0;
}

int store_put(const char *name, const char *text, size_t len)
{
	store_later_wait(name);
	struct store_put_job j;
	const int err = store_put_begin(j, name, text, len);
	if (err)
		return err;
	store_put_run(j);
	return store_put_end(j);
}

int store_remove(const char *name)
{
	SV_ASSERT(core_thread_is_current());
	store_later_wait(name);
	char path[STORE_PATH_MAX];
	int err = store_path(path, sizeof(path), name);
	if (err)
		return err;

	/* A file that could not be read stays until the user acts. */
	if (store_refused(name, &err)) {
		_warning("store: %s not removed: its file could not be read "
			 "(%m) and is left as it is\n", name, err);
		return err;
	}
	cache_forget(name);

	char tmp[STORE_COMPANION_MAX], bak[STORE_COMPANION_MAX];
	store_companion(tmp, path, ".tmp");
	store_companion(bak, path, ".bak");
	(void)unlink(bak);
	(void)unlink(tmp);
	if (unlink(path) != 0 && errno != ENOENT)
		return fs_errno();
	store_dropped(name);
	return 0;
}

int json_print(char **out, const struct odict *obj)
{
	if (!out || !obj)
		return EINVAL;
	return json_print_strict(out, obj);
}

bool json_same(const struct odict *a, const struct odict *b)
{
	if (!a || !b)
		return a == b;
	char *ta = nullptr, *tb = nullptr;
	const bool same = !json_print(&ta, a) && !json_print(&tb, b) &&
			  !strcmp(ta, tb);
	mem_deref(ta);
	mem_deref(tb);
	return same;
}

int odict_copy_entry(struct odict *dst, const char *key,
		     const struct odict_entry *e)
{
	if (!dst || !key || !e)
		return EINVAL;
	switch (e->type) {
	case ODICT_OBJECT: return odict_add_obj(dst, key, e->u.odict);
	case ODICT_ARRAY:  return odict_add_arr(dst, key, e->u.odict);
	case ODICT_STRING: return odict_add_str(dst, key, e->u.str);
	case ODICT_INT:    return odict_add_int(dst, key, e->u.integer);
	case ODICT_DOUBLE: return odict_add_dbl(dst, key, e->u.dbl);
	case ODICT_BOOL:   return odict_add_bool(dst, key, e->u.boolean);
	case ODICT_NULL:   return odict_add_null(dst, key);
	default:           return EINVAL;
	}
}

int odict_dup(struct odict **out, const struct odict *src)
{
	if (!out)
		return EINVAL;
	struct odict *o;
	int err = odict_alloc(&o, 16);
	if (err)
		return err;
	for (struct le *le = src ? src->lst.head : nullptr; le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		err = odict_copy_entry(o, e->key, e);
		if (err) {
			mem_deref(o);
			return err;
		}
	}
	*out = o;
	return 0;
}

int odict_array_append(struct odict *arr, const struct odict *obj)
{
	if (!arr || !obj)
		return EINVAL;
	char index[12];
	(void)re_snprintf(index, sizeof(index), "%zu", odict_count(arr, false));
	return odict_add_obj(arr, index, obj);
}

int odict_list_array(struct odict **out, const char *key,
		     const struct list *l, odict_item_h *h)
{
	if (!out || !key || !h)
		return EINVAL;

	struct odict *o = nullptr, *arr = nullptr;
	int err = odict_alloc(&o, 4);
	if (!err)
		err = odict_alloc(&arr, 16);

	unsigned n = 0;
	for (struct le *le = l ? l->head : nullptr; le && !err;
	     le = le->next) {
		struct odict *item = nullptr;
		char index[12];
		(void)re_snprintf(index, sizeof(index), "%u", n++);
		err = h(&item, le->data);
		if (!err)
			err = odict_add_obj(arr, index, item);
		mem_deref(item);
	}
	if (!err)
		err = odict_add_arr(o, key, arr);
	mem_deref(arr);
	if (err)
		mem_deref(o);
	else
		*out = o;
	return err;
}
