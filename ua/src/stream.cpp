// A media stream.
#include "stream.h"
#include "log.h"
#include "menc.h"
#include "metric.h"
#include "rtpecho.h"
#include "sdp.h"
#include "svjbuf.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <netinet/in.h>

// Runs one media line of a call: its sockets, its encryption, a receiver for what comes in and a
// gate for what goes out. stream_alloc builds these and the local SDP attributes; stream_update
// then closes both gates, takes over the remote SDP, runs the encryption module again and reopens
// the gates as far as the directions allow. Packets to send pass through stream_send, which shares
// the payload type and remote address with the other functions under send_lock. While armed, a
// timer measures the receive silence and ends the stream through the session's error handler.
enum {
	RTP_RX_SIZE = 8192,
	RTP_SOCKBUF_AUDIO = 65536,
	RTP_SOCKBUF_VIDEO = 524288,
	RTP_CHECK_FIRST_MS = 10,
	RTP_CHECK_PERIOD_MS = 1000,
	RTP_SILENCE_LOG_MS = 100,
	RTP_SILENCE_PAUSE_MS = 3600000,
	MID_MAX = 32,
};

struct stream {
	struct le le;
	struct config_avt cfg;
	struct sdp_media *sdp;
	enum sdp_dir ldir;
	struct rtp_sock *rtp;
	struct rtcp_stats rtcp_stats;
	enum media_type type;
	char *cname;
	char *mid;
	bool rtcp_mux;
	bool terminated;
	// Kept apart from tx_enabled, so that stream_update, which opens that gate again, does not end
	// a hold.
	std::atomic<bool> hold;

	const struct menc *menc;      /* borrowed */
	struct menc_sess *mencs;      /* one reference */
	struct menc_media *mes;       /* owned */
	bool menc_secure;

	stream_rtcp_h *rtcph;         /* the owner's */
	void *arg;
	stream_rtcp_h *sess_rtcph;    /* the session's */
	stream_error_h *errorh;
	void *sess_arg;

	struct metric *tx;
	struct sa raddr_rtp;
	struct sa raddr_rtcp;
	// Payload type to send with, -1 while there is none.
	int pt_enc;
	std::atomic<bool> tx_enabled;
	// Guards pt_enc, raddr_rtp and raddr_rtcp; mutable because const readers lock it too. It is
	// not recursive: code that holds it must not call stream_is_ready, stream_pt_enc or anything
	// else that takes it.
	mutable std::mutex send_lock;

	struct rtprecv *rx;
	mutable struct rtpecho echo;  /* our packets that come back */
	struct tmr tmr_rtp;
	uint32_t rtp_timeout;
	bool rtp_clock;               /* the silence is being measured */
};

