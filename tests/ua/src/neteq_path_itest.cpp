// The adaptive receive engine inside the audio path: with the engine's
// table installed (jitter-buffer type "neteq"), two audio objects over
// loopback carry Opus and G.711 through it, and a relay's injected losses,
// duplicates and reordering show in the engine's counters while its delay
// stays inside the configured range.
#include <gtest/gtest.h>

#include "aucodec.h"
#include "audio_pair.h"
#include "audio_util.h"
#include "log_capture.h"
#include "module.h"
#include "re_loop.h"
#include "rtp_relay.h"
#include "rxengine.h"
#include "svneteq.h"
#include "svua.h"
#include "test_dirs.h"
#include "../../core/src/test_signal.h"

#include <algorithm>
#include <opus.h>

namespace {

/* A floor deep enough that a busy machine's scheduling adds no losses
 * of its own to the injected ones. */
constexpr int32_t MIN_MS = 120, MAX_MS = 250;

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

	void call(const char *codec, std::string (*rewrite)(const std::string &) =
		  nullptr, const char *src = "ausine", const std::string &dev = "1000")
	{
		list_unlink(&one_);
		struct aucodec *ac = (struct aucodec *)aucodec_find(
			svua_aucodecl(), codec, 0, 0);
		ASSERT_NE(nullptr, ac);
		list_append(&codecs_, &one_, ac);

		cfg_a_ = audio_test_config(src, dev.c_str(), "aufile",
					   dir_.file("a.wav").c_str());
		cfg_b_ = audio_test_config("ausine", "500", "aufile", wav_.c_str());
		/* With the engine the audio path's own jitter buffer is off. */
		cfg_a_.avt.audio.jbtype = JBUF_OFF;
		cfg_b_.avt.audio.jbtype = JBUF_OFF;
		ASSERT_EQ(0, AudioEnd::make(a_, "alice", &cfg_a_, &codecs_, true));
		ASSERT_EQ(0, AudioEnd::make(b_, "bob", &cfg_b_, &codecs_, false));
		stream_set_ldir(b_->strm(), SDP_RECVONLY);
		ASSERT_EQ(0, audio_negotiate(*a_, *b_, rewrite));
		ASSERT_NE(nullptr, audio_recv_engine_state(b_->au));
	}

	struct svneteq *engine() const
	{
		return (struct svneteq *)audio_recv_engine_state(b_->au);
	}

	/* Runs the call for span_ms, sampling the engine's delay and its target
	 * every 20 ms once it started playing. */
	std::vector<int> run(uint64_t span_ms, std::vector<int> *targets = nullptr)
	{
		std::vector<int> delays;
		const uint64_t end = mono_ms() + span_ms;
		const uint64_t settle = mono_ms() + 1000;
		while (mono_ms() < end) {
			loop_.run_for(20);
			if (mono_ms() <= settle)
				continue;
			delays.push_back(svneteq_delay_ms(engine()));
			struct svneteq_stat st;
			if (targets && !svneteq_stats(engine(), &st))
				targets->push_back(st.jb_target_ms);
		}
		return delays;
	}

	LogCapture log_;
	ReLoop loop_;
	TempDir dir_;
	const std::string wav_ = dir_.file("speaker.wav");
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
		(void)run(2000);

		struct odict *od = nullptr;
		ASSERT_EQ(0, odict_alloc(&od, 8));
		EXPECT_EQ(0, rxengine_stats(b_->au, od));
		EXPECT_STREQ("neteq", odict_get_str(od, "jb"));
		mem_deref(od);

		a_.reset();
		b_.reset();
		uint32_t rate = 0;
		const std::vector<int16_t> got = wav_read(wav_, &rate);
		EXPECT_EQ(c.rate, rate);
		ASSERT_GE(got.size(), (size_t)rate * 3 / 2);
		/* The sine source's 1000 Hz at a quarter of full scale. */
		const int16_t *s = got.data() + got.size() - rate - rate / 4;
		EXPECT_NEAR(8191, steady_tone_amplitude(s, rate, 1000, rate), 8191 * 0.1);
		EXPECT_LT(steady_tone_amplitude(s, rate, 1500, rate), 8191 * 0.05);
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
		r.on_packet = [&](int idx, const struct mbuf *mb) {
			struct mbuf copy = *mb;
			struct rtp_header hdr;
			if (c.fec && !rtp_hdr_decode(&hdr, &copy) &&
			    opus_packet_has_lbrr(mbuf_buf(&copy),
						 (opus_int32)mbuf_get_left(&copy)) > 0)
				with_fec.insert(idx);
		};
		relay = &r;
		/* Speech: the encoder adds in-band FEC to voiced frames. */
		const std::string talk = dir_.file("talk.wav");
		const auto speech = test_signal::speech(c.rate, 8);
		ASSERT_EQ(0, wav_write(talk, AUFMT_S16LE, c.rate, 1, speech.data(),
				       speech.size() * 2));
		call(c.codec, via_relay, "aufile", talk);
		r.to_b(sa_port(rtp_local(stream_rtp_sock(b_->strm()))));

		std::vector<int> targets;
		const std::vector<int> delays = run(4000, &targets);
		struct svneteq_stat st;
		ASSERT_EQ(0, svneteq_stats(engine(), &st));
		EXPECT_EQ((int)c.drop.size(), r.dropped);
		EXPECT_EQ((uint64_t)r.duplicated, st.packets_discarded);
		size_t unrecovered = 0;
		for (int d : c.drop)
			unrecovered += !c.fec || !with_fec.count(d + 1);
		/* Every loss the codec could not recover is concealed; on a
		 * loaded machine a pull that came late may conceal once more
		 * (the replayed traces of the engine's own tests count
		 * exactly, without a real-time reader). */
		EXPECT_GE(st.concealment_events, unrecovered);
		EXPECT_LE(st.concealment_events, unrecovered + 1);
		if (c.fec) {
			EXPECT_GT(st.fec_packets, 0u);
		}
		/* The target stays in the range; what is buffered may be
		 * one 10 ms block below it between two pulls, and one more
		 * when the player's pull came late on a loaded machine. */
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
