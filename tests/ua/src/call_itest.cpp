// Calls of the engine on its own main loop: against sipp callees, what a
// dialled name-address puts into the INVITE and the REFER with Replaces
// of an attended transfer; between two of its own lines, the statistics
// that the BYE and its answer carry, and calls whose media the lines'
// encryption protects. The microphone of every call is the sine source.
#include <gtest/gtest.h>

#include "account.h"
#include "audio.h"
#include "audio_util.h"
#include "bevent.h"
#include "call.h"
#include "conf.h"
#include "module.h"
#include "re_loop.h"
#include "stream.h"
#include "sipp.h"
#include "svua.h"
#include "ua.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

/* Every SIP message that the agent group sent; the trace handler has no
 * argument of its own. */
std::vector<std::string> sent_sip;

void trace_h(bool tx, enum sip_transp tp, const struct sa *src,
	     const struct sa *dst, const uint8_t *pkt, size_t len, void *arg)
{
	if (tx)
		sent_sip.emplace_back((const char *)pkt, len);
}

class CallEngineIntegration : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop.ok());
		const std::string text = "net_interface 127.0.0.1\n"
					 "sip_listen 127.0.0.1:" +
					 std::to_string(port) + "\n"
					 "sip_transports udp\n"
					 "module g711.so\n"
					 "module srtp.so\n"
					 "module dtls_srtp.so\n"
					 "module ausine.so\n"
					 "module aufile.so\n"
					 "audio_source ausine,1000\n"
					 "rtp_stats yes\n";
		ASSERT_EQ(0, conf_configure_buf((const uint8_t *)text.data(),
						text.size()));
		ASSERT_EQ(0, svua_init(conf_config()));
		ASSERT_EQ(0, ua_init("svilo-test", true, false, false));
		ASSERT_EQ(0, conf_modules());
		ASSERT_EQ(0, ua_alloc(&ua, "<sip:alice@127.0.0.1>"));
		ASSERT_EQ(0, account_set_regint(ua_account(ua), 0));
	}

	void TearDown() override
	{
		uag_set_trace_handler(nullptr);
		sent_sip.clear();
		bevent_unregister(bus_h);
		ua_stop_all(true);
		ua_close();
		mod_close();
		svua_close();
		conf_close();
	}

	/* What the core does with new calls and encryption reports. */
	static void bus_h(enum bevent_ev ev, struct bevent *event, void *arg)
	{
		auto *self = static_cast<CallEngineIntegration *>(arg);
		if (ev == BEVENT_SIPSESS_CONN) {
			const struct sip_msg *msg = bevent_get_msg(event);
			(void)ua_accept(uag_find_msg(msg), msg);
		}
		else if (ev == BEVENT_CALL_INCOMING) {
			self->incoming = bevent_get_call(event);
		}
		else if (ev == BEVENT_CALL_MENC) {
			self->menc.emplace_back(bevent_get_call(event),
						bevent_get_text(event));
		}
	}

	/* A second line, bob, on the same agent; alice calls it and bob
	 * answers. Both lines use the media encryption (none: plain RTP)
	 * with or without RTCP multiplexing. */
	void call_bob(const char *mediaenc, bool rtcp_mux)
	{
		ASSERT_EQ(0, ua_alloc(&bob_ua, "<sip:bob@127.0.0.1>"));
		for (struct ua *u : {ua, bob_ua}) {
			ASSERT_EQ(0, account_set_regint(ua_account(u), 0));
			ASSERT_EQ(0, account_set_rtcp_mux(ua_account(u),
							  rtcp_mux));
			if (mediaenc) {
				ASSERT_EQ(0, account_set_mediaenc(
					ua_account(u), mediaenc));
			}
		}
		ASSERT_EQ(0, bevent_register(bus_h, this));

		ASSERT_EQ(0, ua_connect(ua, &out, nullptr,
					("sip:bob@127.0.0.1:" +
					 std::to_string(port)).c_str(),
					VIDMODE_OFF));
		ASSERT_TRUE(loop.run_until([this] {
			return incoming != nullptr;
		}));
		EXPECT_EQ(bob_ua, call_get_ua(incoming));
		ASSERT_EQ(0, ua_answer(bob_ua, nullptr, VIDMODE_OFF));
		ASSERT_TRUE(loop.run_until([this] {
			return call_state(out) == CALL_STATE_ESTABLISHED &&
			       call_state(incoming) == CALL_STATE_ESTABLISHED;
		}, 10000));
	}

	bool calls_gone() const
	{
		return list_isempty(ua_calls(ua)) &&
		       list_isempty(ua_calls(bob_ua));
	}

	static Sipp *peer_of(std::unique_ptr<Sipp> &p, const char *scenario,
			     const std::vector<std::string> &keys = {})
	{
		std::vector<std::string> args = {"-key", "ring_ms", "0",
						 "-key", "reinv_ms", "0"};
		args.insert(args.end(), keys.begin(), keys.end());
		p = std::make_unique<Sipp>(scenario, free_udp_port(), args);
		return p.get();
	}

	struct call *connect(const std::string &to)
	{
		struct call *call = nullptr;
		EXPECT_EQ(0, ua_connect(ua, &call, nullptr, to.c_str(),
					VIDMODE_OFF));
		EXPECT_TRUE(loop.run_until([call] {
			return call_state(call) == CALL_STATE_ESTABLISHED;
		}, 10000));
		return call;
	}

	static std::string tag_of(const std::string &hdr)
	{
		const size_t at = hdr.find(";tag=");
		if (at == std::string::npos)
			return "";
		return hdr.substr(at + 5, hdr.find(';', at + 5) - at - 5);
	}

	int port = free_udp_port();
	ReLoop loop;
	struct ua *ua = nullptr;
	struct ua *bob_ua = nullptr;
	struct call *out = nullptr;
	struct call *incoming = nullptr;
	std::vector<std::pair<struct call *, std::string>> menc;
};