namespace {

// The names also go into the SDP as the media type (sdp_media_add in stream_alloc), so changing
// one changes what the peer reads.
const char *media_name(enum media_type type)
{
	switch (type) {
	case MEDIA_AUDIO: return "audio";
	case MEDIA_VIDEO: return "video";
	default:          return "???";
	}
}

void print_stats(const struct stream *s)
{
	const struct metric *rxm = rtprecv_metric(s->rx);

	_info("\n%-9s       Transmit:     Receive:\n"
	      "packets:        %7u      %7u\n"
	      "avg. bitrate:   %7.1f      %7.1f  (kbit/s)\n"
	      "errors:         %7d      %7d\n",
	      media_name(s->type), metric_n_packets(s->tx),
	      metric_n_packets(rxm), metric_avg_bitrate(s->tx) / 1000.0,
	      metric_avg_bitrate(rxm) / 1000.0, metric_n_err(s->tx),
	      metric_n_err(rxm));

	if (s->rtcp_stats.tx.sent || s->rtcp_stats.rx.sent)
		_info("pkt.report:     %7u      %7u\n"
		      "lost:           %7d      %7d\n"
		      "jitter:         %7.1f      %7.1f  (ms)\n",
		      s->rtcp_stats.tx.sent, s->rtcp_stats.rx.sent,
		      s->rtcp_stats.tx.lost, s->rtcp_stats.rx.lost,
		      s->rtcp_stats.tx.jit / 1000.0,
		      s->rtcp_stats.rx.jit / 1000.0);
}

// Also runs for a stream that stream_alloc gave up halfway, so any step here may find its member
// not yet set up.
void stream_destructor(void *arg)
{
	struct stream *s = (struct stream *)arg;

	if (s->cfg.rtp_stats && (metric_n_packets(s->tx) ||
				 metric_n_packets(rtprecv_metric(s->rx))))
		print_stats(s);

	mem_deref(s->tx);
	// The timer has the stream as its argument and must not outlive it.
	tmr_cancel(&s->tmr_rtp);
	/* The encryption state and the receiver's screen first: their hooks
	 * sit on the RTP socket's UDP sockets. Then the socket: it holds the
	 * receiver as its handlers' argument. */
	mem_deref(s->mes);
	mem_deref(s->mencs);
	rtprecv_set_socket(s->rx, nullptr);
	mem_deref(s->rtp);
	mem_deref(s->rx);
	list_unlink(&s->le);
	mem_deref(s->sdp);
	mem_deref(s->cname);
	mem_deref(s->mid);
	mem_destruct(s);
}

// IPv4 and IPv6 take the marking through different socket options. The results are ignored: a
// stream works without the marking.
void set_tos(struct udp_sock *us, int af, uint8_t tos)
{
	int v = tos;
	if (af == AF_INET6)
		(void)udp_setsockopt(us, IPPROTO_IPV6, IPV6_TCLASS, &v,
				     sizeof(v));
	else
		(void)udp_setsockopt(us, IPPROTO_IP, IP_TOS, &v, sizeof(v));
}

// Needs s->rx to exist already: the receiver is registered here as the argument of the socket's
// RTP and RTCP handlers.
int socket_pair(struct stream *s, int af)
{
	struct sa laddr;
	// Only the family is set, so the sockets bind to the wildcard address; rtp_listen picks the
	// ports from the configured range.
	sa_init(&laddr, af);

	int err = rtp_listen(&s->rtp, IPPROTO_UDP, &laddr,
			     (uint16_t)s->cfg.rtp_ports.min,
			     (uint16_t)s->cfg.rtp_ports.max, true,
			     rtprecv_decode, rtprecv_handle_rtcp, s->rx);
	if (err) {
		_warning("stream: rtp_listen failed: af=%s ports=%u-%u (%m)\n",
			 net_af2name(af), s->cfg.rtp_ports.min,
			 s->cfg.rtp_ports.max, err);
		return err;
	}

	const bool audio = s->type == MEDIA_AUDIO;
	const uint8_t tos = audio ? s->cfg.rtp_tos : s->cfg.rtpv_tos;
	struct udp_sock *us = (struct udp_sock *)rtp_sock(s->rtp);
	set_tos(us, af, tos);
	set_tos((struct udp_sock *)rtcp_sock(s->rtp), af, tos);
	udp_rxsz_set(us, RTP_RX_SIZE);
	(void)udp_sockbuf_set(us, audio ? RTP_SOCKBUF_AUDIO : RTP_SOCKBUF_VIDEO);

	err = rtprecv_set_socket(s->rx, s->rtp);
	if (err)
		_warning("stream: RTP source screen: %m\n", err);
	return err;
}

// Error codes are ORed together, so a result other than 0 tells that something failed, not
// reliably what. An answerer sets rtcp-rsize and rtcp-mux only when the remote side has them.
int local_attrs(struct stream *s, struct list *streaml, bool offerer)
{
	int err = 0;

	if (offerer || sdp_media_rattr(s->sdp, "rtcp-rsize"))
		err |= sdp_media_set_lattr(s->sdp, true, "rtcp-rsize", nullptr);

	if (s->rtp)
		err |= sdp_media_set_lattr(s->sdp, true, "ssrc", "%u cname:%s",
					   rtp_sess_ssrc(s->rtp), s->cname);

	if (!s->cfg.rtcp_mux)
		return err;
	if (offerer || sdp_media_rattr(s->sdp, "rtcp-mux"))
		err |= sdp_media_set_lattr(s->sdp, true, "rtcp-mux", nullptr);

	if (offerer) {
		// The stream joins the list only at the end of stream_alloc, so the count covers the
		// earlier ones: the first line gets mid "0", the second "1". An answerer takes the peer's
		// mid in remote_attrs instead.
		err |= re_sdprintf(&s->mid, "%u", list_count(streaml));
		if (!err)
			err = sdp_media_set_lattr(s->sdp, true, "mid", "%s",
						  s->mid);
	}
	return err;
}

/* The first run of decimal digits of the remote "ssrc" attribute. */
bool remote_ssrc(const struct sdp_media *m, uint32_t *ssrc)
{
	const char *attr = sdp_media_rattr(m, "ssrc");
	struct pl num;

	// re_regex returns 0 on a match. "1234 cname:x" gives 1234.
	if (!attr || re_regex(attr, strlen(attr), "[0-9]+", &num))
		return false;
	*ssrc = pl_u32(&num);
	return true;
}

/* An identification tag that an answer may echo (RFC 5888: an SDP
 * token), of at most MID_MAX characters. */
bool mid_ok(const char *mid)
{
	size_t n = 0;
	for (; mid[n]; n++) {
		const unsigned char c = (unsigned char)mid[n];
		// The length test comes before the character is accepted: 32 characters pass, the 33rd (n
		// = 32) fails. The unsigned char matters, since bytes from 0x80 up would be negative in a
		// signed char and slip past the upper bound.
		if (n >= MID_MAX || c <= ' ' || c >= 0x7f ||
		    strchr("\"(),/:;<=>?@[\\]", c))
			return false;
	}
	return n > 0;
}

// Called from stream_update before the encryption is started, because the module is handed the
// addresses and the rtcp_mux setting stored here.
void remote_attrs(struct stream *s)
{
	uint32_t ssrc;
	if (remote_ssrc(s->sdp, &ssrc))
		rtprecv_set_ssrc(s->rx, ssrc);

	// Multiplexing needs both sides: our configuration for this line and the peer's attribute.
	if (s->cfg.rtcp_mux && sdp_media_rattr(s->sdp, "rtcp-mux")) {
		if (!s->rtcp_mux)
			_info("%s: RTP/RTCP multiplexing enabled\n",
			      media_name(s->type));
		s->rtcp_mux = true;
		(void)sdp_media_set_lattr(s->sdp, true, "rtcp-mux", nullptr);
	}

	const char *mid = sdp_media_rattr(s->sdp, "mid");
	if (mid && mid_ok(mid)) {
		char *copy;
		// The copy is made before the old mid is released, so running out of memory keeps the old
		// one.
		if (!str_dup(&copy, mid)) {
			mem_deref(s->mid);
			s->mid = copy;
			(void)sdp_media_set_lattr(s->sdp, true, "mid", "%s", mid);
		}
	}

	rtprecv_enable_mux(s->rx, s->rtcp_mux);

	struct sa rtp = *sdp_media_raddr(s->sdp);
	// With multiplexing RTCP goes to the RTP address. Otherwise the SDP's own RTCP address counts,
	// or by default the next port: RTP at 4000 gives RTCP at 4001.
	struct sa rtcp = rtp;
	if (!s->rtcp_mux)
		sdp_media_raddr_rtcp(s->sdp, &rtcp);
	{
		// Stored under the lock so that stream_send does not read an address that is half written.
		std::lock_guard<std::mutex> lk(s->send_lock);
		s->raddr_rtp = rtp;
		s->raddr_rtcp = rtcp;
	}
	/* Media is taken from where the SDP says (or from where the peer's
	 * first packets come): a re-INVITE that moves the peer moves it. */
	rtprecv_expect(s->rx, &rtp, &rtcp);
}

void rx_disable(struct stream *s)
{
	_debug("stream: disable %s RTP receiver\n", media_name(s->type));
	rtprecv_enable(s->rx, false);
}

// Does not wait for the sending thread: a stream_send that has already passed the gate still sends
// its packet.
void tx_disable(struct stream *s)
{
	_debug("stream: disable %s RTP sender\n", media_name(s->type));
	s->tx_enabled.store(false, std::memory_order_release);
}

void rtp_timeout_fire(struct stream *s, uint64_t silence)
{
	_info("stream: no %s RTP packets received for %d milliseconds\n",
	      media_name(s->type), (int)silence);

	// Set before the gates close, and it keeps them closed: stream_enable_rx then does nothing,
	// and stream_is_ready reports false, which stops stream_enable_tx.
	s->terminated = true;
	rx_disable(s);
	tx_disable(s);

	/* The receiver stays allocated but disabled, so later packets are
	 * discarded: libre's RTP socket keeps it as its handlers' argument
	 * for as long as the socket lives. */
	stream_error_h *errorh = s->errorh;
	// Cleared before the call, so the timeout is reported once. The handler may release the
	// stream, so nothing may touch s after it.
	s->errorh = nullptr;
	if (errorh)
		errorh(s, ETIMEDOUT, s->sess_arg);
}

void rtp_check(void *arg)
{
	struct stream *s = (struct stream *)arg;

	// Restarted first, so that the early returns below keep the check running, and so that a
	// stream released by the error handler has its timer cancelled by the destructor.
	tmr_start(&s->tmr_rtp, RTP_CHECK_PERIOD_MS, rtp_check, s);

	const uint64_t last = rtprecv_ts_last(s->rx);
	// 0 means there is no time to measure from; checking resumes once the receiver has a time
	// again.
	if (!last)
		return;

	const enum sdp_dir dir = sdp_media_dir(s->sdp);
	// Silence is normal unless media flows both ways. Dropping rtp_clock makes the next sendrecv
	// check start afresh.
	if (dir != SDP_SENDRECV) {
		s->rtp_clock = false;
		_debug("check_rtp: not checking \"%s\" RTP (dir=%s)\n",
		       media_name(s->type), sdp_dir_name(dir));
		return;
	}

	const uint64_t now = media_ms();
	// First check in sendrecv, or the first after a hold: the silence counts from now. Without
	// this, a minute on hold would count as a minute of silence and could end the call at once.
	if (!s->rtp_clock) {
		s->rtp_clock = true;
		rtprecv_set_ts_last(s->rx, now);
		return;
	}

	// last was read before now, so a packet that arrives in between does not make the unsigned
	// difference wrap.
	const uint64_t silence = now - last;
	if (silence > RTP_SILENCE_LOG_MS)
		_debug("stream: last \"%s\" RTP packet: %d milliseconds\n",
		       media_name(s->type), (int)silence);
	// Tested before the timeout, so a timeout has to be shorter than an hour to fire. Beyond that,
	// the measurement pauses until the receiver has a new time.
	if (silence > RTP_SILENCE_PAUSE_MS) {
		rtprecv_set_ts_last(s->rx, 0);
		return;
	}
	// With a timeout of 30000, last = 1000 and now = 31500 give 30500, and the stream ends. As the
	// check runs once a second, this comes up to about a second late.
	if (silence > s->rtp_timeout)
		rtp_timeout_fire(s, silence);
}

} // namespace

