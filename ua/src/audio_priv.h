// The audio object's record, shared by its two source files: the object
// itself (audio.cpp) and its send path (audio_tx.cpp).
#pragma once

#include "audio.h"
#include "ausrc.h"
#include "conf.h"
#include "svguard.h"

#include <atomic>
#include <mutex>

struct aurecv;
struct svaubuf;

enum {
	AUDIO_SAMPC = 5760,          /* samples of one frame at most */
	AUDIO_RTP_SIZE = 4112,       /* one packet with its header room */
	AUDIO_EVENT_SIZE = 80,
	AUDIO_HEADROOM = 16,         /* RTP header and extension header */
	AUDIO_KEY_RELEASE = 4,
};

struct audio {
	/* Send side (the TX lock guards what the source's thread shares). */
	const struct ausrc *ausrc;
	void *ausrc_st;
	struct ausrc_prm ausrc_prm SV_GUARDED_BY(tx_lock);
	const struct aucodec *enc;
	void *enc_st;
	struct svaubuf *aubuf;
	size_t aubuf_maxsz SV_GUARDED_BY(tx_lock);
	struct list filtl SV_GUARDED_BY(tx_lock); /* encoder filters, in order */
	struct mbuf *mb;
	struct mbuf *mb_ev;
	char *src_mod;
	char *src_dev;
	void *sampv;
	uint32_t ptime SV_GUARDED_BY(tx_lock);
	uint64_t ts_ext SV_GUARDED_BY(tx_lock);
	uint32_t ts_tel SV_GUARDED_BY(tx_lock);
	size_t psize SV_GUARDED_BY(tx_lock); /* bytes of source audio per packet */
	bool marker;
	std::atomic<bool> muted;
	int cur_key;
	enum sample_fmt src_fmt SV_GUARDED_BY(tx_lock);
	enum sample_fmt enc_fmt;
	uint64_t overruns SV_GUARDED_BY(tx_lock);
	uint64_t underruns SV_GUARDED_BY(tx_lock);
	size_t prime;                /* packets buffered before sending */
	bool primed SV_GUARDED_BY(tx_lock);
	size_t pass_bytes SV_GUARDED_BY(tx_lock); /* captured, not yet passed */
	mutable std::mutex tx_lock;
	int telev_rpt;               /* the peer's telephone-event type, -1 */

	struct aurecv *aur;
	struct stream *strm;
	struct telev *telev SV_GUARDED_BY(tx_lock);
	struct config_audio cfg;
	bool started;
	bool conference;

	audio_event_h *eventh;
	audio_err_h *errh;
	void *arg;

	struct echo_hooks echo;
	void *echo_st;
	struct audio_tap tap;
	void *tap_st;
};

/* The send path (audio_tx.cpp). */
int  audio_tx_start(struct audio *a, const struct list *ausrcl);
void audio_tx_stop(struct audio *a);
/* Stops the source (without the TX lock: releasing joins the driver's
 * thread, whose read handler takes it). */
void audio_tx_source_release(struct audio *a);
/* Flushes the encoder filters (takes the TX lock). */
void audio_tx_filters_flush(struct audio *a);
int  audio_tx_print_pipeline(struct re_printf *pf, const struct audio *a);
