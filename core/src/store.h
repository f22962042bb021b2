// Crash-safe JSON state files under the core's data directory. A name is a
// relative path below the data directory ("settings-user.json",
// "prov/identity.json"); names with ".." are refused. Core thread only.
#pragma once

#include "compat.h"

/* The store's start: makes the data directory, and tells the interface
 * ("store.folder") when nothing can be written there; registers
 * "store.release". store_close writes once more what is still waiting to
 * be written, and stops trying. */
int  store_init(void);
void store_close(void);

/* 0 and a new object. ENOENT for a refused name, ENAMETOOLONG, else the
 * main file's error when neither it nor its backup could be read. A main
 * file that can't be read (no permission, no regular file, damaged, or
 * larger than a state file may be: EFBIG, found without reading it) is
 * kept aside ("<file>.unreadable-<UTC time>") when its backup reads, and
 * the backup takes its place; when none reads, it is left as it is and
 * nothing is written over it or removed until it reads whole again or
 * the user has it kept aside ("store.release"). Both are logged and
 * announced ("store.unreadable"). No file yet, or a link in its place, is
 * no fault. */
int store_read(const char *name, struct odict **out);
/* store_read with each object and array given that many buckets (a power
 * of two): few for a file of thousands of small objects, each of which
 * would otherwise carry a table larger than its members. */
int store_read_sized(const char *name, struct odict **out, uint32_t buckets);

/* store_read of the file's text alone: 0 and a new buffer (mem_deref'd
 * by the caller) whose text is one JSON object within the bounds of a
 * state file, for an owner that takes a large file in piece by piece. */
int store_read_text(const char *name, struct mbuf **text);

/* Whether text could be written as a state file and read back: 0, EFBIG
 * when it is larger or holds more than a state file may (the bounds of
 * json_state_bounds), EBADMSG when it is no JSON (no JSON object, with
 * object). An owner that gathers much asks before it takes more in. */
int store_judge(const char *text, size_t len, bool object);

/* Whether one member of an object file may be kept; the owner of the file
 * logs why when it refuses one. */
typedef bool (store_member_h)(const char *key, const struct odict_entry *e);

/* store_read for an object whose members stand alone (the user's
 * settings): each member is read by itself and kept when it is strict
 * JSON (valid UTF-8, nested at most 16 deep with the object) and fits
 * accepts it; every other one is dropped (one that doesn't read is logged
 * with its name). When
 * the file isn't an object whose members can be told apart, its backup
 * is used if that one can be, else the members before the fault. A file
 * that did not read whole is kept aside ("<file>.unreadable-<UTC time>")
 * and what was kept is written in its place; one that gave nothing, or
 * can't be moved, is left as store_read leaves it. */
int store_read_members(const char *name, struct odict **out,
		       store_member_h *fits);

/* 0 when the file holds the object's JSON afterwards. Unchanged content
 * is not rewritten; content that store_judge refuses is not written
 * (EFBIG), so that every file written reads back. A failure is logged and announced when it is new
 * ("store.error"); the content is kept and written again with a back-off,
 * and at the end, until a write succeeds ("store.saved"). */
int store_write(const char *name, const struct odict *obj);

/* store_write of the JSON text of an object, for an owner that prints
 * its large file without building its tree. */
int store_write_text(const char *name, const char *text, size_t len);

/* The outcome of a write made later: store_write_text's result. */
typedef void (store_written_h)(int err, void *arg);

/* store_write_text of a large file without holding the core thread: the
 * text (from its start to its end; a reference is taken) is judged and
 * written by the store's writer thread, and its outcome kept as
 * store_write's is, once it is done; then h (when given) is called with
 * it on the core thread, in a turn of the loop of its own (never after
 * the store's close). A later write, read or removal of name, and the
 * store's close, wait for it. 0 once it is under way (h is then called
 * once), else the error (h is not called). */
int store_write_later(const char *name, struct mbuf *text,
		      store_written_h *h, void *arg);

/* The answer of a command whose change is kept in a file, given the
 * save's result: 0 when it was written, else err with *error "not_saved"
 * (the change holds in memory and the store keeps trying). */
int store_kept(int err, const char **error);

/* Removes the file with its backup and temporary file; 0 also when it did
 * not exist. A file that could not be read is not removed (its read's
 * error). */
int store_remove(const char *name);

/* A new compact JSON text of obj (mem_deref'd by the caller). */
int json_print(char **out, const struct odict *obj);
/* Whether two JSON values print the same (either may be null). */
bool json_same(const struct odict *a, const struct odict *b);

/* A new object with a copy of each top-level entry of src, in order;
 * nested objects and arrays are shared, not copied. */
int odict_dup(struct odict **out, const struct odict *src);

/* Adds a copy of entry e to dst under key (containers shared). */
int odict_copy_entry(struct odict *dst, const char *key,
		     const struct odict_entry *e);

/* Appends obj to the array arr (its key: the next index); obj stays the
 * caller's. */
int odict_array_append(struct odict *arr, const struct odict *obj);

/* The object of one list element. */
typedef int (odict_item_h)(struct odict **out, const void *item);

/* A new object {"<key>": [...]} with the object of every element of the
 * list, in order; the first error of h ends it. */
int odict_list_array(struct odict **out, const char *key,
		     const struct list *l, odict_item_h *h);