// *sp is written only on success. On failure the half-built stream is released, and its destructor
// undoes whatever was set up by then.
int stream_alloc(struct stream **sp, struct list *streaml,
		 const struct stream_param *prm, const struct config_avt *cfg,
		 struct sdp_session *sdp_sess, enum media_type type,
		 bool offerer, stream_rtp_h *rtph, stream_rtcp_h *rtcph,
		 stream_pt_h *pth, void *arg)
{
	if (!sp || !prm || !cfg || !rtph || !pth)
		return EINVAL;

	struct stream *s = mem_new<struct stream>(stream_destructor);
	if (!s)
		return ENOMEM;

	int err = 0;
	s->tx = metric_alloc();
	if (!s->tx || metric_init(s->tx)) {
		err = ENOMEM;
		goto out;
	}

	// Not 0, which is a valid payload type (PCMU).
	s->pt_enc = -1;
	s->cfg = *cfg;
	// The setting of this line replaces the general one in the copied configuration.
	s->cfg.rtcp_mux = prm->rtcp_mux;
	s->type = type;
	s->rtcph = rtcph;
	s->arg = arg;
	s->ldir = SDP_SENDRECV;

	if (prm->use_rtp) {
		// The receiver comes before the socket, whose handlers get it as their argument.
		err = rtprecv_alloc(&s->rx, s, media_name(type), &s->cfg, rtph,
				    pth, arg);
		if (err) {
			_warning("stream: failed to create receiver for media"
				 " '%s' (%m)\n", media_name(type), err);
			goto out;
		}
		err = socket_pair(s, prm->af);
		if (err) {
			_warning("stream: failed to create socket for media"
				 " '%s' (%m)\n", media_name(type), err);
			goto out;
		}
	}

	err = str_dup(&s->cname, prm->cname ? prm->cname : "");
	if (err)
		goto out;

	// Without a socket the line carries port 9, the discard port. An encryption module may name
	// its own transport profile in place of plain RTP/AVP.
	err = sdp_media_add(&s->sdp, sdp_sess, media_name(type),
			    s->rtp ? sa_port(rtp_local(s->rtp)) : 9,
			    prm->menc && prm->menc->sdp_proto
				    ? prm->menc->sdp_proto : sdp_proto_rtpavp);
	if (err)
		goto out;

	err = local_attrs(s, streaml, offerer);
	if (err)
		goto out;

	if (prm->menc && s->rtp) {
		s->menc = prm->menc;
		// Our own reference, given back in the destructor.
		s->mencs = (struct menc_sess *)mem_ref(prm->menc_sess);
		// The remote addresses are not known yet; stream_update runs the module again once they
		// are.
		err = stream_start_mediaenc(s);
		if (err)
			goto out;
	}

	// Last, so that a stream that failed never appears in the list.
	list_append(streaml, &s->le, s);

 out:
	if (err)
		mem_deref(s);
	else
		*sp = s;
	return err;
}