struct stream *strm_of(const struct call *call)
{
	return audio_strm(call_audio(call));
}

std::string addr_of(const struct stream *s)
{
	return "127.0.0.1:" + std::to_string(sa_port(rtp_local(
		stream_rtp_sock(s))));
}

bool sent_ok(const SippMsg &m)
{
	return !m.received && m.is_response(200);
}

/* Bob <sip:host?Replaces=...>: the name is the peer's, the header part
 * leaves the URI and goes out as a Replaces header, unescaped and
 * written again from its parts (blanks and a generic parameter left
 * out). */
TEST_F(CallEngineIntegration, NameAddressWithReplaces)
{
	std::unique_ptr<Sipp> bob;
	peer_of(bob, "call_uas.xml");
	const std::string uri = "sip:bob@127.0.0.1:" +
				std::to_string(bob->port());
	struct call *call = connect("Bob <" + uri +
				    "?Replaces=abc%3Bto-tag%3D1%20%3Bx%3Dy"
				    "%3Bfrom-tag%3D2>");
	ASSERT_TRUE(call);
	ASSERT_EQ(CALL_STATE_ESTABLISHED, call_state(call)) << bob->output();
	EXPECT_STREQ(uri.c_str(), call_peeruri(call));
	EXPECT_STREQ("Bob", call_peername(call));
	EXPECT_TRUE(call_is_outgoing(call));

	const auto invites = bob->wait_messages(got_invite, 1,
						std::chrono::seconds(5));
	ASSERT_EQ(1u, invites.size());
	EXPECT_EQ("INVITE " + uri + " SIP/2.0", invites[0].first_line());
	EXPECT_EQ("abc;to-tag=1;from-tag=2", invites[0].header("Replaces"));
	EXPECT_EQ("replaces,norefersub", invites[0].header("Supported"));
	EXPECT_EQ(std::string(call_id(call)), invites[0].header("Call-ID"));
}

/* The REFER of an attended transfer names the second call's dialog:
 * its Call-ID, the far end's tag as to-tag and ours as from-tag. */
