// The RTP receiver of a media stream.
#include "rtprecv.h"
#include "log.h"
#include "menc_srtp.h"
#include "metric.h"
#include "rtppt.h"
#include "rtpseq.h"
#include "rtpsrc.h"
#include "stream.h"
#include "svjbuf.h"

#include <algorithm>
#include <mutex>

enum {
	RTCP_ON_RTP_LO = 64,
	RTCP_ON_RTP_HI = 95,
	TS_TRACK_MAX = 50,         /* sequence steps the repair follows */
	JBUF_SLACK_MS = 10,        /* a due packet waits for an arrival */
	/* Nothing at all from the peer, neither RTP nor RTCP, for this
	 * long is an outage: a peer that is there but quiet (it suppresses
	 * silence) still sends its RTCP reports, at least every 7.5 s (5 s
	 * at the least, randomised up to one and a half times). */
	OUTAGE_MS = 8000,
	PTIME_DEFAULT_MS = 20,     /* packet time until one is seen */
	PTIME_MAX_MS = 120,        /* a longer step is a pause */
	SCREEN_LAYER = 0,          /* below the encryption's hooks */
};

struct rtprecv {
	char *name;
	struct metric *metric;
	struct svjbuf *jbuf;
	bool enabled;
	uint64_t enabled_at;      /* ms; when receiving was last turned on */
	uint64_t ts_last;         /* ms; 0: none */
	uint64_t rtp_last;        /* ms, of the last RTP packet; 0: none */
	uint64_t rtcp_last;       /* ms, of the last RTCP message; 0: none */
	uint32_t gap_max;         /* ms */
	uint32_t ssrc;
	bool ssrc_set;
	/* The address and SSRC played, the payload types taken, and what
	 * was dropped for another address or SSRC (foreign) or for a type
	 * neither side negotiated. */
	struct rtpsrc src;
	struct rtppt pts;
	uint32_t n_foreign;
	uint32_t n_foreign_pt;
	bool foreign_told;        /* since the address was taken */
	bool other_ssrc_told;     /* since the SSRC plays */
	bool restarted;           /* the source changed or restarted its
				   * numbering since the last packet handed on */
	int32_t pseq;             /* last sequence handed on; -1: none */
	/* The numbering of the current source; lost_before: lost under
	 * earlier sources. */
	struct rtpseq seq;
	uint32_t lost_before;
	uint32_t seq_ts;          /* timestamp of the highest packet */
	uint32_t ptime_units;     /* packet time in RTP units; 0: unknown */
	uint32_t srate;
	bool rtp_estab;
	std::mutex lock;

	struct stream *strm;
	struct rtp_sock *rtp;
	/* The sockets' first look at each packet (rtprecv_set_socket). */
	struct udp_helper *screen_rtp;
	struct udp_helper *screen_rtcp;
	stream_pt_h *pth;
	stream_rtp_h *rtph;
	stream_rtpestab_h *estabh;
	void *arg;
	void *estab_arg;

	int32_t pt;               /* of the last checked packet; -1: none */
	int32_t pt_telev;         /* telephone events; -1: none */
	uint32_t pt_foreign[4];   /* bits: types not negotiated, logged */
	struct tmr tmr_jbuf;

	/* Timestamp restart repair. */
	uint32_t ts_offset;
	uint32_t ts_prev;
	uint32_t ts_step;
	uint16_t ts_seq;
	bool ts_track;
};

