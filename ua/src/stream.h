// A media stream: one "m=" line of a call's SDP with the RTP/RTCP socket
// pair, the receiver, the send gate, the directions, the remote addresses,
// the RTCP statistics and the RTP timeout. Main loop, except stream_send
// (the audio sending thread) and the statistics accessors.
#pragma once

#include "compat.h"
#include "conf.h"
#include "rtprecv.h"

struct menc;
struct menc_sess;
struct stream;
struct svjbuf_stat;

enum media_type {
	MEDIA_AUDIO = 0,
	MEDIA_VIDEO,
};

/* What the stream's owner gives it. */
struct stream_param {
	bool use_rtp;       /* create the socket pair and the receiver */
	bool rtcp_mux;      /* the line allows RTP/RTCP multiplexing */
	int af;             /* address family of the call's local address */
	const char *cname;  /* RTCP canonical name */
	/* The line's media encryption and the call's session of it (the
	 * stream takes a reference); both NULL for plain RTP. */
	const struct menc *menc;
	struct menc_sess *menc_sess;
};

typedef void (stream_rtcp_h)(struct stream *strm, struct rtcp_msg *msg,
			     void *arg);
typedef void (stream_error_h)(struct stream *strm, int err, void *arg);

/* rtph, rtcph and pth receive arg; the stream is appended to streaml. */
int  stream_alloc(struct stream **sp, struct list *streaml,
		  const struct stream_param *prm, const struct config_avt *cfg,
		  struct sdp_session *sdp_sess, enum media_type type,
		  bool offerer, stream_rtp_h *rtph, stream_rtcp_h *rtcph,
		  stream_pt_h *pth, void *arg);

/* Applies the remote SDP of the media line after an offer or answer. */
int  stream_update(struct stream *strm);
/* The source of the SIP message that carried the remote SDP: RTP from its
 * host counts as the peer's at the start of the media (rtpsrc.h). */
void stream_set_sip_source(struct stream *strm, const struct sa *src);
int  stream_enable_rx(struct stream *strm, bool enable);
int  stream_enable_tx(struct stream *strm, bool enable);
bool stream_is_ready(const struct stream *strm);
/* pt -1: the sending payload type. 0 without sending while the gate is
 * closed. Safe on the audio sending thread. */
int  stream_send(struct stream *strm, bool ext, bool marker, int pt,
		 uint32_t ts, struct mbuf *mb);
void stream_update_encoder(struct stream *strm, int pt_enc);
void stream_hold(struct stream *strm, bool hold);
void stream_set_ldir(struct stream *strm, enum sdp_dir dir);
enum sdp_dir stream_ldir(const struct stream *strm);
void stream_flush(struct stream *strm);
void stream_set_srate(struct stream *strm, uint32_t srate_tx,
		      uint32_t srate_rx);
/* Ends the stream with ETIMEDOUT (error handler) after timeout_ms without
 * RTP or RTCP in a sendrecv stream; 0 disarms. */
void stream_enable_rtp_timeout(struct stream *strm, uint32_t timeout_ms);
void stream_set_session_handlers(struct stream *strm,
				 stream_rtpestab_h *rtpestabh,
				 stream_rtcp_h *rtcph,
				 stream_error_h *errorh, void *arg);
int  stream_start_rtcp(struct stream *strm);
/* Runs the encryption module's media handler (again); 0 without one. */
int  stream_start_mediaenc(struct stream *strm);
/* The call's answer to the module's "Secure": with a module that waits
 * for security, sending may start from now on. */
void stream_set_secure(struct stream *strm, bool secure);
bool stream_is_secure(const struct stream *strm);
void stream_process_rtcp(struct stream *strm, struct rtcp_msg *msg);

struct sdp_media *stream_sdpmedia(const struct stream *strm);
struct rtp_sock *stream_rtp_sock(const struct stream *strm);
/* The receiver, whose entries the RTP socket calls. */
struct rtprecv *stream_rtprecv(const struct stream *strm);
const char *stream_mid(const struct stream *strm);
int  stream_type(const struct stream *strm);
const char *stream_name(const struct stream *strm);
int  stream_pt_enc(const struct stream *strm);
int  stream_ssrc_rx(const struct stream *strm, uint32_t *ssrc);
const struct rtcp_stats *stream_rtcp_stats(const struct stream *strm);
int  stream_jbuf_stats(const struct stream *strm, struct svjbuf_stat *st);
/* The receiver found one of our own packets come back (an echo that
 * reflects them) at now: its RTP timestamp tells which. */
void stream_echo_back(struct stream *strm, uint32_t ts, uint64_t now);
/* The round trip such packets took, smoothed, in ms; false while none
 * came back. */
bool stream_echo_rtt(const struct stream *strm, uint32_t *ms);
/* The interarrival jitter of the packets received, measured here (not
 * the peer's report), in microseconds; 0 before two packets. */
uint32_t stream_rx_jitter_us(const struct stream *strm);
uint32_t stream_rx_gap_max(const struct stream *strm);
/* Of the packets the sequence numbers expected, the number and the
 * percentage that never arrived. */
uint32_t stream_rx_lost(const struct stream *strm);
double stream_rx_loss_pct(const struct stream *strm);
/* Received packets dropped: from an address, or of an SSRC, that is not
 * the call's; of a payload type neither side negotiated. */
uint32_t stream_rx_foreign(const struct stream *strm);
uint32_t stream_rx_foreign_pt(const struct stream *strm);
/* Our number of the codec that a received payload type stands for, -1
 * when neither side negotiated it. */
int stream_rx_pt(const struct stream *strm, uint8_t pt);
uint32_t stream_metric_get_tx_n_packets(const struct stream *strm);
uint32_t stream_metric_get_tx_n_err(const struct stream *strm);
double   stream_metric_get_tx_avg_bitrate(const struct stream *strm);
uint32_t stream_metric_get_rx_n_packets(const struct stream *strm);
uint32_t stream_metric_get_rx_n_err(const struct stream *strm);
double   stream_metric_get_rx_avg_bitrate(const struct stream *strm);
int  stream_print(struct re_printf *pf, const struct stream *strm);
int  stream_debug(struct re_printf *pf, const struct stream *strm);

/* +1 when the RTP timestamp wrapped forward from old to new, -1 when it
 * stepped back across the wrap, else 0. */
int timestamp_wrap(uint32_t ts_new, uint32_t ts_old);