TEST_F(CallEngineIntegration, ReferWithReplacesNamesTheSecondDialog)
{
	std::unique_ptr<Sipp> bob, carol;
	peer_of(bob, "call_uas_refer.xml", {"-key", "frag", "200 OK"});
	peer_of(carol, "call_uas.xml");
	struct call *first = connect("sip:bob@127.0.0.1:" +
				     std::to_string(bob->port()));
	const std::string carol_uri = "sip:carol@127.0.0.1:" +
				      std::to_string(carol->port());
	struct call *second = connect(carol_uri);
	ASSERT_TRUE(first && second);

	const auto ok = carol->wait_messages(sent_ok, 1,
					     std::chrono::seconds(5));
	ASSERT_EQ(1u, ok.size());
	const std::string rtag = tag_of(ok[0].header("To"));
	const std::string ltag = tag_of(ok[0].header("From"));

	ASSERT_EQ(0, call_replace_transfer(first, second));
	const auto refers = bob->wait_messages(got_refer, 1,
					       std::chrono::seconds(5));
	ASSERT_EQ(1u, refers.size());
	EXPECT_EQ("<" + carol_uri + "?Replaces=" + call_id(second) +
		  "%3Bto-tag%3D" + rtag + "%3Bfrom-tag%3D" + ltag + ">",
		  refers[0].header("Refer-To"));
	EXPECT_EQ("sip:alice@127.0.0.1", refers[0].header("Referred-By"));

	/* The transferee's final NOTIFY ends the first call. */
	EXPECT_TRUE(loop.run_until([this] {
		return list_count(ua_calls(ua)) == 1;
	}, 10000));
	EXPECT_EQ(second, call_find_id(ua_calls(ua), call_id(second)));
}

/* The value of the X-RTP-Stat header of every message sent whose CSeq
 * names a BYE, keyed by the message's first word ("BYE", "SIP/2.0"). */
std::vector<std::pair<std::string, std::string>> bye_stats()
{
	std::vector<std::pair<std::string, std::string>> out;
	for (const std::string &m : sent_sip) {
		const std::string key = "\r\nX-RTP-Stat: ";
		const size_t at = m.find(key);
		if (at == std::string::npos ||
		    m.find(" BYE\r\n") == std::string::npos)
			continue;
		const size_t from = at + key.size();
		out.emplace_back(m.substr(0, m.find(' ')),
				 m.substr(from, m.find("\r\n", from) - from));
	}
	return out;
}

/* Ending a call between two lines: the BYE carries the statistics of the
 * side that ends it as they are at that moment, the 200 that answers it
 * the other side's as of the last sender report it got. RTCP flows both
 * ways, so each side has a report on its own packets by then; both stop
 * sending first, so the counts hold still. */
class CallEndStatIntegration : public CallEngineIntegration,
			       public ::testing::WithParamInterface<bool> {};