namespace {

void rtprecv_destructor(void *arg)
{
	struct rtprecv *rx = (struct rtprecv *)arg;

	tmr_cancel(&rx->tmr_jbuf);
	mem_deref(rx->screen_rtp);
	mem_deref(rx->screen_rtcp);
	mem_deref(rx->metric);
	mem_deref(rx->name);
	mem_deref(rx->jbuf);
	mem_destruct(rx);
}

/* A sender that restarts its timestamps without a new SSRC (a marker
 * packet whose timestamp steps back) keeps a continuous series here: the
 * restart is corrected by the learnt step and the correction stays. */
void ts_repair(struct rtprecv *rx, struct rtp_header *hdr)
{
	hdr->ts += rx->ts_offset;

	if (!rx->ts_track) {
		rx->ts_track = true;
		rx->ts_prev = hdr->ts;
		rx->ts_seq = hdr->seq;
		return;
	}

	const uint16_t d = (uint16_t)(hdr->seq - rx->ts_seq);
	if (!d || d > TS_TRACK_MAX)
		return;

	const int32_t adv = (int32_t)(hdr->ts - rx->ts_prev);
	if (hdr->m && adv < 0) {
		if (rx->ts_step) {
			const uint32_t fixed = rx->ts_prev + rx->ts_step * d;
			const uint32_t diff = fixed - hdr->ts;
			_debug("rtprecv: %s: timestamps restart %d units back\n",
			       rx->name, (int32_t)diff);
			rx->ts_offset += diff;
			hdr->ts = fixed;
		}
	}
	else if (d == 1 && adv >= 1 && !hdr->m) {
		rx->ts_step = (uint32_t)adv;
	}

	rx->ts_prev = hdr->ts;
	rx->ts_seq = hdr->seq;
}

void hand_on(struct rtprecv *rx, const struct rtp_header *hdr,
	     struct mbuf *mb, unsigned lostc)
{
	struct rtpext extv[RTPEXT_DECODE_MAX];
	size_t extc = 0;

	if (hdr->ext && mb && hdr->x.len) {
		const size_t len = hdr->x.len * 4u;

		if (hdr->x.type != RTPEXT_TYPE_MAGIC) {
			_debug("rtprecv: unknown ext type ignored (0x%04x)\n",
			       hdr->x.type);
		}
		else if (mb->pos < len) {
			_warning("rtp_receiver: corrupt rtp packet, not enough"
				 " space for rtpext of %zu bytes\n", len);
			return;
		}
		else {
			struct mbuf view = *mb;
			view.pos = mb->pos - len;
			view.end = mb->pos;
			while (extc < RTPEXT_DECODE_MAX) {
				int err = rtpext_decode(&extv[extc], &view);
				if (err == ENOENT)
					break;
				if (err) {
					_warning("rtp_receiver: rtpext_decode"
						 " failed (%m)\n", err);
					return;
				}
				++extc;
			}
		}
	}

