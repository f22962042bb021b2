// Inside the state store: what its files share, and what it knows of the
// files it could not read or write. Core thread only.
#pragma once

#include "compat.h"

enum {
	STORE_PATH_MAX = 1024,          /* characters of "<data dir>/<name>" */
	STORE_COMPANION_MAX = STORE_PATH_MAX + 32,
	STORE_HASH_SIZE = 32,
	STORE_DEPTH_MAX = 16,
};

/* Creates every folder on the way to the file at path (mode 0700). */
int  store_make_folders(char *path);
/* "<data dir>/<name>" into buf; ENOENT for a refused name, ENAMETOOLONG. */
int  store_path(char *buf, size_t size, const char *name);
/* path followed by suffix, into buf of STORE_COMPANION_MAX characters. */
void store_companion(char *buf, const char *path, const char *suffix);

/* A new buffer with the whole of the regular file at path, opened
 * without following a link; ELOOP for a link, EISDIR for a folder,
 * EINVAL for anything else that is no regular file, EFBIG for one larger
 * than a state file may be (SVILO_STATE_FILE_MAX), judged by its size
 * before it is read. */
int  store_load(const char *path, struct mbuf **out);

/* Moves the file at path aside to "<path>.unreadable-<UTC time>" (a
 * number added when that name is taken), whose name goes into aside; 0
 * with aside empty when there is no file. The store's record of what the
 * file holds is forgotten. */
int  store_keep_aside(const char *name, const char *path, char *aside,
		      size_t size);

/* Neither the file of name nor its backup could be read (their errors):
 * the error to return. A file that is there is left as it is, and writes
 * under name are refused (store_unreadable). */
int  store_unusable(const char *name, const char *path, int main_err,
		    int bak_err);

/* Writes text (the JSON of a whole file) under name: the unchanged-write
 * cache, the write itself and the bookkeeping of failures below. A write
 * of name that the writer thread still does is waited for first. */
int  store_put(const char *name, const char *text, size_t len);

/* store_put in its three steps: begin and end on the core thread (the
 * name's path, its refusal, what the cache knows; then the bookkeeping
 * of the outcome), run on any thread (judges, compares and writes, and
 * touches nothing but the file and the job). The job refers to name and
 * text, which outlive it. */
struct store_put_job {
	const char *name;
	char path[STORE_PATH_MAX];
	const char *text;
	size_t len;
	bool cached;                /* what the store last wrote under name */
	uint64_t cached_hash;
	size_t cached_len;
	int judged;                 /* outcome: store_judge's, */
	int written;                /* the write's, */
	uint64_t hash;              /* and the text's hash */
};
/* 0, or the error that ends the write (its failure already kept). */
int  store_put_begin(struct store_put_job &j, const char *name,
		     const char *text, size_t len);
void store_put_run(struct store_put_job &j);
/* The write's result, as store_put returns it. */
int  store_put_end(const struct store_put_job &j);

/* ---- writes on the writer thread (store_later.cpp) ---- */

/* Waits until the writer thread's write of name (null: of any file), if
 * one is under way, is done, and takes its outcome. */
void store_later_wait(const char *name);
/* Waits for the write under way and stops the writer thread. */
void store_later_close(void);

/* ---- faults (store_faults.cpp) ---- */

/* Writes to name are refused: its file could not be read and is left as
 * it was until the user acts ("store.release"); the read's error in *err. */
bool store_refused(const char *name, int *err);
/* A write of name failed with err (or was refused): text is kept, and
 * written again later unless it is refused; the interface hears of a
 * failure that is new ("store.error"). */
void store_failed(const char *name, const char *path, int err,
		  const char *text, size_t len);
/* The file of name holds what the store was given (written, or read
 * whole): a fault it had is over ("store.saved"). */
void store_succeeded(const char *name, const char *path);
/* The file of name read whole: a refusal of its writes is over. */
void store_read_whole(const char *name, const char *path);
/* The file of name could not be read (err). aside: where it was kept
 * ("" when it stayed in place); previous: its previous copy is used.
 * With refuse, nothing is written under name until the user acts. */
void store_unreadable(const char *name, const char *path, int err,
		      const char *aside, bool previous, bool refuse);
/* The file of name is gone: what was kept for it is dropped. */
void store_dropped(const char *name);
/* Forgets every fault: the store now works in another data folder. */
void store_faults_clear(void);
