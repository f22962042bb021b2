// Media streams over real sockets on loopback: the SDP they write, offer
// and answer, hold, sending, the receiver's rules and the RTP timeout.
#include <gtest/gtest.h>

#include "aucodec.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "metric.h"
#include "re_loop.h"
#include "rtp_peer.h"
#include "rtpsrc.h"
#include "sdp_text.h"
#include "stream.h"
#include "svjbuf.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Received {
	uint16_t seq;
	uint32_t ts;
	uint8_t pt;
	unsigned lost;
	bool reset;
	size_t len;
	std::vector<struct rtpext> ext;
};

struct aucodec test_pcmu = {.pt = "0", .name = "PCMU", .srate = 8000,
			    .crate = 8000, .ch = 1, .pch = 1};

/* One end: an SDP session with one audio stream. */
struct Side {
	std::string name;
	struct sdp_session *sess = nullptr;
	struct list streaml = LIST_INIT;
	struct stream *strm = nullptr;
	std::vector<Received> rtp;
	std::vector<uint8_t> pts;        /* payload-type handler calls */
	int rtcp = 0;
	std::vector<int> errors;
	int estab = 0;

	~Side()
	{
		mem_deref(strm);
		mem_deref(sess);
	}

	static void rtp_h(const struct rtp_header *hdr, const struct rtpext *extv,
			  size_t extc, struct mbuf *mb, unsigned lostc,
			  bool reset, void *arg)
	{
		Side *s = (Side *)arg;
		s->rtp.push_back({hdr->seq, hdr->ts, hdr->pt, lostc, reset,
				  mb ? mbuf_get_left(mb) : 0,
				  std::vector<struct rtpext>(extv, extv + extc)});
	}

	static int pt_h(uint8_t pt, struct mbuf *mb, void *arg)
	{
		Side *s = (Side *)arg;
		s->pts.push_back(pt);
		return pt == 101 ? ENODATA : 0;
	}

	static void rtcp_h(struct stream *strm, struct rtcp_msg *msg, void *arg)
	{
		++((Side *)arg)->rtcp;
	}

	static void error_h(struct stream *strm, int err, void *arg)
	{
		((Side *)arg)->errors.push_back(err);
	}

	static void estab_h(struct stream *strm, void *arg)
	{
		++((Side *)arg)->estab;
	}

	struct sa local() const
	{
		struct sa a;
		sa_set_str(&a, "127.0.0.1",
			   sa_port(rtp_local(stream_rtp_sock(strm))));
		return a;
	}
};

class StreamTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		cfg_ = conf_config()->avt;
		cfg_.rtp_ports = {20000, 40000};
		cfg_.audio = {JBUF_FIXED, {80, 250}, 50};
		cfg_.rtp_stats = false;
	}

	std::unique_ptr<Side> make(const char *name, bool offerer,
				   bool mux = true, bool jbuf = true)
	{
		auto s = std::make_unique<Side>();
		s->name = name;
		struct sa laddr;
		sa_set_str(&laddr, "127.0.0.1", 0);
		EXPECT_EQ(0, sdp_session_alloc(&s->sess, &laddr));

		struct config_avt cfg = cfg_;
		if (!jbuf)
			cfg.audio.jbtype = JBUF_OFF;
		const std::string cname = std::string("sip:") + name + "@127.0.0.1";
		const struct stream_param prm = {true, mux, AF_INET, cname.c_str()};
		EXPECT_EQ(0, stream_alloc(&s->strm, &s->streaml, &prm, &cfg,
					  s->sess, MEDIA_AUDIO, offerer,
					  Side::rtp_h, Side::rtcp_h, Side::pt_h,
					  s.get()));
		struct sdp_media *m = stream_sdpmedia(s->strm);
		EXPECT_EQ(0, sdp_format_add(nullptr, m, false, "0", "PCMU", 8000,
					    1, nullptr, nullptr, &test_pcmu,
					    false, nullptr));
		EXPECT_EQ(0, sdp_format_add(nullptr, m, false, "101",
					    "telephone-event", 8000, 1, nullptr,
					    nullptr, nullptr, false, "0-15"));
		stream_set_session_handlers(s->strm, Side::estab_h, nullptr,
					    Side::error_h, s.get());
		stream_set_srate(s->strm, 8000, 8000);
		return s;
	}

	static std::string encode(Side &s, bool offer)
	{
		std::string text;
		EXPECT_EQ(0, sdp_text_encode(&text, s.sess, offer));
		return text;
	}

	static int decode(Side &s, const std::string &text, bool offer)
	{
		return sdp_text_decode(s.sess, text, offer);
	}

	/* An offer from a; b applies it and answers; a applies the answer. */
	static void negotiate(Side &a, Side &b)
	{
		ASSERT_EQ(0, decode(b, encode(a, true), true));
		ASSERT_EQ(0, stream_update(b.strm));
		ASSERT_EQ(0, decode(a, encode(b, false), false));
		ASSERT_EQ(0, stream_update(a.strm));
	}

	static std::string debug(const Side &s)
	{
		char buf[4096];
		re_snprintf(buf, sizeof(buf), "%H", stream_debug, s.strm);
		return buf;
	}

	static bool has_line(const std::string &sdp, const std::string &line)
	{
		return sdp.find(line + "\r\n") != std::string::npos;
	}

	LogCapture log_;
	ReLoop loop_;
	struct config_avt cfg_;
};