	bool reset;
	{
		std::lock_guard<std::mutex> lk(rx->lock);
		reset = rx->restarted;
		rx->restarted = false;
	}
	rx->rtph(hdr, extv, extc, mb, lostc, reset, rx->arg);
}

/* Packets missing before seq, from the last sequence handed on. */
unsigned lost_count(struct rtprecv *rx, uint16_t seq)
{
	std::lock_guard<std::mutex> lk(rx->lock);

	if (rx->pseq < 0) {
		rx->pseq = seq;
		return 0;
	}
	const uint16_t d = (uint16_t)(seq - (uint16_t)rx->pseq);
	if (!d)
		return 0;
	if (d < RTPSEQ_MAX_DROPOUT) {
		rx->pseq = seq;
		return d - 1u;
	}
	if (d > 65535 - RTPSEQ_MAX_MISORDER)
		return 0;
	rx->pseq = seq;
	return 0;
}

/* The packet time the source's timestamps tell: the advance from the
 * highest packet (prev_max) to the next in sequence, unless it is a pause
 * (lock held). */
void ptime_learn(struct rtprecv *rx, enum rtpseq_step step,
		 uint16_t prev_max, uint16_t seq, uint32_t ts)
{
	if (step == RTPSEQ_NEXT && seq == (uint16_t)(prev_max + 1) &&
	    rx->srate) {
		const int32_t adv = (int32_t)(ts - rx->seq_ts);
		if (adv > 0 && (uint64_t)adv * 1000 <=
		    (uint64_t)PTIME_MAX_MS * rx->srate)
			rx->ptime_units = (uint32_t)adv;
	}
	if (step != RTPSEQ_BEHIND && step != RTPSEQ_JUMP)
		rx->seq_ts = ts;
}

/* Packets a silence of the source stands for while it lasts. A packet
 * is lost when its number never arrives, not when none was sent: a peer
 * that suppresses silence sends nothing between its talkspurts and its
 * next packet carries the next number. So a silence counts only as an
 * outage: once nothing at all, neither RTP nor RTCP, came for OUTAGE_MS
 * of a call that should be receiving, one packet for each packet time of
 * the silence. When the packets come back, their sequence numbers tell
 * what was lost instead (lock held). */
uint32_t outage_lost(const struct rtprecv *rx, uint64_t now)
{
	if (!rx->enabled || !rx->rtp_last ||
	    sdp_media_dir(stream_sdpmedia(rx->strm)) != SDP_SENDRECV)
		return 0;

	const uint64_t from = std::max(rx->rtp_last, rx->enabled_at);
	if (now < std::max(from, rx->rtcp_last) + OUTAGE_MS)
		return 0;
	uint64_t ptime_ms = PTIME_DEFAULT_MS;
	if (rx->ptime_units && rx->srate)
		ptime_ms = (uint64_t)rx->ptime_units * 1000 / rx->srate;
	return ptime_ms ? (uint32_t)((now - from) / ptime_ms) : 0;
}

/* Our number of the packet's payload type, -1 when neither side
 * negotiated it: such packets are dropped before anything else counts
 * them. Each such type is told once (lock held). */
int pt_of_call(struct rtprecv *rx, uint8_t pt, const struct sa *src)
{
	const int local = rtppt_local(&rx->pts, pt);
	if (local >= 0)
		return local;

	++rx->n_foreign_pt;
	uint32_t &told = rx->pt_foreign[pt / 32];
	const uint32_t bit = 1u << (pt % 32);
	if (!(told & bit)) {
		told |= bit;
		_info("rtprecv: %s: payload type %u was not negotiated: its"
		      " packets from %J are dropped\n", rx->name, pt, src);
	}
	return -1;
}

/* A packet from an address that is not the call's (lock held). */
void foreign_drop(struct rtprecv *rx, const struct sa *src)
{
	++rx->n_foreign;
	if (rx->foreign_told)
		return;
	rx->foreign_told = true;
	_info("rtprecv: %s: packets from %J are not the call's (it takes"
	      " %J): dropped\n", rx->name, src, &rx->src.addr);
}

/* Whether the packet's address is the call's; learns from it (lock
 * held). */
bool from_call(struct rtprecv *rx, const struct sa *src,
	       const struct rtp_header *hdr, uint64_t now)
{
	switch (rtpsrc_take(&rx->src, src, hdr->ssrc, hdr->seq, now)) {
	case RTPSRC_FOREIGN:
		foreign_drop(rx, src);
		return false;
	case RTPSRC_MOVED:
		rx->foreign_told = false;
		if (!sa_cmp(src, &rx->src.expect, SA_ALL))
			_info("rtprecv: %s: taking RTP from %J (the SDP gave"
			      " %J)\n", rx->name, src, &rx->src.expect);
		return true;
	default:
		return true;
	}
}

/* Whether the packet's SSRC plays: the first one, or one that took over
 * from the one playing (lock held). */
enum rtpsrc_ssrc ssrc_plays(struct rtprecv *rx, const struct sa *src,
			    const struct rtp_header *hdr, uint64_t now)
{
	const uint32_t playing = rx->src.ssrc;
	const enum rtpsrc_ssrc ss = rtpsrc_ssrc(&rx->src, hdr->ssrc, hdr->seq,
						now);
	if (ss == RTPSRC_SSRC_NEW)
		rx->other_ssrc_told = false;
	if (ss != RTPSRC_SSRC_OTHER)
		return ss;
	++rx->n_foreign;
	if (!rx->other_ssrc_told)
		_info("rtprecv: %s: SSRC 0x%x from %J is not the one playing"
		      " (0x%x): dropped\n", rx->name, hdr->ssrc, src, playing);
	rx->other_ssrc_told = true;
	return ss;
}

/* The sockets' first look at a packet, before its decryption, libre's
 * RTP layer and libre's RTCP statistics: RTP and RTCP from an address
 * that is not the call's go no further. Other packets (DTLS, STUN) pass.
 * true: dropped. */
bool screen(struct rtprecv *rx, const struct sa *src, bool rtcp)
{
	std::lock_guard<std::mutex> lk(rx->lock);
	const uint64_t now = media_ms();
	if (rtcp ? rtpsrc_admit_rtcp(&rx->src, src, now)
		 : rtpsrc_admit(&rx->src, src, now))
		return false;
	foreign_drop(rx, src);
	return true;
}

bool screen_rtcp_h(struct sa *src, struct mbuf *mb, void *arg)
{
	return menc_pkt_is_rtp_rtcp(mb) &&
		screen((struct rtprecv *)arg, src, true);
}

void jbuf_schedule(struct rtprecv *rx);

void jbuf_timer(void *arg)
{
	struct rtprecv *rx = (struct rtprecv *)arg;

	for (;;) {
		struct rtp_header hdr;
		struct mbuf *mb = nullptr;
		const int err = svjbuf_get(rx->jbuf, &hdr, &mb);
		if (err && err != EAGAIN)
			break;

		hand_on(rx, &hdr, mb, lost_count(rx, hdr.seq));
		mem_deref(mb);
		if (err != EAGAIN)
			break;
	}

	jbuf_schedule(rx);
}

/* The jitter buffer's timer runs only while a packet waits. In a steady
 * stream a packet falls due about when a later one arrives: the arrival
 * hands on what is due, and the timer, set a little after the due time,
 * only serves when no packet comes. So the main loop wakes once per
 * packet, not twice. */
void jbuf_schedule(struct rtprecv *rx)
{
	const int next = svjbuf_next_due(rx->jbuf);
	if (next < 0) {
		tmr_cancel(&rx->tmr_jbuf);
		return;
	}
	const uint64_t delay = next ? (uint64_t)next + JBUF_SLACK_MS : 0;
	if (!tmr_isrunning(&rx->tmr_jbuf) ||
	    delay < tmr_get_expire(&rx->tmr_jbuf))
		tmr_start(&rx->tmr_jbuf, delay, jbuf_timer, rx);
}

/* The payload-type check: false drops the packet. */
bool pt_accept(struct rtprecv *rx, uint8_t pt, struct mbuf *mb)
{
	if (pt == rx->pt && pt != rx->pt_telev)
		return true;

	const struct sdp_format *fmt =
		sdp_media_lformat(stream_sdpmedia(rx->strm), pt);
	if (fmt && !str_casecmp(fmt->name, "telephone-event"))
		rx->pt_telev = pt;
	rx->pt = pt;

	if (rx->pth(pt, mb, rx->arg))
		return false;
	return pt != rx->pt_telev;
}

/* Whether the packet is the call's: what is not changes nothing but the
 * drop counts (an address that is not the call's, a payload type
 * neither side negotiated, an SSRC that is not the one playing). The
 * header's type becomes our number of it: the owner knows each codec by
 * one number. *ss: where its SSRC stands (lock held). */
bool of_call(struct rtprecv *rx, const struct sa *src, struct rtp_header *h,
	     uint64_t now, enum rtpsrc_ssrc *ss)
{
	if (!from_call(rx, src, h, now))
		return false;
	const int pt = pt_of_call(rx, h->pt, src);
	if (pt < 0)
		return false;
	*ss = ssrc_plays(rx, src, h, now);
	if (*ss == RTPSRC_SSRC_OTHER)
		return false;
	h->pt = (uint8_t)pt;
	return true;
}

/* A packet of the call arrived: the gap before it, the last-packet
 * times, the metrics and the first packet's report (lock held). */
void arrival(struct rtprecv *rx, const struct sa *src, const struct mbuf *mb,
	     uint64_t now)
{
	if (rx->ts_last && now - rx->ts_last > rx->gap_max)
		rx->gap_max = (uint32_t)(now - rx->ts_last);
	rx->ts_last = now;
	rx->rtp_last = now;
	metric_add_packet(rx->metric, mb ? mbuf_get_left(mb) : 0);

	if (rx->rtp_estab)
		return;
	rx->rtp_estab = true;
	if (rx->estabh) {
		_debug("rtprecv: incoming rtp for '%s' established,"
		       " receiving from %J\n", rx->name, src);
		rx->estabh(rx->strm, rx->estab_arg);
	}
}

/* Follows the stream's SSRC and numbering. A new SSRC after another, or
 * a sender that restarted its numbering, starts over: the jitter buffer,
 * the lost counts and the timestamp repair follow the new packets, and
 * the owner is told with the next; true when so (lock held). */
bool follow(struct rtprecv *rx, const struct sa *src,
	    const struct rtp_header *h, const struct mbuf *mb,
	    enum rtpsrc_ssrc ss)
{
	bool restart = false;
	if (ss == RTPSRC_SSRC_NEW) {
		_debug("rtprecv: %s: SSRC changed 0x%x -> 0x%x"
		       " (%zu bytes from %J)\n", rx->name, rx->ssrc, h->ssrc,
		       mb ? mbuf_get_left(mb) : 0, src);
		rx->lost_before += rtpseq_lost(&rx->seq);
		rtpseq_reset(&rx->seq);
		rx->pt = -1;
		rx->pt_telev = -1;
		restart = true;
	}
	else if (ss == RTPSRC_SSRC_FIRST) {
		rx->pseq = (uint16_t)(h->seq - 1);
	}
	if (ss != RTPSRC_SSRC_SAME) {
		rx->ssrc = h->ssrc;
		rx->ssrc_set = true;
	}

