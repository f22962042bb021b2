// The audio object of a call and the process-wide hook tables through which
// other parts of the system see every call's audio.
//
// The audio object owns the call's audio stream, the send side (source,
// encoder, send buffer and the send passes that run on the source's
// thread) and the receive side (decoder, decoded-audio buffer, player),
// and the telephone events in both directions. It runs on the core
// thread; the source and player threads reach it only through its locks,
// the stream's send and the hook tables, and the thread that opens its
// codec states and drivers only through its opening (audio_open.cpp).
#pragma once

#include "compat.h"

struct aucodec;
struct audio;
struct config;
struct sdp_session;
struct stream;
struct stream_param;

/* Echo unit: one state per audio object, fed with every played frame and
 * every captured frame (changed in place). Any operation but alloc may be
 * NULL. The state must be a reference-counted (mem_) object. */
typedef int  (echo_alloc_h)(void **statep, void *arg);
typedef void (echo_play_h)(void *state, const struct auframe *af);
typedef void (echo_capture_h)(void *state, struct auframe *af);

struct echo_hooks {
	echo_alloc_h *alloc;
	echo_play_h *play;
	echo_capture_h *capture;
	void *arg;
};

/* Audio taps: copies of a call's RTP packets and frames for the call
 * recorder, memos and delay probes. */
typedef int  (tap_alloc_h)(void **statep, struct audio *au, void *arg);
typedef void (tap_rtp_recv_h)(void *state, const struct rtp_header *hdr,
			      const uint8_t *payload, size_t len);
typedef void (tap_rtp_send_h)(void *state, uint8_t pt, uint32_t ts,
			      bool marker, const uint8_t *payload, size_t len);
typedef void (tap_rtcp_recv_h)(void *state, const struct rtcp_msg *msg);
typedef void (tap_play_frame_h)(void *state, const struct auframe *af);
typedef void (tap_capture_frame_h)(void *state, const struct auframe *af,
				   bool processed);

struct audio_tap {
	tap_alloc_h *alloc;
	tap_rtp_recv_h *rtp_recv;
	tap_rtp_send_h *rtp_send;
	tap_rtcp_recv_h *rtcp_recv;
	tap_play_frame_h *play_frame;
	tap_capture_frame_h *capture_frame;
	void *arg;
};

/* Receive engine: a jitter buffer and decoder that replaces the receive
 * side's own for the calls whose decoder is set up while it is installed.
 * get fills at most *sampc (1920) interleaved 16-bit samples; insert's
 * result is not used; delay_ms gives the engine's delay (negative: none).
 * flush and delay_ms may be NULL. */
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

/* The process-wide tables (a plain store, core thread). An audio object
 * takes the echo and tap tables when it is created; the receive engine is
 * taken at every decoder set-up. NULL removes a table. */
void audio_set_echo(const struct echo_hooks *hooks);
void audio_set_tap(const struct audio_tap *tap);
void audio_set_recv_engine(const struct recv_engine *re);

/* Statistics of the played audio since the last read. */
struct rx_window {
	uint32_t min_ms;        /* lowest buffered ms */
	uint32_t max_ms;        /* highest buffered ms */
	uint32_t underruns;
	uint32_t underrun_ms;
	uint32_t caught_up_ms;  /* delay dropped in quiet frames */
};

/* What a line chooses for its calls' audio instead of the configuration;
 * empty names and a zero payload type keep the configuration's. */
struct audio_line {
	const char *ausrc_mod;
	const char *ausrc_dev;
	const char *auplay_mod;
	const char *auplay_dev;
	uint8_t telev_pt;
};

/* An incoming DTMF key; end: the key was released. */
typedef void (audio_event_h)(int key, bool end, void *arg);
/* A source driver's report: err 0 when the source ended (a file played
 * out), else a device error. */
typedef void (audio_err_h)(int err, const char *str, void *arg);
/* The source named (driver mod, device dev) could not be opened as the
 * send path started: the driver's default device captures instead. */
typedef void (audio_fallback_h)(const char *mod, const char *dev, void *arg);

int  audio_alloc(struct audio **ap, struct list *streaml,
		 const struct stream_param *stream_prm,
		 const struct config *cfg, const struct audio_line *line,
		 struct sdp_session *sdp_sess, uint32_t ptime,
		 const struct list *aucodecl, bool offerer,
		 audio_event_h *eventh, audio_err_h *errh, void *arg);
/* Applies a negotiation: codecs, filters, and the directions. What takes
 * time (a new codec state, opening the player or the source) is left to
 * an opening on a thread of its own, so that the core thread goes on at
 * once; the opening's end comes back to the core thread through the
 * object's message queue, which puts the results in place. Errors of the
 * opening are logged there, and the call goes on without that part. */
int  audio_update(struct audio *a);
/* Waits for a running opening and puts its results in place now (core
 * thread); 0 or the opening's first error. Every later change of the
 * audio does it first. */
int  audio_open_finish(struct audio *a);
void audio_stop(struct audio *a);
/* Reads the remote attributes ("ptime"). */
void audio_sdp_attr_decode(struct audio *a);

int  audio_set_player(struct audio *a, const char *mod, const char *dev);
int  audio_set_source(struct audio *a, const char *mod, const char *dev);
/* Tells fallbackh (with the arg given to audio_alloc) of a source that
 * the default device stands in for; never once the object is being
 * released. */
void audio_set_fallback_handler(struct audio *a, audio_fallback_h *fallbackh);
void audio_mute(struct audio *a, bool muted);
/* Sends a DTMF key as telephone events; the key 4 releases it. */
int  audio_send_digit(struct audio *a, char key);
uint32_t audio_tx_buffered_ms(const struct audio *a);

struct audio_encoder_param;
int  audio_set_encoder_param(struct audio *a,
			     const struct audio_encoder_param *prm);
int  audio_set_conference(struct audio *a, bool conference);
bool audio_is_conference(const struct audio *a);

const struct aucodec *audio_codec(const struct audio *a, bool tx);
struct stream *audio_strm(const struct audio *a);
uint64_t audio_jb_current_value(const struct audio *a);
void audio_rx_window(const struct audio *a, struct rx_window *w);
void *audio_recv_engine_state(const struct audio *a);
void *audio_echo_state(const struct audio *a);
void *audio_tap_state(const struct audio *a);

/* The "X-RTP-Stat" value for the request that ends a call with this audio,
 * whose setup took setup_s and which lasted duration_s; laddr is the
 * call's local SDP address. 1 when no RTCP report counted the packets sent
 * (nothing useful to say); 0 and nothing printed without an audio object. */
int rtpstat_print(struct re_printf *pf, const struct audio *a,
		  uint32_t setup_s, uint32_t duration_s, const struct sa *laddr);
