// The binding of the adaptive receive engine: the receive-engine table
// through which the audio receiver hands a call's packets to the engine
// and pulls decoded audio from it, and the engine's figures for the call's
// statistics.
#pragma once

#include "compat.h"
#include "aucodec.h"
#include "audio.h"

/* Keeps the engine's delay range, start delay and Opus decoder complexity
 * for every engine the table creates, and installs the table. */
int  rxengine_init(int32_t min_ms, int32_t max_ms, int32_t start_ms,
		   int32_t complexity);
void rxengine_close(void);
/* The installed table; NULL before rxengine_init and after
 * rxengine_close. */
const struct recv_engine *rxengine_table(void);
/* Adds "jb" = "neteq" and the engine's delay, target and shares to od for
 * an engine state the table created; ENOENT for none or when the engine
 * has no figures. */
int  rxengine_state_stats(void *state, struct odict *od);
/* The same for the engine that serves a call's audio. */
int  rxengine_stats(const struct audio *a, struct odict *od);