// Both gates close before anything changes. An error from the encryption returns with them still
// closed; a direction that forbids sending or receiving is no error and just leaves its gate
// closed.
int stream_update(struct stream *s)
{
	if (!s)
		return EINVAL;

	_info("stream: update '%s'\n", media_name(s->type));
	rx_disable(s);
	tx_disable(s);

	{
		const struct sdp_format *fmt = sdp_media_rformat(s->sdp, nullptr);
		std::lock_guard<std::mutex> lk(s->send_lock);
		// Without a common format the type becomes -1, and stream_send drops packets that name no
		// type of their own.
		s->pt_enc = fmt ? fmt->pt : -1;
	}

	rtprecv_set_formats(s->rx, s->sdp);
	if (sdp_media_has_media(s->sdp))
		remote_attrs(s);

	/* Without a working encryption the gates stay closed. */
	if (s->mencs) {
		const int err = stream_start_mediaenc(s);
		if (err) {
			_warning("stream: mediaenc update: %m\n", err);
			return err;
		}
	}

	(void)stream_enable_rx(s, true);
	(void)stream_enable_tx(s, true);
	return 0;
}

void stream_set_sip_source(struct stream *s, const struct sa *src)
{
	if (s)
		rtprecv_expect_sip(s->rx, src);
}

