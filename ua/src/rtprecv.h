// The receiving half of a media stream: accepts RTP packets and RTCP
// messages from the call's peer only, and of those one stream (rtpsrc.h),
// drops packets of payload types neither side negotiated (rtppt.h),
// follows the restarts of the sequence numbers (rtpseq.h), detects
// payload-type changes and telephone events, repairs timestamp restarts,
// and queues the packets in the jitter buffer (or hands them on at once).
// Main loop only.
#pragma once

#include "compat.h"
#include "conf.h"

struct metric;
struct rtprecv;
struct stream;
struct svjbuf;

enum { RTPEXT_DECODE_MAX = 8 };

/* The media owner's packet consumer: lostc packets were missing before
 * this one; reset: the remote source changed, or restarted its sequence
 * numbers, since the last packet. */
typedef void (stream_rtp_h)(const struct rtp_header *hdr,
			    const struct rtpext *extv, size_t extc,
			    struct mbuf *mb, unsigned lostc, bool reset,
			    void *arg);
/* A packet whose payload type differs from the last one's (and every
 * telephone event); non-zero drops the packet. */
typedef int  (stream_pt_h)(uint8_t pt, struct mbuf *mb, void *arg);
/* The first RTP packet of the stream arrived. */
typedef void (stream_rtpestab_h)(struct stream *strm, void *arg);

int  rtprecv_alloc(struct rtprecv **rxp, struct stream *strm,
		   const char *name, const struct config_avt *cfg,
		   stream_rtp_h *rtph, stream_pt_h *pth, void *arg);

/* The RTP socket's entries. */
void rtprecv_decode(const struct sa *src, const struct rtp_header *hdr,
		    struct mbuf *mb, void *arg);
/* The RTP socket's screen (a UDP helper that sees each packet first):
 * true drops a packet that is not the call's. */
bool rtprecv_screen(struct sa *src, struct mbuf *mb, void *arg);
void rtprecv_handle_rtcp(const struct sa *src, struct rtcp_msg *msg,
			 void *arg);

/* Puts the receiver's screen on the socket's RTP and RTCP sockets, ahead
 * of the encryption's hooks: what comes from an address that is not the
 * call's goes no further. NULL takes it off: before the socket goes. */
int  rtprecv_set_socket(struct rtprecv *rx, struct rtp_sock *rtp);
void rtprecv_enable(struct rtprecv *rx, bool enable);
void rtprecv_enable_mux(struct rtprecv *rx, bool enable);
/* The peer's SDP addresses: RTP is taken from there, or from where its
 * first packets come (rtpsrc.h). */
void rtprecv_expect(struct rtprecv *rx, const struct sa *rtp,
		    const struct sa *rtcp);
/* Where the SIP message with the peer's SDP came from: RTP from its host
 * is the peer's more likely than a stranger's (rtpsrc.h). */
void rtprecv_expect_sip(struct rtprecv *rx, const struct sa *sip);
/* After an offer or answer: the payload types taken in (rtppt.h). */
void rtprecv_set_formats(struct rtprecv *rx, const struct sdp_media *m);
/* Our number of the codec that a received payload type stands for (the
 * number the owner sees), -1 when it is not the call's. */
int  rtprecv_local_pt(struct rtprecv *rx, uint8_t pt);
void rtprecv_set_ssrc(struct rtprecv *rx, uint32_t ssrc);
int  rtprecv_get_ssrc(struct rtprecv *rx, uint32_t *ssrc);
uint64_t rtprecv_ts_last(struct rtprecv *rx);
void rtprecv_set_ts_last(struct rtprecv *rx, uint64_t ts);
/* The largest silence before an accepted packet since the last call. */
uint32_t rtprecv_gap_max(struct rtprecv *rx);
/* Packets the sequence numbers expected that never arrived, and while
 * a receiving stream hears nothing at all from its peer (no RTP, no
 * RTCP) for 8 s or more, one for each packet time of that silence. */
uint32_t rtprecv_lost(struct rtprecv *rx);
/* Packets dropped: from an address, or of an SSRC, that is not the
 * call's (foreign); of a payload type neither side negotiated. */
uint32_t rtprecv_foreign(struct rtprecv *rx);
uint32_t rtprecv_foreign_pt(struct rtprecv *rx);
void rtprecv_flush(struct rtprecv *rx);
struct svjbuf *rtprecv_jbuf(const struct rtprecv *rx);
struct metric *rtprecv_metric(const struct rtprecv *rx);
void rtprecv_set_srate(struct rtprecv *rx, uint32_t srate);
void rtprecv_set_handlers(struct rtprecv *rx, stream_rtpestab_h *estabh,
			  void *arg);
int  rtprecv_debug(struct re_printf *pf, struct rtprecv *rx);