TEST_F(StreamTest, OfferCarriesTheLocalAttributes)
{
	auto a = make("alice", true);
	auto b = make("bob", false);
	const uint32_t ssrc = rtp_sess_ssrc(stream_rtp_sock(a->strm));

	const std::string offer = encode(*a, true);
	EXPECT_TRUE(has_line(offer, "a=rtcp-rsize")) << offer;
	EXPECT_TRUE(has_line(offer, "a=ssrc:" + std::to_string(ssrc) +
				     " cname:sip:alice@127.0.0.1")) << offer;
	EXPECT_TRUE(has_line(offer, "a=rtcp-mux")) << offer;
	EXPECT_TRUE(has_line(offer, "a=mid:0")) << offer;
	EXPECT_STREQ("0", stream_mid(a->strm));

	/* The answerer adds multiplexing and the mid when the offer has
	 * them. */
	ASSERT_EQ(0, decode(*b, offer, true));
	std::string answer = encode(*b, false);
	EXPECT_FALSE(has_line(answer, "a=rtcp-mux")) << answer;
	EXPECT_EQ(std::string::npos, answer.find("a=mid")) << answer;
	EXPECT_NE(std::string::npos, answer.find("a=ssrc:")) << answer;

	ASSERT_EQ(0, stream_update(b->strm));
	answer = encode(*b, false);
	EXPECT_TRUE(has_line(answer, "a=rtcp-mux")) << answer;
	EXPECT_TRUE(has_line(answer, "a=mid:0")) << answer;

	uint32_t rssrc = 0;
	ASSERT_EQ(0, stream_ssrc_rx(b->strm, &rssrc));
	EXPECT_EQ(ssrc, rssrc);
}

TEST_F(StreamTest, WithoutMultiplexingRtcpKeepsItsOwnPort)
{
	auto a = make("alice", true, false);
	auto b = make("bob", false, true);
	const std::string offer = encode(*a, true);
	EXPECT_FALSE(has_line(offer, "a=rtcp-mux"));
	EXPECT_EQ(std::string::npos, offer.find("a=mid"));

	negotiate(*a, *b);
	const uint16_t port = sa_port(rtp_local(stream_rtp_sock(b->strm)));
	EXPECT_NE(std::string::npos,
		  debug(*a).find("remote: 127.0.0.1:" + std::to_string(port) +
				 "/127.0.0.1:" + std::to_string(port + 1)))
		<< debug(*a);
}