TEST_P(CallEndStatIntegration, ClosingMessagesCarryTheStatistics)
{
	call_bob(nullptr, true);
	ASSERT_TRUE(loop.run_until([this] {
		return stream_rtcp_stats(strm_of(out))->tx.sent > 0 &&
		       stream_rtcp_stats(strm_of(incoming))->tx.sent > 0;
	}, 30000));
	for (struct call *c : {out, incoming})
		ASSERT_EQ(0, stream_enable_tx(strm_of(c), false));
	/* Every packet sent has come in (loopback loses none; a loaded
	 * machine may take its time to read them). */
	ASSERT_TRUE(loop.run_until([this] {
		return stream_metric_get_rx_n_packets(strm_of(out)) ==
			       stream_metric_get_tx_n_packets(strm_of(incoming)) &&
		       stream_metric_get_rx_n_packets(strm_of(incoming)) ==
			       stream_metric_get_tx_n_packets(strm_of(out));
	}, 30000));

	struct call *ender = GetParam() ? out : incoming;
	struct call *other = GetParam() ? incoming : out;
	const struct stream *s = strm_of(ender);
	const struct rtcp_stats *rs = stream_rtcp_stats(s);
	const uint32_t sent = stream_metric_get_tx_n_packets(s);
	const uint32_t got = stream_metric_get_rx_n_packets(s);
	EXPECT_LE(50u, sent);
	EXPECT_LE(50u, got);
	/* What the other side counted agrees. */
	EXPECT_GE(sent, stream_metric_get_rx_n_packets(strm_of(other)));
	EXPECT_LE(got, stream_metric_get_tx_n_packets(strm_of(other)));

	/* The duration in whole seconds may tick on before the BYE goes. */
	const uint32_t duration = call_duration(ender);
	const uint64_t hangup_ms = mono_ms();
	const uint32_t setup_ms = call_setup_duration(ender) * 1000;
	const double jit_rx = rs->rx.jit / 1000.0 * 8, jit_tx = rs->tx.jit / 1000.0 * 8;
	const std::string ips = addr_of(s) + "," + addr_of(strm_of(other));
	const auto expected = [=](uint32_t cd) {
		char text[512];
		re_snprintf(text, sizeof(text),
			    "EX=Svilo;CS=%u;CD=%u;PR=%u;PS=%u;PL=0,0;PD=0,0;"
			    "JI=%.1f,%.1f;IP=%s;EN=PCMU/8000;DE=PCMU/8000",
			    setup_ms, cd, got, sent, jit_rx, jit_tx, ips.c_str());
		return std::string(text);
	};
	const uint32_t other_sent = stream_metric_get_tx_n_packets(
		strm_of(other));
	const uint32_t other_got = stream_metric_get_rx_n_packets(
		strm_of(other));
	const std::string other_ip = "IP=" + addr_of(strm_of(other)) + "," +
				     addr_of(s) + ";";

	uag_set_trace_handler(trace_h);
	ua_hangup(call_get_ua(ender), ender, 0, nullptr);
	ASSERT_TRUE(loop.run_until([this] { return calls_gone(); }, 10000));
	const uint32_t ticked = (uint32_t)((mono_ms() - hangup_ms) / 1000) + 1;

	const auto stats = bye_stats();
	ASSERT_EQ(2u, stats.size());
	EXPECT_EQ("BYE", stats[0].first);
	uint32_t cd = 0;
	ASSERT_EQ(1, sscanf(stats[0].second.c_str(), "EX=Svilo;CS=%*u;CD=%u;", &cd))
		<< stats[0].second;
	EXPECT_GE(cd, duration);
	EXPECT_LE(cd, duration + ticked);
	EXPECT_EQ(expected(cd), stats[0].second);

	EXPECT_EQ("SIP/2.0", stats[1].first);
	unsigned pr = 0, ps = 0;
	char rest[256] = "";
	ASSERT_EQ(3, sscanf(stats[1].second.c_str(),
			    "EX=Svilo;CS=%*u;CD=%*u;PR=%u;PS=%u;PL=0,0;PD=0,0;"
			    "JI=%*f,%*f;%255s", &pr, &ps, rest))
		<< stats[1].second;
	EXPECT_LT(0u, pr);
	EXPECT_LT(0u, ps);
	EXPECT_GE(other_got, pr);
	EXPECT_GE(other_sent, ps);
	EXPECT_EQ(other_ip + "EN=PCMU/8000;DE=PCMU/8000", rest);
}

INSTANTIATE_TEST_SUITE_P(Ender, CallEndStatIntegration, ::testing::Bool(),
			 [](const ::testing::TestParamInfo<bool> &i) {
				 return std::string(i.param ? "Caller"
							    : "Callee");
			 });

/* Both lines use the media encryption: each end reports its stream
 * secure once per protected component, the local SDP carries the keying
 * attribute, and each end's tone comes out of the other's speaker. */
struct MencCase {
	const char *name;
	const char *mediaenc;
	bool rtcp_mux;
	std::vector<std::string> events;
	const char *attr;
};

void PrintTo(const MencCase &c, std::ostream *os)
{
	*os << c.name;
}

