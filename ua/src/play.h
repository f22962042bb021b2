// Tone and file playback outside the audio path of a call: call tones,
// keypad tones, test tones and WAV files, played once, several times with
// a pause between the plays, or in a loop, each on a player instance of
// its own. Starting, stopping and the end of a playback happen on the
// core thread; the samples are fed on the player driver's thread.
#pragma once

#include "compat.h"

struct player;
struct play;

/* Called when a playback is released: at its end or by its owner. */
typedef void (play_finish_h)(struct play *play, void *arg);

/* The engine's player object, with the sound folder of the configuration
 * ("audio_path") for relative file names. */
int  play_init(struct player **playerp);

/* Plays 16-bit samples from the buffer's position. repeat: 0 or 1 once,
 * n times, negative forever. mod NULL or empty: the first player driver.
 * A given handle must be empty (EALREADY); it receives the playback and
 * is cleared when the playback ends. */
int  play_tone(struct play **playp, struct player *player, struct mbuf *tone,
	       uint32_t srate, uint8_t ch, int repeat, const char *mod,
	       const char *dev);
/* Plays a WAV file (16-bit PCM, A-law or mu-law). The name may carry a
 * repeat count and a pause in ms: "ring.wav,3,2000"; a repeat field that
 * starts with '-' plays forever. ENOSYS for other sample formats. */
int  play_file(struct play **playp, struct player *player,
	       const char *filename, int repeat, const char *mod,
	       const char *dev);
void play_set_finish_handler(struct play *play, play_finish_h *fh,
			     void *arg);
