// Audio tap fan-out: the media engine carries one tap table; this module
// owns it and hands every hook on to up to three users, each of which keeps
// its own per-call state without knowing of the others.
//
// A user registers a table laid out like the engine's `audio_tap` (alloc,
// rtp_recv, rtp_send, rtcp_recv, play_frame, capture_frame, argument); any
// operation may be NULL and the argument goes to alloc only. The per-call
// states that alloc makes must be reference-counted (mem_) objects: they are
// released with the call's audio object.
//
// Users run in slot order for every hook, so the recorder and the memos see
// a processed captured frame before the delay probe writes a beep into it.
#pragma once

#include "audio.h"

/* The slots, in the order the hooks reach them. */
enum tap_slot {
	TAP_SLOT_CALLREC = 0,
	TAP_SLOT_MEMO = 1,
	TAP_SLOT_PROBE = 2,
	TAP_SLOTS = 3,
};

/* Same layout as the engine's table. */
typedef struct audio_tap tap_user;

/* Stores user (NULL removes it) in slot 0, 1 or 2; other slots are
 * ignored. The fan-out table is installed while any slot is set, and
 * removed when none is. Only audio objects created afterwards see a change:
 * a user removed while calls run keeps its states (released with the audio
 * objects) but receives no further calls. Core thread, at start and stop. */
void taps_register(unsigned slot, const tap_user *user);

/* The state that the user of this slot made for this audio object; NULL
 * for a NULL audio object, a slot above 2, an audio object without fan-out
 * state or a user that made none. */
void *taps_state(const struct audio *au, unsigned slot);

/* The table the fan-out installs (its argument is NULL). */
const struct audio_tap *taps_table(void);
