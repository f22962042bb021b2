// The voicemail store inside the core: the play-back of a downloaded
// message or greeting, and the SIP user that reaches an extension's
// voicemail. Core thread only.
#pragma once

#include "compat.h"

/* The user part that sends a call to the voicemail of extension: the
 * setting "voicemail.transfer_prefix" ("#" written "%23") followed by the
 * extension, cut to fit size. EINVAL with *error "invalid" (bad extension)
 * or "no_prefix" (prefix unset or bad). */
int vm_transfer_user(const char *extension, char *buf, size_t size,
		     const char **error);

/* Writes len bytes to name in the voicemail folder of the data directory
 * (folder 0700, file 0600); its path in path. ENOENT without a data
 * directory. */
int vm_file_write(const char *name, const void *data, size_t len,
		  char *path, size_t size);

/* The greeting commands: recording, import and the draft. */
int vmgreeting_import(const struct odict *args, struct odict **data,
		      const char **error);
int vmgreeting_draft_play(const struct odict *args, struct odict **data,
			  const char **error);
/* Writes the draft to "draft.wav" and gives it back as WAV bytes:
 * ENOENT ("no_draft") or EIO ("no_storage"). */
int vmgreeting_draft_wav(struct mbuf **wavp, const char **error);
void vmgreeting_close(void);
/* The recording of a greeting from the microphone. */
int vmgreeting_record(const struct odict *args, struct odict **data,
		      const char **error);
void vmgreeting_record_close(void);
/* Replaces the draft with n samples at 8000 Hz (a libre allocation that
 * the draft takes over). */
void vmgreeting_draft_replace(int16_t *samples, size_t n);

/* Play-back of one audio at a time, told with "voicemail.playback". */

/* Stops what plays and plays the WAV file at path as id. On failure the
 * error, and in *error the word for it: "unsupported" for a file that is
 * not usable audio (ENOTSUP when it is not 16-bit PCM, the WAV reader's
 * error), "device_error" when the player cannot start (its error). */
int  vmplay_load(const char *path, const char *id, const char **error);
/* Stops play-back; "stopped" is told only when event is set and audio
 * was loaded. */
void vmplay_stop(bool event);
int  vmplay_pause(void);
int  vmplay_resume(void);
int  vmplay_seek(int64_t position_ms);
/* The id of the loaded audio, "" when none. */
const char *vmplay_current(void);
bool vmplay_loaded(void);