	const uint16_t prev_max = rx->seq.max_seq;
	const enum rtpseq_step step = rtpseq_update(&rx->seq, h->seq);
	if (step == RTPSEQ_JUMP) {
		_debug("rtprecv: %s: seq=%u jumps from %u\n", rx->name,
		       h->seq, prev_max);
	}
	else if (step == RTPSEQ_RESTART) {
		_info("rtprecv: %s: sequence numbers restart at %u (were at"
		      " %u)\n", rx->name, h->seq, prev_max);
		restart = true;
	}
	ptime_learn(rx, step, prev_max, h->seq, h->ts);
	if (restart) {
		rx->restarted = true;
		rx->pseq = (uint16_t)(h->seq - 1);
	}
	return restart;
}

} // namespace

bool rtprecv_screen(struct sa *src, struct mbuf *mb, void *arg)
{
	return menc_pkt_is_rtp_rtcp(mb) &&
		screen((struct rtprecv *)arg, src, menc_pkt_is_rtcp(mb));
}

int rtprecv_alloc(struct rtprecv **rxp, struct stream *strm,
		  const char *name, const struct config_avt *cfg,
		  stream_rtp_h *rtph, stream_pt_h *pth, void *arg)
{
	if (!rxp || !str_isset(name) || !cfg)
		return EINVAL;

	struct rtprecv *rx = mem_new<struct rtprecv>(rtprecv_destructor);
	if (!rx)
		return ENOMEM;

	rx->strm = strm;
	rx->rtph = rtph;
	rx->pth = pth;
	rx->arg = arg;
	rx->pseq = -1;
	rx->pt = -1;
	rx->pt_telev = -1;
	rtppt_update(&rx->pts, nullptr);

	int err = str_dup(&rx->name, name);
	if (err)
		goto out;

	if (stream_type(strm) == MEDIA_AUDIO && cfg->audio.jbtype != JBUF_OFF &&
	    cfg->audio.jbuf_del.max) {
		err = svjbuf_alloc(&rx->jbuf, cfg->audio.jbuf_del.min,
				   cfg->audio.jbuf_del.max, cfg->audio.jbuf_sz);
		err = err ? err : svjbuf_set_type(rx->jbuf, cfg->audio.jbtype);
		err = err ? err : svjbuf_set_id(rx->jbuf, name);
		if (err)
			goto out;
	}

	rx->metric = metric_alloc();
	if (!rx->metric) {
		err = ENOMEM;
		goto out;
	}
	err = metric_init(rx->metric);

 out:
	if (err)
		mem_deref(rx);
	else
		*rxp = rx;
	return err;
}