TEST_F(StreamTest, HoldChangesTheOfferedDirection)
{
	const struct {
		enum sdp_dir stored;
		const char *held;
		const char *resumed;
	} cases[] = {
		{SDP_SENDRECV, "a=sendonly", "a=sendrecv"},
		{SDP_RECVONLY, "a=inactive", "a=recvonly"},
		{SDP_SENDONLY, "a=sendonly", "a=sendonly"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(sdp_dir_name(c.stored));
		auto a = make("alice", true);
		stream_set_ldir(a->strm, c.stored);

		stream_hold(a->strm, true);
		EXPECT_TRUE(has_line(encode(*a, true), c.held));
		EXPECT_EQ(c.stored, stream_ldir(a->strm));

		stream_hold(a->strm, false);
		EXPECT_TRUE(has_line(encode(*a, true), c.resumed));
	}
}

TEST_F(StreamTest, HeldPeerGetsNoMedia)
{
	auto a = make("alice", true);
	auto b = make("bob", false);
	negotiate(*a, *b);
	EXPECT_TRUE(stream_is_ready(a->strm));
	EXPECT_EQ(0, stream_enable_tx(b->strm, true));

	stream_hold(a->strm, true);
	negotiate(*a, *b);
	/* b now receives a sendonly offer: it may receive, not send. */
	EXPECT_EQ(SDP_RECVONLY, sdp_media_dir(stream_sdpmedia(b->strm)));
	EXPECT_EQ(ENOTSUP, stream_enable_tx(b->strm, true));
	EXPECT_EQ(0, stream_enable_rx(b->strm, true));
	EXPECT_EQ(ENOTSUP, stream_enable_rx(a->strm, true));
}

TEST_F(StreamTest, SentAudioReachesThePeer)
{
	auto a = make("alice", true);
	auto b = make("bob", false);
	negotiate(*a, *b);
	EXPECT_EQ(0, stream_pt_enc(a->strm));

	struct mbuf *mb = mbuf_alloc(256);
	for (uint32_t i = 0; i < 5; i++) {
		mbuf_rewind(mb);
		mb->pos = mb->end = 16;
		(void)mbuf_fill(mb, 0xd5, 160);
		mb->pos = 16;
		ASSERT_EQ(0, stream_send(a->strm, false, i == 0, -1, 160 * i, mb));
	}
	mem_deref(mb);

	ASSERT_TRUE(loop_.run_until([&] { return b->rtp.size() == 5; }));
	EXPECT_EQ(1, b->estab);
	EXPECT_EQ(5u, stream_metric_get_tx_n_packets(a->strm));
	EXPECT_EQ(5u, stream_metric_get_rx_n_packets(b->strm));
	for (size_t i = 0; i < 5; i++) {
		EXPECT_EQ(160u * i, b->rtp[i].ts - b->rtp[0].ts);
		EXPECT_EQ(0u, b->rtp[i].lost);
		EXPECT_EQ(160u, b->rtp[i].len);
	}
	EXPECT_EQ((std::vector<uint8_t>{0}), b->pts);

	/* On hold nothing leaves, silently. */
	stream_hold(a->strm, true);
	mb = mbuf_alloc(256);
	mb->pos = mb->end = 16;
	(void)mbuf_fill(mb, 0xd5, 160);
	mb->pos = 16;
	EXPECT_EQ(0, stream_send(a->strm, false, false, -1, 1000, mb));
	mem_deref(mb);
	EXPECT_EQ(5u, stream_metric_get_tx_n_packets(a->strm));
}

/* The receiver, fed with hand-made packets at the times of a fake clock;
 * its jitter buffer lets the packets out when the test moves the clock.
 * The peer's packets come from where b's SDP says (unless the peer is
 * behind NAT: then a's address, which never sends). */
class RtprecvTest : public StreamTest {
protected:
	void SetUp() override
	{
		StreamTest::SetUp();
		a_ = make("alice", true);
		b_ = make("bob", false, with_mux_, with_jbuf_);
		renegotiate();
		dst_ = b_->local();
	}

	/* An offer from a, whose media port b takes as the peer's. */
	void renegotiate()
	{
		std::string offer = encode(*a_, true);
		if (!peer_behind_nat_)
			offer = with_media_port(offer, sa_port(&peer_addr_));
		ASSERT_EQ(0, decode(*b_, offer, true));
		ASSERT_EQ(0, stream_update(b_->strm));
		ASSERT_EQ(0, decode(*a_, encode(*b_, false), false));
		ASSERT_EQ(0, stream_update(a_->strm));
	}

	static std::string with_media_port(std::string sdp, uint16_t port)
	{
		const size_t at = sdp.find("m=audio ") + 8;
		return sdp.replace(at, sdp.find(' ', at) - at,
				   std::to_string(port));
	}

	/* Sends the packets and waits until the receiver holds them. */
	void send(const std::vector<RtpPacket> &pkts)
	{
		send_from(peer_, pkts, pkts.size());
	}

	/* Sends from that socket and waits until `taken` more are held and
	 * the rest dropped as not the call's. */
	void send_from(RtpPeer &from, const std::vector<RtpPacket> &pkts,
		       size_t taken)
	{
		const size_t before = arrived(), dropped_before = dropped();
		for (const RtpPacket &p : pkts)
			ASSERT_EQ(0, from.send(&dst_, p));
		ASSERT_TRUE(loop_.run_until([&] {
			return arrived() >= before + taken &&
			       dropped() >= dropped_before + pkts.size() - taken;
		}));
	}

	/* Packets the receiver took in: counted, refused or held back. */
	size_t arrived()
	{
		return stream_metric_get_rx_n_packets(b_->strm);
	}

	/* Packets dropped as not the call's. */
	size_t dropped()
	{
		return stream_rx_foreign(b_->strm) +
			stream_rx_foreign_pt(b_->strm);
	}

	/* Lets everything out of the jitter buffer. */
	void drain(size_t total)
	{
		clock_.advance_media(300);
		ASSERT_TRUE(loop_.run_until([&] { return b_->rtp.size() >= total; }));
	}

	/* The SSRC playing stopped; another one runs in sequence, a packet
	 * every 20 ms from seq on, until it takes over: its packets before
	 * the one that plays are dropped. */
	void take_over(uint32_t ssrc, uint16_t seq)
	{
		clock_.advance_media(RTPSRC_SSRC_STOP_MS);
		const uint16_t run = RTPSRC_SSRC_RUN_MS / 20;
		for (uint16_t k = 0; k < run; k++) {
			send_from(peer_, {pkt(seq + k, 160u * k, ssrc)}, 0);
			clock_.advance_media(20);
		}
		send({pkt(seq + run, 160u * run, ssrc)});
	}

	/* The owner got the peer's packets 1 to n, in order, none lost and
	 * without a restart. */
	void expect_whole_stream(size_t n)
	{
		ASSERT_EQ(n, b_->rtp.size());
		for (size_t i = 0; i < n; i++) {
			EXPECT_EQ(i + 1, b_->rtp[i].seq);
			EXPECT_FALSE(b_->rtp[i].reset) << b_->rtp[i].seq;
			EXPECT_EQ(0u, b_->rtp[i].lost) << b_->rtp[i].seq;
		}
	}

	static RtpPacket pkt(uint16_t seq, uint32_t ts, uint32_t ssrc = 0x5eed)
	{
		RtpPacket p;
		p.seq = seq;
		p.ts = ts;
		p.ssrc = ssrc;
		return p;
	}

	bool with_jbuf_ = true;
	bool with_mux_ = true;
	bool peer_behind_nat_ = false;
	FakeClock clock_{FakeClock::media};
	RtpPeer peer_;
	const struct sa peer_addr_ = peer_.local();
	std::unique_ptr<Side> a_, b_;
	struct sa dst_;
};

TEST_F(RtprecvTest, LostCountFollowsTheSequence)
{
	/* 100 after 97 lost 2; 95 after 100 (out of the flushed buffer)
	 * counts nothing and keeps 100; 5000 after 100 is a jump. */
	send({pkt(97, 0), pkt(100, 480)});
	drain(2);
	stream_flush(b_->strm);
	send({pkt(95, 640)});
	drain(3);
	send({pkt(101, 800)});
	drain(4);
	stream_flush(b_->strm);
	send({pkt(5000, 960)});
	drain(5);
	send({pkt(5001, 1120)});
	drain(6);

	const std::vector<std::pair<uint16_t, unsigned>> want = {
		{97, 0}, {100, 2}, {95, 0}, {101, 0}, {5000, 0}, {5001, 0}};
	ASSERT_EQ(want.size(), b_->rtp.size());
	for (size_t i = 0; i < want.size(); i++) {
		EXPECT_EQ(want[i].first, b_->rtp[i].seq);
		EXPECT_EQ(want[i].second, b_->rtp[i].lost) << b_->rtp[i].seq;
	}
}

TEST_F(RtprecvTest, LostCountAcrossTheWrap)
{
	send({pkt(65534, 0), pkt(65535, 160), pkt(2, 640)});
	drain(3);
	ASSERT_EQ(3u, b_->rtp.size());
	EXPECT_EQ(0u, b_->rtp[1].lost);
	EXPECT_EQ(2u, b_->rtp[2].lost);
}

TEST_F(RtprecvTest, LossCountsTheSequenceGaps)
{
	/* 12 and 15 missing; 12 comes late and fills its gap; a new source
	 * starts its own sequence and keeps what was lost before. */
	send({pkt(10, 0), pkt(11, 160), pkt(13, 480), pkt(14, 640)});
	EXPECT_EQ(1u, stream_rx_lost(b_->strm));
	send({pkt(16, 960)});
	EXPECT_EQ(2u, stream_rx_lost(b_->strm));
	send({pkt(12, 320)});
	EXPECT_EQ(1u, stream_rx_lost(b_->strm));
	take_over(0xfeed, 500);
	send({pkt(506, 960, 0xfeed)});
	EXPECT_EQ(3u, stream_rx_lost(b_->strm));
	EXPECT_DOUBLE_EQ(3 * 100.0 / (3 + 8),
			 stream_rx_loss_pct(b_->strm));
}

TEST_F(RtprecvTest, NoLossWithoutGaps)
{
	EXPECT_EQ(0.0, stream_rx_loss_pct(b_->strm));
	send({pkt(65534, 0), pkt(65535, 160), pkt(0, 320), pkt(1, 480)});
	EXPECT_EQ(0u, stream_rx_lost(b_->strm));
	EXPECT_EQ(0.0, stream_rx_loss_pct(b_->strm));
}

/* A sender that restarts its numbering under the same SSRC, 600 back
 * across the wrap: the packet that jumps is refused, the next one
 * restarts the receiver as a new source would (flushed buffer, the owner
 * told once), and nothing of it counts as lost. */
TEST_F(RtprecvTest, SequenceJumpRestartsTheReceiver)
{
	send({pkt(1, 160), pkt(2, 320), pkt(3, 480), pkt(4, 640)});
	drain(4);
	send({pkt(64940, 800), pkt(64941, 960), pkt(64942, 1120)});
	drain(6);

	ASSERT_EQ(6u, b_->rtp.size());
	EXPECT_EQ(64941, b_->rtp[4].seq);
	EXPECT_TRUE(b_->rtp[4].reset);
	EXPECT_EQ(0u, b_->rtp[4].lost);
	EXPECT_EQ(64942, b_->rtp[5].seq);
	EXPECT_FALSE(b_->rtp[5].reset);
	EXPECT_EQ(0u, b_->rtp[5].lost);
	EXPECT_EQ(1u, stream_metric_get_rx_n_err(b_->strm));
	EXPECT_EQ(0u, stream_rx_lost(b_->strm));
	EXPECT_TRUE(log_.has_prefix("rtprecv: audio: sequence numbers restart"
				    " at 64941 (were at 4)"));
}

/* Packets of payload types that the stream never negotiated (here with
 * numbers all over the place, from the same source) are dropped before
 * they count: not received, no loss, no payload-type change, no error,
 * only a drop count; each type is logged once. */
TEST_F(RtprecvTest, PacketsOfTypesNotNegotiatedCountForNothing)
{
	send({pkt(1, 160), pkt(2, 320), pkt(3, 480)});
	for (uint16_t k = 0; k < 60; k++) {
		RtpPacket p = pkt((uint16_t)(k * 7919u), k * 104729u);
		p.pt = k % 2 ? 120 : 13;
		ASSERT_EQ(0, peer_.send(&dst_, p));
	}
	send({pkt(4, 640), pkt(5, 800), pkt(6, 960)});
	drain(6);

	EXPECT_EQ(6u, arrived());
	EXPECT_EQ(6u, b_->rtp.size());
	EXPECT_EQ(60u, stream_rx_foreign_pt(b_->strm));
	EXPECT_EQ(0u, stream_rx_foreign(b_->strm));
	EXPECT_EQ(0u, stream_rx_lost(b_->strm));
	EXPECT_EQ(0.0, stream_rx_loss_pct(b_->strm));
	EXPECT_EQ(0u, stream_metric_get_rx_n_err(b_->strm));
	EXPECT_EQ((std::vector<uint8_t>{0}), b_->pts);
	for (const std::string prefix : {"rtprecv: audio: payload type 120",
					 "rtprecv: audio: payload type 13 "}) {
		size_t n = 0;
		for (const auto &l : log_.lines())
			n += l.text.compare(0, prefix.size(), prefix) == 0;
		EXPECT_EQ(1u, n) << prefix;
	}
	EXPECT_TRUE(log_.has_prefix("rtprecv: audio: payload type 13 was not"
				    " negotiated: its packets from 127.0.0.1:"));
}

/* A packet is lost when its number never arrives, not when none was sent.
 * A peer that suppresses silence stops between its talkspurts and goes
 * on with the next number (the marker set): no loss, during the silence
 * either. Only once nothing at all (no RTP, no RTCP) came for 8 s does
 * the silence count as lost packets, one per packet time the timestamps
 * showed, while it lasts; when the packets come back, their numbers tell
 * the loss. A peer whose reports keep coming is there and quiet; a stream
 * that is not receiving, or whose peer holds it, has no outage. */
TEST_F(RtprecvTest, OnlyAnOutageCountsItsSilenceAsLoss)
{
	enum State { RECEIVING, REPORTING, SWITCHED_OFF, HELD };
	struct SilenceCase {
		const char *name;
		State state;
		uint16_t seconds;
		bool numbers_ran_on;        /* the peer sent, nothing came */
		uint32_t lost_at_end;
		uint32_t lost_after;        /* once two packets came back */
	};
	const SilenceCase cases[] = {
		{"silence suppressed for 3 s", RECEIVING, 3, false, 0, 0},
		{"silence suppressed for 12 s, reports coming", REPORTING, 12,
		 false, 0, 0},
		{"outage of 12 s", RECEIVING, 12, true, 600, 600},
		{"outage of 12 s, reports coming", REPORTING, 12, true, 0, 600},
		{"receiving switched off", SWITCHED_OFF, 12, false, 0, 0},
		{"held by the peer", HELD, 12, false, 0, 0},
	};
	for (const SilenceCase &c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		std::vector<RtpPacket> first;
		for (uint16_t seq = 1; seq <= 50; seq++)
			first.push_back(pkt(seq, 160u * seq));
		send(first);
		if (c.state == SWITCHED_OFF)
			(void)stream_enable_rx(b_->strm, false);
		if (c.state == HELD) {
			stream_hold(a_->strm, true);
			renegotiate();
		}

		for (uint16_t t = 1; t <= c.seconds; t++) {
			clock_.advance_media(1000);
			if (c.state == REPORTING && t % 4 == 0) {
				const int before = b_->rtcp;
				ASSERT_EQ(0, peer_.send_report(&dst_, 0x5eed));
				ASSERT_TRUE(loop_.run_until([&] {
					return b_->rtcp > before;
				}));
			}
			if (t < 8) {
				EXPECT_EQ(0u, stream_rx_lost(b_->strm)) << t;
			}
		}
		EXPECT_EQ(c.lost_at_end, stream_rx_lost(b_->strm));
		if (c.lost_at_end) {
			EXPECT_DOUBLE_EQ(c.lost_at_end * 100.0 /
					 (c.lost_at_end + 50),
					 stream_rx_loss_pct(b_->strm));
		}
		if (c.state == SWITCHED_OFF || c.state == HELD)
			continue;

		/* The next talkspurt, or what comes after the outage. */
		const uint16_t sent = (uint16_t)(50 + c.seconds * 50);
		const uint16_t next = c.numbers_ran_on ? sent + 1 : 51;
		RtpPacket p = pkt(next, 160u * (sent + 1u));
		p.marker = !c.numbers_ran_on;
		send({p, pkt(next + 1, 160u * (sent + 2u))});
		EXPECT_EQ(c.lost_after, stream_rx_lost(b_->strm));
		clock_.advance_media(999);
		EXPECT_EQ(c.lost_after, stream_rx_lost(b_->strm));
	}
}

/* Without multiplexing libre hands RTCP-like packets on the RTP port to
 * the receiver instead of its RTCP decoder. */
class RtprecvNoMuxTest : public RtprecvTest {
protected:
	RtprecvNoMuxTest() { with_mux_ = false; }
};

TEST_F(RtprecvNoMuxTest, RtcpOnTheRtpPortIsDropped)
{
	const uint64_t last = clock_.media_now();
	send({pkt(1, 0)});
	drain(1);

	clock_.advance_media(500);
	RtpPacket p = pkt(2, 160);
	p.pt = 72;
	ASSERT_EQ(0, peer_.send(&dst_, p));
	ASSERT_TRUE(loop_.run_until([&] {
		return log_.has_prefix("rtprecv: drop incoming RTCP packet on RTP"
				       " port (pt=72)");
	}));
	EXPECT_EQ(1u, arrived());
	/* A gap read says the last accepted packet is still the first. */
	send({pkt(3, 320)});
	EXPECT_EQ(clock_.media_now() - last, stream_rx_gap_max(b_->strm));
	EXPECT_EQ(0u, stream_rx_gap_max(b_->strm));
}

TEST_F(RtprecvTest, NewSourceFlushesAndResetsOnce)
{
	send({pkt(1, 0), pkt(2, 160)});
	drain(2);
	send({pkt(3, 320), pkt(4, 480)});
	take_over(0xbeef, 700);
	send({pkt(704, 640, 0xbeef)});
	clock_.advance_media(300);
	ASSERT_TRUE(loop_.run_until([&] {
		return !b_->rtp.empty() && b_->rtp.back().seq == 704;
	}));

	/* What the old source still had buffered went with the flush (the
	 * buffer's timer may have let 3 and 4 out before); the new source's
	 * first packet played says so, the one after it does not. */
	const size_t n = b_->rtp.size();
	ASSERT_GE(n, 4u);
	ASSERT_LE(n, 6u);
	EXPECT_EQ(703, b_->rtp[n - 2].seq);
	EXPECT_TRUE(b_->rtp[n - 2].reset);
	EXPECT_FALSE(b_->rtp[n - 1].reset);
	for (size_t i = 0; i < n - 2; i++)
		EXPECT_FALSE(b_->rtp[i].reset);
}

/* Another address sends to the port in the middle of the call, with an
 * SSRC of its own or with the peer's and numbers 30000 on: none of it is
 * handed on or counted as received, the peer's stream goes on without a
 * restart or a loss, each of its packets counts as foreign, and libre's
 * RTCP statistics never hear of it. */
TEST_F(RtprecvTest, AStrangersPacketsNeverReachTheOwner)
{
	const struct {
		const char *name;
		uint32_t ssrc;
		uint16_t seq_jump;
	} cases[] = {
		{"its own SSRC", 0x57a4, 0},
		{"the peer's SSRC, 30000 on", 0x5eed, 30000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		RtpPeer stranger;
		for (uint16_t seq = 1; seq <= 30; seq++) {
			if (seq > 10)
				send_from(stranger, {pkt(seq + c.seq_jump,
							 160u * seq + 99999,
							 c.ssrc)}, 0);
			send({pkt(seq, 160u * seq)});
			clock_.advance_media(20);
		}
		drain(30);

		expect_whole_stream(30);
		EXPECT_EQ(30u, arrived());
		EXPECT_EQ(20u, stream_rx_foreign(b_->strm));
		EXPECT_EQ(0u, stream_rx_lost(b_->strm));
		struct rtcp_stats st;
		if (c.ssrc != 0x5eed) {
			EXPECT_EQ(ENOENT, rtcp_stats(stream_rtp_sock(b_->strm),
						     c.ssrc, &st));
		}
		const struct sa stranger_addr = stranger.local();
		char from[64];
		re_snprintf(from, sizeof(from), "%J", &stranger_addr);
		EXPECT_TRUE(log_.has_prefix(std::string("rtprecv: audio: packets"
			" from ") + from + " are not the call's"));
	}
}

/* The peer sends a second stream interleaved with the first, then a
 * burst of a third: the first plays on, whole and without a restart;
 * the others' packets count as foreign. */
TEST_F(RtprecvTest, AnotherStreamOfThePeerNeverSilencesTheOnePlaying)
{
	for (uint16_t seq = 1; seq <= 40; seq++) {
		send({pkt(seq, 160u * seq)});
		send_from(peer_, {pkt(900 + seq, 8000u * seq, 0xb0b)}, 0);
		clock_.advance_media(20);
	}
	std::vector<RtpPacket> burst;
	for (uint16_t k = 0; k < 20; k++)
		burst.push_back(pkt(5000 + k, 0, 0xc0c));
	send_from(peer_, burst, 0);
	send({pkt(41, 160u * 41)});
	drain(41);

	expect_whole_stream(41);
	EXPECT_EQ(60u, stream_rx_foreign(b_->strm));
	EXPECT_EQ(0u, stream_rx_lost(b_->strm));
	EXPECT_TRUE(log_.has_prefix("rtprecv: audio: SSRC 0xb0b from"));
}

/* The peer's packets come from another address than its SDP's (behind
 * NAT): the first are taken while the receiver learns, the address is
 * taken after three in sequence, and a stranger's packets after that are
 * dropped. */
class RtprecvNatTest : public RtprecvTest {
protected:
	RtprecvNatTest() { peer_behind_nat_ = true; }
};

TEST_F(RtprecvNatTest, ThePeersAddressIsLearntFromItsFirstPackets)
{
	send({pkt(1, 160), pkt(2, 320), pkt(3, 480), pkt(4, 640)});
	RtpPeer stranger;
	send_from(stranger, {pkt(5, 800, 0x57a4), pkt(6, 960, 0x57a4),
			     pkt(7, 1120, 0x57a4)}, 0);
	send({pkt(5, 800), pkt(6, 960)});
	drain(6);

	expect_whole_stream(6);
	EXPECT_EQ(3u, stream_rx_foreign(b_->strm));
	char from[64];
	re_snprintf(from, sizeof(from), "%J", &peer_addr_);
	EXPECT_TRUE(log_.has_prefix(std::string("rtprecv: audio: taking RTP"
						" from ") + from));
}

/* The peer behind NAT listens first and sends its first packet 7 s into
 * the media (on the media clock), while a stranger on a host that no
 * message names sprays the port from the start, or sent five packets and
 * stopped: the peer's address is learnt from its first three packets and
 * its stream handed on whole from there, the stranger's never again. */
TEST_F(RtprecvNatTest, ALatePeerTakesOverFromAStrangerOnAnotherHost)
{
	constexpr uint16_t PEER_FROM = 350, TICKS = 450;
	const struct {
		const char *name;
		uint16_t stranger_n;     /* its packets, one each 20 ms */
	} cases[] = {
		{"a stranger all through", TICKS},
		{"a stranger of five packets", 5},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		RtpPeer stranger("127.0.0.2");
		ASSERT_TRUE(stranger.ok());
		for (uint16_t k = 0; k < TICKS; k++) {
			const size_t before = arrived() + dropped();
			size_t n = 0;
			if (k < c.stranger_n) {
				ASSERT_EQ(0, stranger.send(&dst_, pkt(1000 + k,
					160u * k, 0x57a4)));
				++n;
			}
			if (k >= PEER_FROM) {
				const uint16_t seq = k - PEER_FROM + 1;
				ASSERT_EQ(0, peer_.send(&dst_,
							pkt(seq, 160u * seq)));
				++n;
			}
			ASSERT_TRUE(loop_.run_until([&] {
				return arrived() + dropped() >= before + n;
			})) << "packet time " << k;
			clock_.advance_media(20);
		}

		/* The peer's packets from its third on; the first two came
		 * while the stranger's stream played. */
		const size_t peer_n = TICKS - PEER_FROM - 2;
		auto peers = [&] {
			return (size_t)std::count_if(b_->rtp.begin(),
				b_->rtp.end(), [](const Received &r) {
					return r.seq < 1000;
				});
		};
		clock_.advance_media(300);
		ASSERT_TRUE(loop_.run_until([&] { return peers() >= peer_n; }))
			<< peers() << " of the peer's packets handed on";
		const auto first = std::find_if(b_->rtp.begin(), b_->rtp.end(),
			[](const Received &r) { return r.seq < 1000; });
		ASSERT_EQ((size_t)(b_->rtp.end() - first), peer_n);
		EXPECT_EQ(3, first->seq);
		EXPECT_TRUE(first->reset);
		for (auto r = first + 1; r != b_->rtp.end(); ++r) {
			EXPECT_EQ((uint16_t)((r - 1)->seq + 1), r->seq);
			EXPECT_FALSE(r->reset) << r->seq;
			EXPECT_EQ(0u, r->lost) << r->seq;
		}
	}
}

TEST_F(RtprecvTest, TelephoneEventsGoOnlyToThePayloadTypeHandler)
{
	send({pkt(1, 0)});
	for (uint16_t seq = 2; seq <= 4; seq++) {
		RtpPacket p = pkt(seq, 160);
		p.pt = 101;
		p.payload = {1, 0x0a, 0, 160};
		send({p});
	}
	send({pkt(5, 320)});
	drain(2);

	EXPECT_EQ((std::vector<uint8_t>{0, 101, 101, 101, 0}), b_->pts);
	ASSERT_EQ(2u, b_->rtp.size());
	EXPECT_EQ(5, b_->rtp[1].seq);
}

TEST_F(RtprecvTest, RefusedPacketIsCountedAsAnError)
{
	send({pkt(1, 0), pkt(1, 0)});
	EXPECT_EQ(1u, stream_metric_get_rx_n_err(b_->strm));
	EXPECT_TRUE(log_.has_prefix("rtprecv: audio: dropping 160 bytes from"));
}

class RtprecvNoJbufTest : public RtprecvTest {
protected:
	RtprecvNoJbufTest() { with_jbuf_ = false; }
};

TEST_F(RtprecvNoJbufTest, PacketsGoOnAtOnce)
{
	send({pkt(1, 0), pkt(5, 640), pkt(3, 320)});
	ASSERT_EQ(3u, b_->rtp.size());
	for (const Received &r : b_->rtp)
		EXPECT_EQ(0u, r.lost);
	EXPECT_EQ(EINVAL, stream_jbuf_stats(b_->strm, nullptr));
}

/* Without a jitter buffer every packet goes on, the one that jumps too
 * (the receive engine behind leaves it out); the restart goes with the
 * next. */
TEST_F(RtprecvNoJbufTest, SequenceJumpGoesOnWithTheRestart)
{
	send({pkt(1, 160), pkt(2, 320), pkt(30000, 480), pkt(30001, 640),
	      pkt(30002, 800)});

	ASSERT_EQ(5u, b_->rtp.size());
	const bool reset[] = {false, false, false, true, false};
	for (size_t i = 0; i < 5; i++)
		EXPECT_EQ(reset[i], b_->rtp[i].reset) << b_->rtp[i].seq;
	EXPECT_EQ(0u, stream_rx_lost(b_->strm));
}

TEST_F(RtprecvNoJbufTest, TimestampRestartIsRepaired)
{
	/* A step of 960 is learnt; then a marker packet three numbers on has
	 * its timestamp 16000 behind: it gets last + 3 x 960, and the packets
	 * after it keep the same correction. */
	send({pkt(10, 100000), pkt(11, 100960), pkt(12, 101920)});
	RtpPacket restart = pkt(15, 101920 - 16000);
	restart.marker = true;
	send({restart, pkt(16, 101920 - 16000 + 960)});

	ASSERT_EQ(5u, b_->rtp.size());
	EXPECT_EQ(101920u + 2880u, b_->rtp[3].ts);
	EXPECT_EQ(101920u + 2880u + 960u, b_->rtp[4].ts);
}

TEST_F(RtprecvNoJbufTest, HeaderExtensions)
{
	RtpPacket good = pkt(1, 0);
	good.ext_type = RTPEXT_TYPE_MAGIC;
	good.ext = {0x10, 0x55, 0x00, 0x00,      /* id 1: one byte */
		    0x21, 0x01, 0x02, 0x00};     /* id 2: two bytes */
	RtpPacket bad = pkt(2, 160);
	bad.ext_type = RTPEXT_TYPE_MAGIC;
	bad.ext = {0x13, 0x55, 0x00, 0x00};      /* four bytes promised */
	RtpPacket other = pkt(3, 320);
	other.ext_type = 0x1000;
	other.ext = {1, 2, 3, 4};
	send({good, bad, other});

	ASSERT_EQ(2u, b_->rtp.size());
	ASSERT_EQ(2u, b_->rtp[0].ext.size());
	EXPECT_EQ(1, b_->rtp[0].ext[0].id);
	EXPECT_EQ(0x55, b_->rtp[0].ext[0].data[0]);
	EXPECT_EQ(2, b_->rtp[0].ext[1].len);
	EXPECT_TRUE(log_.has_prefix("rtp_receiver: rtpext_decode failed"));
	EXPECT_EQ(3, b_->rtp[1].seq);
	EXPECT_TRUE(b_->rtp[1].ext.empty());
	EXPECT_TRUE(log_.has("rtprecv: unknown ext type ignored (0x1000)\n",
			     LEVEL_DEBUG));
}

/* An answer may number a codec otherwise than the offer, and some peers
 * send under the answer's numbers: a type that either side's SDP gives a
 * codec of the call is that codec, handed on under our number of it; one
 * that neither gives is dropped and counted. */
TEST_F(StreamTest, ACodecRenumberedByTheAnswerIsTakenUnderEitherNumber)
{
	auto b = make("bob", true, true, false);
	auto a = make("alice", false);
	RtpPeer peer;
	ASSERT_EQ(0, decode(*a, encode(*b, true), true));
	ASSERT_EQ(0, stream_update(a->strm));

	std::string answer = encode(*a, false);
	for (const auto &[from, to] : std::vector<std::pair<std::string,
		     std::string>>{{" 0 101\r\n", " 0 100\r\n"},
				   {"a=rtpmap:101 ", "a=rtpmap:100 "},
				   {"a=fmtp:101 ", "a=fmtp:100 "}}) {
		const size_t at = answer.find(from);
		ASSERT_NE(std::string::npos, at) << answer;
		answer.replace(at, from.size(), to);
	}
	const size_t port = answer.find("m=audio ") + 8;
	const struct sa peer_addr = peer.local();
	answer.replace(port, answer.find(' ', port) - port,
		       std::to_string(sa_port(&peer_addr)));
	ASSERT_EQ(0, decode(*b, answer, false));
	ASSERT_EQ(0, stream_update(b->strm));
	EXPECT_EQ(101, stream_rx_pt(b->strm, 100));
	EXPECT_EQ(101, stream_rx_pt(b->strm, 101));
	EXPECT_EQ(-1, stream_rx_pt(b->strm, 99));

	const struct sa dst = b->local();
	const uint8_t pts[] = {0, 100, 101, 99, 0};
	for (uint16_t seq = 1; seq <= 5; seq++) {
		RtpPacket p;
		p.seq = seq;
		p.ts = 160u * seq;
		p.pt = pts[seq - 1];
		if (p.pt != 0)
			p.payload = {1, 0x0a, 0, 160};
		ASSERT_EQ(0, peer.send(&dst, p));
	}
	ASSERT_TRUE(loop_.run_until([&] { return b->rtp.size() == 2; }));

	EXPECT_EQ((std::vector<uint8_t>{0, 101, 101, 0}), b->pts);
	EXPECT_EQ(1, b->rtp[0].seq);
	EXPECT_EQ(5, b->rtp[1].seq);
	EXPECT_EQ(1u, stream_rx_foreign_pt(b->strm));
	EXPECT_EQ(0u, stream_rx_foreign(b->strm));
}

TEST_F(StreamTest, RtpTimeoutEndsASilentSendrecvStream)
{
	FakeClock clock{FakeClock::media};
	auto silent = make("silent", true);
	auto silent_peer = make("p1", false);
	auto talking = make("rtcp", true);
	auto talking_peer = make("p2", false);
	auto held = make("held", true);
	auto held_peer = make("p3", false);
	negotiate(*silent, *silent_peer);
	negotiate(*talking, *talking_peer);
	stream_hold(held->strm, true);
	negotiate(*held, *held_peer);

	for (Side *s : {silent.get(), talking.get(), held.get()})
		stream_enable_rtp_timeout(s->strm, 30000);
	EXPECT_TRUE(log_.has("stream: Enable RTP timeout (30000 milliseconds)\n",
			     LEVEL_INFO));

	/* The first check, 10 ms after arming, starts the silence clock. */
	loop_.run_for(50);

	/* RTCP alone (no RTP) keeps a stream alive. */
	clock.advance_media(20000);
	ASSERT_EQ(0, stream_start_rtcp(talking_peer->strm));
	ASSERT_TRUE(loop_.run_until([&] { return talking->rtcp > 0; }));

	clock.advance_media(10000);   /* 30 s of silence: not above the timeout */
	loop_.run_for(1100);
	EXPECT_TRUE(silent->errors.empty());

	clock.advance_media(1000);    /* 31 s */
	ASSERT_TRUE(loop_.run_until([&] { return !silent->errors.empty(); },
				    1500));
	EXPECT_EQ((std::vector<int>{ETIMEDOUT}), silent->errors);
	EXPECT_TRUE(log_.has("stream: no audio RTP packets received for 31000"
			     " milliseconds\n", LEVEL_INFO));
	EXPECT_TRUE(talking->errors.empty());
	EXPECT_TRUE(held->errors.empty());
	EXPECT_TRUE(log_.has_prefix("check_rtp: not checking \"audio\" RTP"
				    " (dir=sendonly)"));

	/* Reported once; the stream never sends again. */
	loop_.run_for(1100);
	EXPECT_EQ(1u, silent->errors.size());
	EXPECT_EQ(EAGAIN, stream_enable_tx(silent->strm, true));
	EXPECT_FALSE(stream_is_ready(silent->strm));
}

TEST(TimestampTest, Wrap)
{
	const struct {
		uint32_t now, old;
		int wrap;
	} cases[] = {
		{16, 4294967280u, 1},
		{4294967280u, 16, -1},
		{20, 16, 0},
		{16, 20, 0},
		{0x8000000fu, 0x10, 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.wrap, timestamp_wrap(c.now, c.old))
			<< c.now << " " << c.old;
}

TEST(MetricTest, RatesStartAtZero)
{
	ReLoop loop;
	FakeClock clock{FakeClock::media};
	struct metric *m = metric_alloc();
	ASSERT_NE(nullptr, m);
	ASSERT_EQ(0, metric_init(m));
	EXPECT_EQ(0.0, metric_avg_bitrate(m));

	metric_add_packet(m, 100);
	clock.advance_media(1000);
	EXPECT_DOUBLE_EQ(800.0, metric_avg_bitrate(m));
	metric_inc_err(m);
	EXPECT_EQ(1u, metric_n_err(m));
	EXPECT_EQ(100u, metric_n_bytes(m));

	/* The first sample (at 100 ms) only marks the start. */
	loop.run_for(150);
	EXPECT_EQ(0u, metric_bitrate(m));
	mem_deref(m);
}

} // namespace
