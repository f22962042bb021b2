// The binding of the adaptive receive engine: the receive-engine table
// through which the audio receiver hands a call's packets to the engine
// and pulls decoded audio from it, and the engine's figures for the call's
// statistics.
#pragma once

#include "compat.h"

/* The codec record of the engine's codec registry, as far as the binding
 * reads it (its leading fields, in the registry's order). */
struct aucodec {
	struct le le;
	const char *pt;      /* static payload type, NULL: dynamic */
	const char *name;
	uint32_t srate;      /* audio rate */
	uint32_t crate;      /* RTP clock rate, 0: the audio rate */
	uint8_t ch;          /* audio channels */
	uint8_t pch;         /* channels in SDP, 0: none */
};

/* The audio receiver's receive-engine table. */
typedef int  (recv_engine_alloc_h)(void **statep, const struct aucodec *ac,
				   uint8_t pt, void *arg);
typedef void (recv_engine_free_h)(void *state);
typedef int  (recv_engine_insert_h)(void *state, const struct rtp_header *hdr,
				    const uint8_t *payload, size_t len);
typedef int  (recv_engine_get_h)(void *state, int16_t *sampv, size_t *sampc,
				 uint32_t *srate, uint8_t *ch);
typedef void (recv_engine_flush_h)(void *state);
typedef int  (recv_engine_delay_h)(void *state);

struct recv_engine {
	recv_engine_alloc_h *alloc;
	recv_engine_free_h *free;
	recv_engine_insert_h *insert;
	recv_engine_get_h *get;
	recv_engine_flush_h *flush;
	recv_engine_delay_h *delay_ms;
	void *arg;
};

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
int  rxengine_stats(void *state, struct odict *od);