void rtprecv_decode(const struct sa *src, const struct rtp_header *hdr,
		    struct mbuf *mb, void *arg)
{
	struct rtprecv *rx = (struct rtprecv *)arg;
	std::unique_lock<std::mutex> lk(rx->lock);

	if (!rx->enabled)
		return;
	if (hdr->pt >= RTCP_ON_RTP_LO && hdr->pt <= RTCP_ON_RTP_HI) {
		_debug("rtprecv: drop incoming RTCP packet on RTP port"
		       " (pt=%u)\n", hdr->pt);
		return;
	}

	const uint64_t now = media_ms();
	struct rtp_header h = *hdr;
	enum rtpsrc_ssrc ss;
	if (!of_call(rx, src, &h, now, &ss))
		return;
	arrival(rx, src, mb, now);
	const bool restart = follow(rx, src, &h, mb, ss);
	const bool ours = rx->rtp && hdr->ssrc == rtp_sess_ssrc(rx->rtp);
	lk.unlock();

	if (ours)
		stream_echo_back(rx->strm, hdr->ts, now);

	if (restart) {
		svjbuf_flush(rx->jbuf);
		rx->ts_offset = 0;
		rx->ts_track = false;
	}

	if (!pt_accept(rx, h.pt, mb))
		return;

	ts_repair(rx, &h);