int stream_enable_rx(struct stream *s, bool enable)
{
	if (!s)
		return EINVAL;

	if (!enable) {
		rx_disable(s);
		return 0;
	}
	// Directions are bit masks: sendrecv (3) contains recvonly (1), while sendonly (2) does not.
	if (!(sdp_media_dir(s->sdp) & SDP_RECVONLY))
		return ENOTSUP;
	// Reports success although the receiver stays off: a stream that timed out is not revived.
	if (s->terminated)
		return 0;

	_debug("stream: enable %s RTP receiver\n", media_name(s->type));
	rtprecv_enable(s->rx, true);
	return 0;
}

int stream_enable_tx(struct stream *s, bool enable)
{
	if (!s)
		return EINVAL;

	if (!enable) {
		tx_disable(s);
		return 0;
	}
	// EAGAIN means not yet: the remote address or the security is still missing, the line is
	// inactive, or the stream has ended. ENOTSUP below means that the negotiated directions do not
	// let us send.
	if (!stream_is_ready(s))
		return EAGAIN;
	if (!(sdp_media_rdir(s->sdp) & SDP_SENDONLY) ||
	    !(sdp_media_ldir(s->sdp) & SDP_SENDONLY))
		return ENOTSUP;

	_debug("stream: enable %s RTP sender\n", media_name(s->type));
	// Pairs with the acquire load in stream_send.
	s->tx_enabled.store(true, std::memory_order_release);
	return 0;
}

bool stream_is_ready(const struct stream *s)
{
	if (!s)
		return false;

	// Only a module that asks to be waited for holds sending back; with others, media may start
	// before the stream is secure.
	if (s->menc && s->menc->wait_secure && !s->menc_secure)
		return false;

	bool raddr;
	{
		std::lock_guard<std::mutex> lk(s->send_lock);
		raddr = sa_isset(&s->raddr_rtp, SA_ALL);
	}
	return raddr && sdp_media_dir(s->sdp) != SDP_INACTIVE && !s->terminated;
}

int stream_send(struct stream *s, bool ext, bool marker, int pt, uint32_t ts,
		struct mbuf *mb)
{
	if (!s || !mb)
		return EINVAL;

	// A closed gate or a hold is not an error for the sender, so the packet is dropped with 0.
	if (!s->tx_enabled.load(std::memory_order_acquire) ||
	    s->hold.load(std::memory_order_acquire))
		return 0;

	// Counted before the send, so packets that then fail or find no payload type are included.
	metric_add_packet(s->tx, mbuf_get_left(mb));

	std::lock_guard<std::mutex> lk(s->send_lock);
	// The caller's type wins; a negative one falls back to pt_enc, read under the lock because
	// stream_update may change it.
	if (pt < 0)
		pt = s->pt_enc;
	if (pt < 0)
		return 0;

	// The lock is held throughout the send, so the address cannot change under it. rtp_send puts
	// the RTP header in front of the buffer's position, so the caller must leave room there.
	int err = rtp_send(s->rtp, &s->raddr_rtp, ext, marker, (uint8_t)pt, ts,
			   mb);
	if (err)
		metric_inc_err(s->tx);
	else
		rtpecho_sent(&s->echo, ts, media_ms());
	return err;
}

