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

/* Play-back of one audio at a time, told with "voicemail.playback". */

/* Stops what plays and plays the WAV file at path as id; ENOTSUP when it
 * is not 16-bit PCM, the player's error when it cannot start. */
int  vmplay_load(const char *path, const char *id);
/* Stops play-back; "stopped" is told only when event is set and audio
 * was loaded. */
void vmplay_stop(bool event);
int  vmplay_pause(void);
int  vmplay_resume(void);
int  vmplay_seek(int64_t position_ms);
/* The id of the loaded audio, "" when none. */
const char *vmplay_current(void);
bool vmplay_loaded(void);