	if (!rx->jbuf) {
		hand_on(rx, &h, mb, 0);
		return;
	}

	int err = svjbuf_put(rx->jbuf, &h, now, mb);
	if (err) {
		_info("rtprecv: %s: dropping %zu bytes from %J [seq=%u, ts=%u]"
		      " (%m)\n", rx->name, mb ? mbuf_get_left(mb) : 0, src,
		      h.seq, h.ts, err);
		metric_inc_err(rx->metric);
	}
	jbuf_schedule(rx);
}

void rtprecv_handle_rtcp(const struct sa *src, struct rtcp_msg *msg,
			 void *arg)
{
	struct rtprecv *rx = (struct rtprecv *)arg;
	{
		std::lock_guard<std::mutex> lk(rx->lock);
		if (!rx->enabled)
			return;
		rx->ts_last = media_ms();
		rx->rtcp_last = rx->ts_last;
	}
	stream_process_rtcp(rx->strm, msg);
}

int rtprecv_set_socket(struct rtprecv *rx, struct rtp_sock *rtp)
{
	if (!rx)
		return EINVAL;

	rx->screen_rtp = (struct udp_helper *)mem_deref(rx->screen_rtp);
	rx->screen_rtcp = (struct udp_helper *)mem_deref(rx->screen_rtcp);
	{
		std::lock_guard<std::mutex> lk(rx->lock);
		rx->rtp = rtp;
	}
	if (!rtp)
		return 0;

	struct udp_sock *us = (struct udp_sock *)rtp_sock(rtp);
	struct udp_sock *rtcp = (struct udp_sock *)rtcp_sock(rtp);
	int err = udp_register_helper(&rx->screen_rtp, us, SCREEN_LAYER,
				      nullptr, rtprecv_screen, rx);
	if (!err && rtcp && rtcp != us)
		err = udp_register_helper(&rx->screen_rtcp, rtcp,
					  SCREEN_LAYER, nullptr,
					  screen_rtcp_h, rx);
	return err;
}

void rtprecv_enable(struct rtprecv *rx, bool enable)
{
	if (!rx)
		return;
	std::lock_guard<std::mutex> lk(rx->lock);
	if (enable && !rx->enabled)
		rx->enabled_at = media_ms();
	rx->enabled = enable;
}

void rtprecv_enable_mux(struct rtprecv *rx, bool enable)
{
	if (!rx)
		return;
	std::lock_guard<std::mutex> lk(rx->lock);
	rtcp_enable_mux(rx->rtp, enable);
}

void rtprecv_expect(struct rtprecv *rx, const struct sa *rtp,
		    const struct sa *rtcp)
{
	if (!rx || !rtp || !rtcp)
		return;
	std::lock_guard<std::mutex> lk(rx->lock);
	rtpsrc_expect(&rx->src, rtp, rtcp);
}

void rtprecv_expect_sip(struct rtprecv *rx, const struct sa *sip)
{
	if (!rx || !sip)
		return;
	std::lock_guard<std::mutex> lk(rx->lock);
	rtpsrc_expect_sip(&rx->src, sip);
}

void rtprecv_set_formats(struct rtprecv *rx, const struct sdp_media *m)
{
	if (!rx)
		return;
	std::lock_guard<std::mutex> lk(rx->lock);
	rtppt_update(&rx->pts, m);
}