void stream_update_encoder(struct stream *s, int pt_enc)
{
	// A negative type is ignored, so this cannot unset the type; only stream_update does.
	if (!s || pt_enc < 0)
		return;
	std::lock_guard<std::mutex> lk(s->send_lock);
	s->pt_enc = pt_enc;
}

void stream_hold(struct stream *s, bool hold)
{
	if (!s)
		return;

	// Stops sending at once, before the peer has agreed to the new direction.
	s->hold.store(hold, std::memory_order_release);

	// Starts from the direction the owner chose, not from the SDP's current one, so ending the
	// hold restores it. A hold takes away the receiving part: sendrecv becomes sendonly, recvonly
	// becomes inactive, and the other two stay.
	enum sdp_dir dir = s->ldir;
	if (hold && dir == SDP_SENDRECV)
		dir = SDP_SENDONLY;
	else if (hold && dir == SDP_RECVONLY)
		dir = SDP_INACTIVE;
	sdp_media_set_ldir(s->sdp, dir);
	stream_flush(s);
}

void stream_set_ldir(struct stream *s, enum sdp_dir dir)
{
	if (!s)
		return;

	// Remembered as the direction that stream_hold starts from and returns to.
	s->ldir = dir;
	// Inactive disables the whole media line, unlike a hold, which only changes its direction.
	sdp_media_set_disabled(s->sdp, dir == SDP_INACTIVE);
	sdp_media_set_ldir(s->sdp, dir);
	stream_flush(s);
}

enum sdp_dir stream_ldir(const struct stream *s)
{
	return s ? s->ldir : SDP_INACTIVE;
}

void stream_flush(struct stream *s)
{
	if (s)
		rtprecv_flush(s->rx);
}

// A rate of 0 leaves that side's clock rate as it is.
void stream_set_srate(struct stream *s, uint32_t srate_tx, uint32_t srate_rx)
{
	if (!s)
		return;

	if (srate_tx)
		rtcp_set_srate_tx(s->rtp, srate_tx);
	if (srate_rx) {
		rtcp_set_srate_rx(s->rtp, srate_rx);
		rtprecv_set_srate(s->rx, srate_rx);
	}
}

void stream_enable_rtp_timeout(struct stream *s, uint32_t timeout_ms)
{
	if (!s || !sdp_media_has_media(s->sdp) || sdp_media_disabled(s->sdp))
		return;

	const struct sdp_format *fmt = sdp_media_rformat(s->sdp, nullptr);
	if (!fmt || !fmt->data)
		return;

	s->rtp_timeout = timeout_ms;
	// Cancelled before the test for 0, so that 0 disarms a running timer.
	tmr_cancel(&s->tmr_rtp);
	if (!timeout_ms)
		return;

	_info("stream: Enable RTP timeout (%u milliseconds)\n", timeout_ms);
	// Gives the check a starting time even if no packet ever comes; with 0 there, rtp_check would
	// return early each time.
	rtprecv_set_ts_last(s->rx, media_ms());
	tmr_start(&s->tmr_rtp, RTP_CHECK_FIRST_MS, rtp_check, s);
}

// arg goes to these session handlers only; the owner's RTCP handler keeps the arg given to
// stream_alloc.
void stream_set_session_handlers(struct stream *s,
				 stream_rtpestab_h *rtpestabh,
				 stream_rtcp_h *rtcph,
				 stream_error_h *errorh, void *arg)
{
	if (!s)
		return;

	s->sess_rtcph = rtcph;
	s->errorh = errorh;
	s->sess_arg = arg;
	rtprecv_set_handlers(s->rx, rtpestabh, arg);
}

// Uses the RTCP address that stream_update stored, so it belongs after that.
int stream_start_rtcp(struct stream *s)
{
	if (!s)
		return EINVAL;

	struct sa raddr;
	{
		std::lock_guard<std::mutex> lk(s->send_lock);
		raddr = s->raddr_rtcp;
	}
	_debug("stream: %s: starting RTCP with remote %J\n",
	       media_name(s->type), &raddr);
	rtcp_start(s->rtp, s->cname, &raddr);

	static const uint8_t pong[4] = {'P', 'O', 'N', 'G'};
	// Sends one APP packet right away. RTCP requires a name of four characters and data in
	// multiples of four bytes.
	int err = rtcp_send_app(s->rtp, "PING", pong, sizeof(pong));
	if (err)
		_warning("stream: rtcp_send_app failed (%m)\n", err);
	return err;
}

