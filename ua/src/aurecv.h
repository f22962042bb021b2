// The receive side of an audio object: decodes the packets of a call (or
// hands them to the receive engine) and feeds the player, whose pull trims
// the delay after a stall, catches up a delay that stays high, conceals
// underruns and keeps the statistics window. Packets arrive on the core
// thread under the main lock; the player pulls on its own thread under the
// player lock (main before player when both are taken).
#pragma once

#include "audio.h"

struct aufilt_dec_st;
struct aurecv;
struct config_audio;

int  aurecv_alloc(struct aurecv **arp, const struct config_audio *cfg,
		  size_t sampc, uint32_t ptime);
/* lostc: packets missing before this one. */
void aurecv_receive(struct aurecv *ar, const struct rtp_header *hdr,
		    struct mbuf *mb, unsigned lostc);
/* Sets the decoder and makes its state now. */
int  aurecv_decoder_set(struct aurecv *ar, const struct aucodec *ac, int pt,
			const char *params);
/* Opens the player now (nothing without a decoder or with a player). */
int  aurecv_start_player(struct aurecv *ar, const struct list *auplayl);

/* The same two, left to an opening off the core thread: choose notes what
 * to make (core thread); open_run makes the decoder state and opens the
 * player (any one thread, while the core thread leaves the object's
 * opening alone); open_install puts them in place and logs (core thread).
 * Packets that arrive before the decoder state is installed are dropped;
 * the player pulls silence until the decoder is there. */
int  aurecv_decoder_choose(struct aurecv *ar, const struct aucodec *ac,
			   int pt, const char *params);
void aurecv_player_choose(struct aurecv *ar, const struct list *auplayl);
bool aurecv_open_pending(const struct aurecv *ar);
void aurecv_open_run(struct aurecv *ar);
/* The first error of the opening (both are logged). */
int  aurecv_open_install(struct aurecv *ar);
/* Stops the player and forgets the decoder (its state stays). */
void aurecv_stop(struct aurecv *ar);
void aurecv_stop_auplay(struct aurecv *ar);
/* Drops the buffered audio and the decoder filters. */
void aurecv_flush(struct aurecv *ar);
/* The remote source restarted: forget its timestamps and buffered audio. */
void aurecv_reset(struct aurecv *ar);
/* Copies the window and starts a new one. */
void aurecv_window(struct aurecv *ar, struct rx_window *w);
uint64_t aurecv_latency(const struct aurecv *ar);
const struct aucodec *aurecv_codec(const struct aurecv *ar);
int  aurecv_payload_type(const struct aurecv *ar);
void *aurecv_engine_state(const struct aurecv *ar);
int  aurecv_set_module(struct aurecv *ar, const char *mod);
int  aurecv_set_device(struct aurecv *ar, const char *dev);
/* The player's driver and device as set (NULL when none was). */
const char *aurecv_player_module(const struct aurecv *ar);
const char *aurecv_player_device(const struct aurecv *ar);
int  aurecv_filt_append(struct aurecv *ar, struct aufilt_dec_st *st);
bool aurecv_filt_empty(const struct aurecv *ar);
bool aurecv_player_started(const struct aurecv *ar);
void aurecv_set_echo(struct aurecv *ar, const struct echo_hooks *eh,
		     void *state);
void aurecv_set_tap(struct aurecv *ar, const struct audio_tap *tap,
		    void *state);
int  aurecv_print_pipeline(struct re_printf *pf, const struct aurecv *ar);