int rtprecv_local_pt(struct rtprecv *rx, uint8_t pt)
{
	if (!rx)
		return -1;
	std::lock_guard<std::mutex> lk(rx->lock);
	return rtppt_local(&rx->pts, pt);
}

void rtprecv_set_ssrc(struct rtprecv *rx, uint32_t ssrc)
{
	if (!rx)
		return;

	std::lock_guard<std::mutex> lk(rx->lock);
	if (rx->ssrc_set) {
		if (ssrc != rx->ssrc) {
			_debug("rtprecv: receive: SSRC changed: %x -> %x\n",
			       rx->ssrc, ssrc);
			rx->ssrc = ssrc;
		}
	}
	else {
		_debug("rtprecv: receive: setting SSRC: %x\n", ssrc);
		rx->ssrc = ssrc;
		rx->ssrc_set = true;
	}
}

int rtprecv_get_ssrc(struct rtprecv *rx, uint32_t *ssrc)
{
	if (!rx || !ssrc)
		return EINVAL;

	std::lock_guard<std::mutex> lk(rx->lock);
	if (!rx->ssrc_set)
		return ENOENT;
	*ssrc = rx->ssrc;
	return 0;
}

uint64_t rtprecv_ts_last(struct rtprecv *rx)
{
	if (!rx)
		return 0;
	std::lock_guard<std::mutex> lk(rx->lock);
	return rx->ts_last;
}

void rtprecv_set_ts_last(struct rtprecv *rx, uint64_t ts)
{
	if (!rx)
		return;
	std::lock_guard<std::mutex> lk(rx->lock);
	rx->ts_last = ts;
}

uint32_t rtprecv_gap_max(struct rtprecv *rx)
{
	if (!rx)
		return 0;
	std::lock_guard<std::mutex> lk(rx->lock);
	const uint32_t gap = rx->gap_max;
	rx->gap_max = 0;
	return gap;
}

uint32_t rtprecv_lost(struct rtprecv *rx)
{
	if (!rx)
		return 0;
	std::lock_guard<std::mutex> lk(rx->lock);
	return rx->lost_before + rtpseq_lost(&rx->seq) +
		outage_lost(rx, media_ms());
}

uint32_t rtprecv_foreign(struct rtprecv *rx)
{
	if (!rx)
		return 0;
	std::lock_guard<std::mutex> lk(rx->lock);
	return rx->n_foreign;
}

uint32_t rtprecv_foreign_pt(struct rtprecv *rx)
{
	if (!rx)
		return 0;
	std::lock_guard<std::mutex> lk(rx->lock);
	return rx->n_foreign_pt;
}

void rtprecv_flush(struct rtprecv *rx)
{
	if (rx)
		svjbuf_flush(rx->jbuf);
}

struct svjbuf *rtprecv_jbuf(const struct rtprecv *rx)
{
	return rx ? rx->jbuf : nullptr;
}

struct metric *rtprecv_metric(const struct rtprecv *rx)
{
	return rx ? rx->metric : nullptr;
}

void rtprecv_set_srate(struct rtprecv *rx, uint32_t srate)
{
	if (!rx)
		return;
	{
		std::lock_guard<std::mutex> lk(rx->lock);
		rx->srate = srate;
	}
	svjbuf_set_srate(rx->jbuf, srate);
}

void rtprecv_set_handlers(struct rtprecv *rx, stream_rtpestab_h *estabh,
			  void *arg)
{
	if (!rx)
		return;
	std::lock_guard<std::mutex> lk(rx->lock);
	rx->estabh = estabh;
	rx->estab_arg = arg;
}

int rtprecv_debug(struct re_printf *pf, struct rtprecv *rx)
{
	if (!rx)
		return 0;

	bool enabled;
	{
		std::lock_guard<std::mutex> lk(rx->lock);
		enabled = rx->enabled;
	}
	int err = re_hprintf(pf, " rx.enabled: %s\n", enabled ? "yes" : "no");
	if (rx->jbuf)
		err |= svjbuf_debug(pf, rx->jbuf);
	return err;
}
