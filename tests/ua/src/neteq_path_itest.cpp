// The adaptive receive engine inside the audio path: with the engine's
// table installed (jitter-buffer type "neteq"), two audio objects over
// loopback carry Opus and G.711 through it, and a relay's injected losses,
// duplicates and reordering show in the engine's counters while its delay
// stays inside the configured range.
//
// The test is the media clock: each packet time it captures one packet,
// lets the loopback (and the relay) hand on what was sent, stamps the
// arrival on the engine's clock, and plays one packet's worth. So what is
// measured is what the engine does with what reached it, whatever the
// machine's load does to threads and timers; the engine's answer to
// late pulls and bursts is measured by its replayed traces.
#include <gtest/gtest.h>

#include "aucodec.h"
#include "audio_pair.h"
#include "audio_util.h"
#include "log_capture.h"
#include "media_fakes.h"
#include "module.h"
#include "re_loop.h"
#include "rtp_relay.h"
#include "rxengine.h"
#include "svneteq.h"
#include "svua.h"
#include "test_dirs.h"
#include "../../core/src/test_signal.h"

#include <algorithm>
#include <atomic>
#include <opus.h>

namespace {

constexpr int32_t MIN_MS = 120, MAX_MS = 250;
/* Packet times before the delay is sampled: the engine has settled. */
constexpr size_t SETTLE_PACKETS = 50;

class NeteqPathIntegrationTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		/* What the core writes for Opus: mono, FEC, 10 % loss. */
		const char text[] = "opus_stereo no\nopus_sprop_stereo no\n"
			"opus_inbandfec yes\nopus_packet_loss 10\n"
			"opus_application voip\nopus_bitrate 24000\n";
		ASSERT_EQ(0, conf_configure_buf((const uint8_t *)text,
						sizeof(text) - 1));
		for (const struct mod_export *me : modules_)
			ASSERT_EQ(0, me->init());
		ASSERT_EQ(0, rxengine_init(MIN_MS, MAX_MS, MIN_MS, 7));
	}
	void TearDown() override
	{
		a_.reset();
		b_.reset();
		rxengine_close();
		for (const struct mod_export *me : modules_)
			me->close();
		conf_close();
	}

	/* a captures from the test and sends codec to b, which plays to the
	 * test through the engine; rewrite: the answer on its way to a. */
	void call(const char *codec,
		  std::string (*rewrite)(const std::string &) = nullptr)
	{
		list_unlink(&one_);
		struct aucodec *ac = (struct aucodec *)aucodec_find(
			svua_aucodecl(), codec, 0, 0);
		ASSERT_NE(nullptr, ac);
		list_append(&codecs_, &one_, ac);

		cfg_a_ = audio_test_config("fakesrc", "", "aufile",
					   dir_.file("a.wav").c_str());
		cfg_b_ = audio_test_config("ausine", "500", "fakeplay", "");
		/* With the engine the audio path's own jitter buffer is off. */
		cfg_a_.avt.audio.jbtype = JBUF_OFF;
		cfg_b_.avt.audio.jbtype = JBUF_OFF;
		ASSERT_EQ(0, AudioEnd::make(a_, "alice", &cfg_a_, &codecs_, true));
		ASSERT_EQ(0, AudioEnd::make(b_, "bob", &cfg_b_, &codecs_, false));
		stream_set_ldir(b_->strm(), SDP_RECVONLY);
		ASSERT_EQ(0, audio_negotiate(*a_, *b_, rewrite));
		ASSERT_NE(nullptr, engine());
		ASSERT_TRUE(src_.started());
		ASSERT_TRUE(play_.started());
		ASSERT_EQ(src_.prm().ptime, play_.prm().ptime);
		svneteq_set_clock(engine(), clock_h, this);
	}

	struct svneteq *engine() const
	{
		return (struct svneteq *)audio_recv_engine_state(b_->au);
	}

	/* Packets b's receiver took in. */
	uint32_t received() const
	{
		return stream_metric_get_rx_n_packets(b_->strm());
	}

	/* Whether b received all that was sent: every packet a sent when
	 * there is no relay, else all that the relay sent on once it saw
	 * a's packets (its on_packet counts them into relay_seen_). */
	bool all_received(size_t sent) const
	{
		if (!relay)
			return received() >= sent;
		return relay_seen_ >= sent &&
			received() >= (uint32_t)relay->forwarded;
	}

	/* Runs `packets` packet times of the mono signal: captures one
	 * packet of it, waits until b received it (and what the relay sent
	 * on with it), the arrival stamped on the engine's clock a few ms
	 * into the packet time, and plays one packet's worth into *played.
	 * After the first second, the engine's delay (and its target) after
	 * each. */
	std::vector<int> run(const std::vector<int16_t> &signal, size_t packets,
			     std::vector<int16_t> *played = nullptr,
			     std::vector<int> *targets = nullptr)
	{
		const struct ausrc_prm sp = src_.prm();
		const size_t frame = sp.srate * sp.ptime / 1000;
		std::vector<int> delays;
		for (size_t k = 0; k < packets; k++) {
			/* Up to 8 ms of jitter, as from a network. */
			clock_ms_ = 1000000 + k * sp.ptime + (k * 7) % 9;
			std::vector<int16_t> s(frame * sp.ch);
			for (size_t i = 0; i < s.size(); i++)
				s[i] = signal[(k * frame + i / sp.ch) %
					      signal.size()];
			src_.push(s);
			EXPECT_TRUE(loop_.run_until([&] {
				return all_received(k + 1);
			})) << "packet " << k << " not received";

			const std::vector<int16_t> out = play_.pull();
			if (played)
				played->insert(played->end(), out.begin(),
					       out.end());
			if (k < SETTLE_PACKETS)
				continue;
			delays.push_back(svneteq_delay_ms(engine()));
			struct svneteq_stat st;
			if (targets && !svneteq_stats(engine(), &st))
				targets->push_back(st.jb_target_ms);
		}
		return delays;
	}

	static uint64_t clock_h(void *arg)
	{
		return ((NeteqPathIntegrationTest *)arg)->clock_ms_;
	}

	LogCapture log_;
	ReLoop loop_;
	TempDir dir_;
	/* The drivers outlive the audio objects, as modules do. */
	FakeSource src_;
	FakePlayer play_;
	std::atomic<uint64_t> clock_ms_{0};
	size_t relay_seen_ = 0;
	const struct mod_export *modules_[5] = {&exports_opus, &exports_g711,
						&exports_aufile, &exports_ausine,
						&exports_auconv};
	struct list codecs_ = LIST_INIT;
	struct le one_ = LE_INIT;
	struct config cfg_a_, cfg_b_;
	std::unique_ptr<AudioEnd> a_, b_;
};