int stream_start_mediaenc(struct stream *s)
{
	if (!s)
		return EINVAL;
	if (!s->menc || !s->menc->mediah)
		return 0;

	_info("stream: %s: starting mediaenc '%s' (wait_secure=%d)\n",
	      media_name(s->type), s->menc->id, s->menc->wait_secure);

	struct sa raddr_rtp, raddr_rtcp;
	{
		// Copied so that the lock is free during the module's handler: a handler that led back to
		// stream_set_secure would otherwise block on it in stream_is_ready.
		std::lock_guard<std::mutex> lk(s->send_lock);
		raddr_rtp = s->raddr_rtp;
		raddr_rtcp = s->raddr_rtcp;
	}

	// With multiplexing there is no separate RTCP flow to protect, so the module gets neither a
	// socket nor an address for it.
	struct udp_sock *rtcpsock = s->rtcp_mux
		? nullptr : (struct udp_sock *)rtcp_sock(s->rtp);
	// s->mes is passed by address: the first run can fill it in, and later runs find the state
	// already there.
	const int err = s->menc->mediah(&s->mes, s->mencs, s->rtp,
					(struct udp_sock *)rtp_sock(s->rtp),
					rtcpsock, &raddr_rtp,
					s->rtcp_mux ? nullptr : &raddr_rtcp,
					s->sdp, s);
	if (err)
		_warning("stream: start mediaenc error: %m\n", err);
	return err;
}

void stream_set_secure(struct stream *s, bool secure)
{
	if (!s)
		return;
	// Stored before stream_enable_tx, which reads it through stream_is_ready. With a module that
	// does not wait, secure = false leaves sending allowed.
	s->menc_secure = secure;
	/* Losing security closes the gate of a module that waits for it. */
	(void)stream_enable_tx(s, secure || !s->menc || !s->menc->wait_secure);
}

bool stream_is_secure(const struct stream *s)
{
	return s && s->menc_secure;
}

void stream_process_rtcp(struct stream *s, struct rtcp_msg *msg)
{
	if (!s || !msg)
		return;

	// A sender report without report blocks (count 0) says nothing about how our packets arrived,
	// so the statistics keep their last values.
	if (msg->hdr.pt == RTCP_SR && msg->hdr.count)
		(void)rtcp_stats(s->rtp, msg->r.sr.ssrc, &s->rtcp_stats);
	else if (msg->hdr.pt == RTCP_RR)
		(void)rtcp_stats(s->rtp, msg->r.rr.ssrc, &s->rtcp_stats);

	// The owner's handler runs before the session's, and both after the statistics are up to date.
	if (s->rtcph)
		s->rtcph(s, msg, s->arg);
	if (s->sess_rtcph)
		s->sess_rtcph(s, msg, s->sess_arg);
}

struct sdp_media *stream_sdpmedia(const struct stream *s)
{
	return s ? s->sdp : nullptr;
}

struct rtp_sock *stream_rtp_sock(const struct stream *s)
{
	return s ? s->rtp : nullptr;
}

struct rtprecv *stream_rtprecv(const struct stream *s)
{
	return s ? s->rx : nullptr;
}

const char *stream_mid(const struct stream *s)
{
	return s ? s->mid : nullptr;
}

int stream_type(const struct stream *s)
{
	return s ? (int)s->type : -1;
}

const char *stream_name(const struct stream *s)
{
	return s ? media_name(s->type) : nullptr;
}

int stream_pt_enc(const struct stream *s)
{
	if (!s)
		return -1;
	std::lock_guard<std::mutex> lk(s->send_lock);
	return s->pt_enc;
}

int stream_ssrc_rx(const struct stream *s, uint32_t *ssrc)
{
	if (!s)
		return EINVAL;
	return rtprecv_get_ssrc(s->rx, ssrc);
}

const struct rtcp_stats *stream_rtcp_stats(const struct stream *s)
{
	return s ? &s->rtcp_stats : nullptr;
}

int stream_jbuf_stats(const struct stream *s, struct svjbuf_stat *st)
{
	if (!s)
		return EINVAL;
	return svjbuf_stats(rtprecv_jbuf(s->rx), st);
}

void stream_echo_back(struct stream *s, uint32_t ts, uint64_t now)
{
	if (s)
		rtpecho_back(&s->echo, ts, now);
}

bool stream_echo_rtt(const struct stream *s, uint32_t *ms)
{
	return s && ms && rtpecho_rtt(&s->echo, ms);
}

uint32_t stream_rx_jitter_us(const struct stream *s)
{
	uint32_t ssrc;
	struct rtcp_stats st;
	// Fails to 0 while no remote SSRC is known or the RTCP session has no statistics for it.
	if (!s || rtprecv_get_ssrc(s->rx, &ssrc) ||
	    rtcp_stats(s->rtp, ssrc, &st))
		return 0;
	return st.rx.jit;
}

