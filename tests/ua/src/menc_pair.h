// Media streams with media encryption over real sockets on loopback: each
// end of a call has its SDP session, the module's session and one audio
// stream, and answers the module's events as the call does ("Secure"
// marks the stream secure and, when it names RTCP, starts RTCP).
#pragma once

#include <gtest/gtest.h>

#include "aucodec.h"
#include "log_capture.h"
#include "menc.h"
#include "module.h"
#include "re_loop.h"
#include "sdp_text.h"
#include "stream.h"
#include "svua.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct MencSide {
	std::string name;
	const struct menc *menc = nullptr;
	struct sdp_session *sess = nullptr;
	struct menc_sess *mencs = nullptr;
	struct list streaml = LIST_INIT;
	struct stream *strm = nullptr;
	std::vector<std::string> events;            /* "Secure audio,RTP" */
	std::vector<int> errors;
	std::vector<std::vector<uint8_t>> payloads; /* received RTP */
	int rtcp = 0;                               /* received RTCP */
	std::vector<std::vector<uint8_t>> wire;     /* RTP as it arrived */
	struct udp_helper *tap = nullptr;

	~MencSide()
	{
		mem_deref(tap);
		mem_deref(strm);
		mem_deref(mencs);
		mem_deref(sess);
	}

	static void event_h(enum menc_event ev, const char *prm,
			    struct stream *strm, void *arg)
	{
		MencSide *s = (MencSide *)arg;
		s->events.push_back(std::string(menc_event_name(ev)) + " " + prm);
		if (ev != MENC_EVENT_SECURE)
			return;
		stream_set_secure(strm, true);
		if (strstr(prm, "RTCP"))
			(void)stream_start_rtcp(strm);
	}

	static void error_h(int err, void *arg)
	{
		((MencSide *)arg)->errors.push_back(err);
	}

	static void rtp_h(const struct rtp_header *hdr, const struct rtpext *extv,
			  size_t extc, struct mbuf *mb, unsigned lostc,
			  bool reset, void *arg)
	{
		MencSide *s = (MencSide *)arg;
		s->payloads.emplace_back(mbuf_buf(mb), mbuf_buf(mb) +
					 mbuf_get_left(mb));
	}

	static int pt_h(uint8_t pt, struct mbuf *mb, void *arg)
	{
		return 0;
	}

	static void rtcp_h(struct stream *strm, struct rtcp_msg *msg,
			   void *arg)
	{
		++((MencSide *)arg)->rtcp;
	}

	/* Below every hook: what the wire carried to this side. */
	static bool tap_h(struct sa *src, struct mbuf *mb, void *arg)
	{
		MencSide *s = (MencSide *)arg;
		if (mbuf_get_left(mb) && mb->buf[mb->pos] >= 128 &&
		    mb->buf[mb->pos] < 192 && mbuf_get_left(mb) > 1 &&
		    mb->buf[mb->pos + 1] < 192)
			s->wire.emplace_back(mbuf_buf(mb),
					     mbuf_buf(mb) + mbuf_get_left(mb));
		return false;
	}

	struct sa local() const
	{
		struct sa a;
		sa_set_str(&a, "127.0.0.1",
			   sa_port(rtp_local(stream_rtp_sock(strm))));
		return a;
	}

	/* Sends n packets of 160 bytes of `fill` with the stream. */
	int send(unsigned n, uint8_t fill = 0x5a)
	{
		int err = 0;
		for (unsigned i = 0; i < n && !err; i++) {
			struct mbuf *mb = mbuf_alloc(256);
			mb->pos = mb->end = 64;
			(void)mbuf_fill(mb, fill, 160);
			mb->pos = 64;
			err = stream_send(strm, false, false, -1, 160 * i, mb);
			mem_deref(mb);
		}
		return err;
	}
};

class MencTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		ASSERT_EQ(0, exports_srtp.init());
		ASSERT_EQ(0, exports_dtls_srtp.init());
		cfg_ = conf_config()->avt;
		cfg_.rtp_ports = {20000, 40000};
		cfg_.audio.jbtype = JBUF_OFF;
		cfg_.rtp_stats = false;
	}

	void TearDown() override
	{
		(void)exports_dtls_srtp.close();
		(void)exports_srtp.close();
	}

	/* One end with the module of that id (none: plain RTP). */
	std::unique_ptr<MencSide> make(const char *name, const char *menc_id,
				       bool offerer, bool mux = true)
	{
		auto s = std::make_unique<MencSide>();
		s->name = name;
		struct sa laddr;
		sa_set_str(&laddr, "127.0.0.1", 0);
		EXPECT_EQ(0, sdp_session_alloc(&s->sess, &laddr));

		if (menc_id) {
			s->menc = menc_find(svua_mencl(), menc_id);
			EXPECT_NE(nullptr, s->menc) << menc_id;
			if (!s->menc)
				return s;
			EXPECT_EQ(0, s->menc->sessh(&s->mencs, s->sess, offerer,
						    MencSide::event_h,
						    MencSide::error_h, s.get()));
		}

		const std::string cname = std::string("sip:") + name +
			"@127.0.0.1";
		const struct stream_param prm = {true, mux, AF_INET,
						 cname.c_str(), s->menc,
						 s->mencs};
		EXPECT_EQ(0, stream_alloc(&s->strm, &s->streaml, &prm, &cfg_,
					  s->sess, MEDIA_AUDIO, offerer,
					  MencSide::rtp_h, MencSide::rtcp_h,
					  MencSide::pt_h, s.get()));
		if (!s->strm)
			return s;
		struct sdp_media *m = stream_sdpmedia(s->strm);
		EXPECT_EQ(0, sdp_format_add(nullptr, m, false, "0", "PCMU", 8000,
					    1, nullptr, nullptr, &pcmu_, false,
					    nullptr));
		stream_set_srate(s->strm, 8000, 8000);
		struct udp_sock *us = (struct udp_sock *)rtp_sock(
			stream_rtp_sock(s->strm));
		EXPECT_EQ(0, udp_register_helper(&s->tap, us, 0, nullptr,
						 MencSide::tap_h, s.get()));
		return s;
	}

	static std::string encode(MencSide &s, bool offer)
	{
		std::string text;
		EXPECT_EQ(0, sdp_text_encode(&text, s.sess, offer));
		return text;
	}

	static int decode(MencSide &s, const std::string &text, bool offer)
	{
		return sdp_text_decode(s.sess, text, offer);
	}

	/* The remote SDP text reaches the side, which applies it. */
	static int apply(MencSide &s, const std::string &text, bool offer)
	{
		const int err = decode(s, text, offer);
		return err ? err : stream_update(s.strm);
	}

	/* Offer from a, answer from b; the stream updates' results. */
	static std::pair<int, int> negotiate(MencSide &a, MencSide &b)
	{
		const int eb = apply(b, encode(a, true), true);
		const int ea = apply(a, encode(b, false), false);
		return {ea, eb};
	}

	/* The value of every "a=<name>:" line of an SDP text, in order. */
	static std::vector<std::string> attrs(const std::string &sdp,
					      const std::string &name)
	{
		std::vector<std::string> out;
		const std::string key = "a=" + name + ":";
		size_t pos = 0;
		while ((pos = sdp.find(key, pos)) != std::string::npos) {
			const size_t end = sdp.find("\r\n", pos);
			out.push_back(sdp.substr(pos + key.size(),
						 end - pos - key.size()));
			pos = end;
		}
		return out;
	}

	/* "<prefix><key>": the key is strict base64 of `bytes` bytes. */
	static bool crypto_is(const std::string &line, const std::string &prefix,
			      size_t bytes)
	{
		if (line.compare(0, prefix.size(), prefix))
			return false;
		const std::string key = line.substr(prefix.size());
		uint8_t buf[64];
		size_t n = sizeof(buf);
		return key.size() == (bytes + 2) / 3 * 4 &&
		       key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
					      "abcdefghijklmnopqrstuvwxyz"
					      "0123456789+/=") == std::string::npos &&
		       !base64_decode(key.c_str(), key.size(), buf, &n) &&
		       n == bytes;
	}

	static std::string media_line(const std::string &sdp)
	{
		const size_t pos = sdp.find("m=audio ");
		return sdp.substr(pos, sdp.find("\r\n", pos) - pos);
	}

	static std::string replace(std::string text, const std::string &from,
				   const std::string &to)
	{
		const size_t pos = text.find(from);
		EXPECT_NE(std::string::npos, pos) << from;
		if (pos != std::string::npos)
			text.replace(pos, from.size(), to);
		return text;
	}

	LogCapture log_;
	ReLoop loop_;
	struct config_avt cfg_;
	struct aucodec pcmu_ = {.pt = "0", .name = "PCMU", .srate = 8000,
				.crate = 8000, .ch = 1, .pch = 1};
};