TEST_F(NeteqPathIntegrationTest, ToneThroughTheEngine)
{
	const struct {
		const char *codec;
		uint32_t rate;
	} cases[] = {
		{"opus", 48000},
		{"PCMU", 8000},
		{"PCMA", 8000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.codec);
		call(c.codec);
		/* 1000 Hz at a quarter of full scale, for 2 s. */
		const auto tone = sine(1000, c.rate, c.rate, 8191);
		std::vector<int16_t> got;
		(void)run(tone, 100, &got);

		struct odict *od = nullptr;
		ASSERT_EQ(0, odict_alloc(&od, 8));
		EXPECT_EQ(0, rxengine_stats(b_->au, od));
		EXPECT_STREQ("neteq", odict_get_str(od, "jb"));
		mem_deref(od);
		EXPECT_EQ(c.rate, play_.prm().srate);
		a_.reset();
		b_.reset();

		ASSERT_EQ(got.size(), (size_t)c.rate * 2);
		const int16_t *s = got.data() + got.size() - c.rate;
		EXPECT_NEAR(8191, steady_tone_amplitude(s, c.rate, 1000, c.rate),
			    8191 * 0.1);
		EXPECT_LT(steady_tone_amplitude(s, c.rate, 1500, c.rate),
			  8191 * 0.05);
	}
}

TEST_F(NeteqPathIntegrationTest, InjectedEventsInTheEnginesCounters)
{
	const struct {
		const char *codec;
		uint32_t rate;
		std::set<int> drop, swap, dup;
		bool fec;
	} cases[] = {
		{"PCMU", 8000, {}, {}, {}, false},
		{"PCMU", 8000, {60, 90, 120}, {75}, {100, 130}, false},
		{"opus", 48000, {60, 90, 120, 150, 170}, {75, 140}, {100}, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.codec) + " drops " +
			     std::to_string(c.drop.size()));
		Relay r;
		ASSERT_TRUE(r.ok());
		r.drop = c.drop;
		r.swap = c.swap;
		r.dup = c.dup;
		/* A lost packet is recovered when the next one carries its
		 * in-band FEC: the codec decides which do. */
		std::set<int> with_fec;
		relay_seen_ = 0;
		r.on_packet = [&](int idx, const struct mbuf *mb) {
			++relay_seen_;
			struct mbuf copy = *mb;
			struct rtp_header hdr;
			if (c.fec && !rtp_hdr_decode(&hdr, &copy) &&
			    opus_packet_has_lbrr(mbuf_buf(&copy),
						 (opus_int32)mbuf_get_left(&copy)) > 0)
				with_fec.insert(idx);
		};
		relay = &r;
		call(c.codec, via_relay);
		r.to_b(sa_port(rtp_local(stream_rtp_sock(b_->strm()))));

		/* Speech: the encoder adds in-band FEC to voiced frames. */
		std::vector<int> targets;
		const std::vector<int> delays = run(
			test_signal::speech(c.rate, 8), 200, nullptr, &targets);
		struct svneteq_stat st;
		ASSERT_EQ(0, svneteq_stats(engine(), &st));
		EXPECT_EQ((int)c.drop.size(), r.dropped);
		EXPECT_EQ((uint64_t)r.duplicated, st.packets_discarded);
		size_t unrecovered = 0;
		for (int d : c.drop)
			unrecovered += !c.fec || !with_fec.count(d + 1);
		/* Every loss the codec could not recover is concealed, and
		 * nothing else: the packets came in time. */
		EXPECT_EQ(unrecovered, st.concealment_events);
		if (c.fec) {
			EXPECT_GT(st.fec_packets, 0u);
		}
		/* The target stays in the range; what is buffered may be
		 * one 10 ms block below it between two pulls. */
		for (int t : targets) {
			EXPECT_GE(t, MIN_MS);
			EXPECT_LE(t, MAX_MS);
		}
		for (int d : delays) {
			EXPECT_GE(d, MIN_MS - 20);
			EXPECT_LE(d, MAX_MS);
		}
		a_.reset();
		b_.reset();
		relay = nullptr;
	}
}

} // namespace