uint32_t stream_rx_gap_max(const struct stream *s)
{
	return s ? rtprecv_gap_max(s->rx) : 0;
}

uint32_t stream_metric_get_tx_n_packets(const struct stream *s)
{
	return s ? metric_n_packets(s->tx) : 0;
}

uint32_t stream_metric_get_tx_n_err(const struct stream *s)
{
	return s ? metric_n_err(s->tx) : 0;
}

double stream_metric_get_tx_avg_bitrate(const struct stream *s)
{
	return s ? metric_avg_bitrate(s->tx) : 0.0;
}

uint32_t stream_metric_get_rx_n_packets(const struct stream *s)
{
	return s ? metric_n_packets(rtprecv_metric(s->rx)) : 0;
}

uint32_t stream_rx_lost(const struct stream *s)
{
	return s ? rtprecv_lost(s->rx) : 0;
}

uint32_t stream_rx_foreign(const struct stream *s)
{
	return s ? rtprecv_foreign(s->rx) : 0;
}

uint32_t stream_rx_foreign_pt(const struct stream *s)
{
	return s ? rtprecv_foreign_pt(s->rx) : 0;
}

int stream_rx_pt(const struct stream *s, uint8_t pt)
{
	return s ? rtprecv_local_pt(s->rx, pt) : -1;
}

double stream_rx_loss_pct(const struct stream *s)
{
	const uint32_t lost = stream_rx_lost(s);
	const uint32_t nr = stream_metric_get_rx_n_packets(s);
	// 5 lost and 95 received give 5.0. When nothing was received the result is 0, not 100, so this
	// figure cannot show that media is absent.
	return lost && nr ? lost * 100.0 / (lost + (double)nr) : 0;
}

uint32_t stream_metric_get_rx_n_err(const struct stream *s)
{
	return s ? metric_n_err(rtprecv_metric(s->rx)) : 0;
}

double stream_metric_get_rx_avg_bitrate(const struct stream *s)
{
	return s ? metric_avg_bitrate(rtprecv_metric(s->rx)) : 0.0;
}

int stream_print(struct re_printf *pf, const struct stream *s)
{
	if (!s)
		return 0;
	return re_hprintf(pf, " %s=%u/%u", media_name(s->type),
			  metric_bitrate(s->tx),
			  metric_bitrate(rtprecv_metric(s->rx)));
}

int stream_debug(struct re_printf *pf, const struct stream *s)
{
	if (!s)
		return 0;

	// The text is gathered in a buffer so that the caller's print handler runs after the lock is
	// released.
	struct mbuf *mb = mbuf_alloc(1024);
	if (!mb)
		return ENOMEM;

	int err;
	{
		// rtprecv_debug and rtp_debug run under this lock too and must not take it again.
		std::lock_guard<std::mutex> lk(s->send_lock);
		err = mbuf_printf(mb, "--- Stream debug ---\n");
		err |= mbuf_printf(mb, " %s dir=%s pt_enc=%d\n",
				   media_name(s->type),
				   sdp_dir_name(sdp_media_dir(s->sdp)), s->pt_enc);
		err |= mbuf_printf(mb, " local: %J, remote: %J/%J\n",
				   sdp_media_laddr(s->sdp), &s->raddr_rtp,
				   &s->raddr_rtcp);
		err |= mbuf_printf(mb, " menc: %s (secure=%s)\n",
				   s->menc ? s->menc->id : "(none)",
				   s->menc_secure ? "yes" : "no");
		err |= mbuf_printf(mb, " tx.enabled: %s\n",
				   s->tx_enabled.load() ? "yes" : "no");
		err |= mbuf_printf(mb, "%H", rtprecv_debug, s->rx);
		err |= mbuf_printf(mb, "%H", rtp_debug, s->rtp);
	}
	// A report that could not be built in full is not printed at all.
	if (!err)
		err = re_hprintf(pf, "%b", mb->buf, mb->end);

	mem_deref(mb);
	return err;
}

int timestamp_wrap(uint32_t ts_new, uint32_t ts_old)
{
	// The difference modulo 2^32, read as signed, gives the shorter way round. From old 0xffffff00
	// to new 0x100 it is +512 although the number fell, hence 1; the other way it is -512 although
	// the number rose, hence -1. Equal timestamps give 0.
	const int32_t delta = (int32_t)(ts_new - ts_old);

	if (ts_new < ts_old && delta > 0)
		return 1;
	if (ts_new >= ts_old && delta < 0)
		return -1;
	return 0;
}
