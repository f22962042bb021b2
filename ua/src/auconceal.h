// Loss concealment for the player: hides an underrun of the decoded audio
// by repeating the last pitch periods of the speech received before it,
// fading out over 60 ms, and cross-fades back into the real audio when it
// returns. Interleaved 16-bit samples of one rate and channel count; the
// caller serialises the calls (no lock of its own).
#pragma once

#include "compat.h"

struct auconceal;

int  auconceal_alloc(struct auconceal **acp, uint32_t srate, uint8_t ch);
/* Replaces sampc samples (all channels) by concealment. */
void auconceal_fill(struct auconceal *ac, int16_t *sampv, size_t sampc);
/* A good frame: ends a loss with a cross-fade, then joins the history. */
void auconceal_good(struct auconceal *ac, int16_t *sampv, size_t sampc);
/* The player was away: the next good frame fades in from silence. */
void auconceal_restart(struct auconceal *ac);
/* Samples per channel concealed so far. */
uint64_t auconceal_frames(const struct auconceal *ac);