class EncryptedCallIntegration
	: public CallEngineIntegration,
	  public ::testing::WithParamInterface<MencCase> {
protected:
	static std::string local_sdp(const struct call *c)
	{
		struct mbuf *mb = nullptr;
		EXPECT_EQ(0, call_sdp_get(c, &mb, false));
		std::string text = mb ? std::string((const char *)mb->buf,
						    mb->end) : "";
		mem_deref(mb);
		return text;
	}

	std::vector<std::string> events_of(const struct call *c) const
	{
		std::vector<std::string> texts;
		for (const auto &e : menc)
			if (e.first == c)
				texts.push_back(e.second);
		return texts;
	}

	TempDir dir;
};

TEST_P(EncryptedCallIntegration, SecureBothWaysAndTheAudioPasses)
{
	const MencCase &c = GetParam();
	call_bob(c.mediaenc, c.rtcp_mux);
	ASSERT_TRUE(loop.run_until([&] {
		return events_of(out).size() >= c.events.size() &&
		       events_of(incoming).size() >= c.events.size();
	}, 10000));
	loop.run_for(200); /* time for one too many */
	for (struct call *call : {out, incoming}) {
		SCOPED_TRACE(call_is_outgoing(call) ? "alice" : "bob");
		EXPECT_EQ(c.events, events_of(call));
		EXPECT_TRUE(stream_is_secure(strm_of(call)));
		EXPECT_NE(std::string::npos, local_sdp(call).find(
			std::string("a=") + c.attr + ":"));
	}

	/* Alice sends 1000 Hz, bob 600 Hz; each plays into a file. */
	const std::string alice_wav = dir.file("alice.wav");
	const std::string bob_wav = dir.file("bob.wav");
	ASSERT_EQ(0, audio_set_source(call_audio(incoming), "ausine", "600"));
	ASSERT_EQ(0, audio_set_player(call_audio(out), "aufile",
				      alice_wav.c_str()));
	ASSERT_EQ(0, audio_set_player(call_audio(incoming), "aufile",
				      bob_wav.c_str()));
	/* Two seconds of packets each way. */
	const uint32_t rx_out = stream_metric_get_rx_n_packets(strm_of(out));
	const uint32_t rx_in = stream_metric_get_rx_n_packets(
		strm_of(incoming));
	ASSERT_TRUE(loop.run_until([&] {
		return stream_metric_get_rx_n_packets(strm_of(out)) >=
			       rx_out + 100 &&
		       stream_metric_get_rx_n_packets(strm_of(incoming)) >=
			       rx_in + 100;
	}, 15000));
	EXPECT_EQ(0u, stream_metric_get_rx_n_err(strm_of(out)));
	EXPECT_EQ(0u, stream_metric_get_rx_n_err(strm_of(incoming)));
	ua_hangup(ua, out, 0, nullptr);
	ASSERT_TRUE(loop.run_until([this] { return calls_gone(); }, 10000));

	const struct {
		std::string wav;
		double freq, other;
	} ends[] = {{alice_wav, 600, 1000}, {bob_wav, 1000, 600}};
	for (const auto &e : ends) {
		SCOPED_TRACE(e.wav);
		uint32_t rate = 0;
		const std::vector<int16_t> got = wav_read(e.wav, &rate);
		ASSERT_GE(got.size(), (size_t)rate * 3 / 2);
		/* The sine source's quarter of full scale. */
		const int16_t *s = got.data() + got.size() - rate - rate / 4;
		EXPECT_NEAR(8191, steady_tone_amplitude(s, rate, e.freq, rate),
			    8191 * 0.1);
		EXPECT_LT(steady_tone_amplitude(s, rate, e.other, rate),
			  8191 * 0.05);
	}
}

INSTANTIATE_TEST_SUITE_P(Modules, EncryptedCallIntegration, ::testing::Values(
	MencCase{"Sdes", "srtp", true, {"0,audio,AES_CM_128_HMAC_SHA1_80"},
		 "crypto"},
	MencCase{"DtlsMultiplexed", "dtls_srtp", true, {"0,audio,RTP"},
		 "fingerprint"},
	MencCase{"Dtls", "dtls_srtp", false, {"0,audio,RTP", "0,audio,RTCP"},
		 "fingerprint"}),
	[](const ::testing::TestParamInfo<MencCase> &i) {
		return std::string(i.param.name);
	});

} // namespace
