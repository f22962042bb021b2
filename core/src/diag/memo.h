// Call memos: the first 15 seconds of a call, both directions, kept as an
// Ogg Opus clip with an entry in "memo/index.json", and text notes per
// number. Core thread, except the frame copying of the tap (audio
// threads), which takes the per-call state's own lock.
#pragma once

#include "compat.h"
#include "memo_ogg.h"

#include <string>
#include <vector>

struct memo_clip {
	std::string id, call, number, dir, file;
	int64_t at = 0;
	int64_t seconds = 0;
};

struct memo_note {
	std::string number, text;
	int64_t at = 0;
};

/* ---- the index (memo_index.cpp) ---- */

struct memo_index {
	std::vector<memo_clip> clips;
	std::vector<memo_note> notes;
};

/* Reads "memo/index.json" (empty when missing or unreadable; the store
 * falls back to its previous copy, or refuses to write over a file that
 * it could not read). */
void memo_index_read(struct memo_index *ix);
/* 0, or the store's error (the store keeps trying). */
int  memo_index_write(const struct memo_index *ix);
/* {"clips": [...], "notes": [...]}. */
int  memo_index_object(const struct memo_index *ix, struct odict **out);
int  memo_clip_object(struct odict **out, const memo_clip &c);

/* ---- capture (memo_capture.cpp) ---- */

/* The tap user of slot 1. */
const struct audio_tap *memo_tap(void);
/* Starts capturing the call's next 15 s; 0 also when it runs already.
 * ENOENT when the call has no memo state. */
int  memo_capture_start(struct call *call, const char *number);
/* Finishes the call's capture now (its end), saving what it holds. */
void memo_capture_end(const char *call_id);
/* Drops every running capture without saving it. */
void memo_capture_drop_all(void);

/* Resamples n samples at rate to 16 kHz (linear), at most 240,000. */
std::vector<int16_t> memo_resample(const std::vector<int16_t> &in,
				   uint32_t rate);

/* ---- playback (memo_play.cpp) ---- */

/* Plays the clip's chosen voices once; its length in *ms. "not_found",
 * "bad_file" or "device_error" in *error on failure. */
int  memo_play(const char *id, enum memo_voices voices, uint32_t *ms,
	       const char **error);
/* Stops the playback; "stopped" is reported for the clip that played. */
void memo_play_stop(void);
/* The id of the clip that plays, "" when none. */
const std::string &memo_playing(void);

/* ---- the module (memo.cpp) ---- */

/* A finished capture's clip: written to the folder and the index. */
void memo_clip_save(const memo_clip &meta, const std::vector<int16_t> &me,
		    const std::vector<int16_t> &them);
int  memo_clip_file(const char *id, char *buf, size_t size);

/* ---- notes (memo_notes.cpp) ---- */

/* The note of the number: replaces every note of the same number in any
 * of its forms (the same number_dial_key; a number without digits: the
 * same text); an empty text leaves none. */
void memo_note_set(struct memo_index *ix, const char *number,
		   const char *text, int64_t at);
/* Leaves one note per number, the newest (the latest "at", and of two
 * written in the same second the later one in the index): an index
 * written before notes were kept by number's key may hold several. */
void memo_notes_keep_newest(struct memo_index *ix);
