// The audio object's record, shared by its two source files: the object
// itself (audio.cpp) and its send path (audio_tx.cpp).
#pragma once

#include "audio.h"
#include "aucodec.h"
#include "ausrc.h"
#include "conf.h"
#include "svguard.h"

#include <atomic>
#include <mutex>
#include <thread>

struct aurecv;
struct svaubuf;

enum {
	AUDIO_SAMPC = 5760,          /* samples of one frame at most */
	AUDIO_RTP_SIZE = 4112,       /* one packet with its header room */
	AUDIO_EVENT_SIZE = 80,
	AUDIO_HEADROOM = 16,         /* RTP header and extension header */
	AUDIO_KEY_RELEASE = 4,
};

/* The parameters of a new encoder state: the codec's own. */
inline constexpr struct audio_encoder_param audio_encoder_defaults = {
	0, -1, -1};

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
	bool src_live SV_GUARDED_BY(tx_lock); /* the source is installed */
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
	audio_fallback_h *fallbackh;
	void *arg;

	struct echo_hooks echo;
	void *echo_st;
	struct audio_tap tap;
	void *tap_st;

	/* What the opening makes off the core thread (audio_open.cpp): chosen
	 * and installed on the core thread, made on the opener's thread in
	 * between, while the core thread leaves these fields alone. */
	struct {
		const struct aucodec *enc;   /* an encoder state to make */
		char *enc_params;
		void *enc_st;
		int enc_err;
		const struct list *ausrcl;   /* a source to open */
		struct ausrc_prm src_prm;
		void *ausrc_st;
		int src_err;
		int src_named_err;           /* the named device's, when the
					      * default one was opened instead */
		int serial;                  /* of the running opening */
		std::thread thr;
	} opening;
	struct mqueue *mq;           /* the opener's end, to the core thread */
};

/* The send path (audio_tx.cpp). audio_tx_start chooses the source that
 * the opening opens: audio_tx_open_run on the opener's thread,
 * audio_tx_open_install on the core thread (its error is logged); the
 * source's frames count from the install on. */
int  audio_tx_start(struct audio *a, const struct list *ausrcl);
void audio_tx_stop(struct audio *a);
void audio_tx_open_run(struct audio *a);
int  audio_tx_open_install(struct audio *a);
/* Stops the source (without the TX lock: releasing joins the driver's
 * thread, whose read handler takes it). */
void audio_tx_source_release(struct audio *a);
/* Flushes the encoder filters (takes the TX lock). */
void audio_tx_filters_flush(struct audio *a);
int  audio_tx_print_pipeline(struct re_printf *pf, const struct audio *a);

/* The opening (audio_open.cpp, core thread): its message queue, made with
 * the object; the start of an opening when a negotiation left something
 * to make (else, and at its end, the note that the audio started); its
 * release with the object. */
int  audio_open_init(struct audio *a);
void audio_open_start(struct audio *a);
void audio_open_release(struct audio *a);
/* The log of both pipelines, once both codecs are set. */
void audio_started_note(struct audio *a);
