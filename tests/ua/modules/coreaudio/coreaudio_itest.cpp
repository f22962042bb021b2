// The "coreaudio" driver on a real PulseAudio server: a tone played through
// the player into a null sink comes back from the sink's monitor through
// the source at its frequency and level, and releases stop the callbacks.
#include <gtest/gtest.h>

#include "../../src/audio_util.h"
#include "../../src/log_capture.h"
#include "../../src/re_loop.h"
#include "auplay.h"
#include "ausrc.h"
#include "mediadev.h"
#include "module.h"
#include "play.h"
#include "pulse_server.h"
#include "svua.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace {

class CoreaudioIntegrationTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		ASSERT_TRUE(server_.ok());
		ASSERT_EQ(0, exports_coreaudio.init());
	}
	void TearDown() override
	{
		exports_coreaudio.close();
	}

	LogCapture log_;
	ReLoop loop_;
	PulseServer server_;
};

bool listed(const char *driver_kind, const std::string &name)
{
	const struct list *l = !strcmp(driver_kind, "play")
		? &auplay_find(svua_auplayl(), "coreaudio")->dev_list
		: &ausrc_find(svua_ausrcl(), "coreaudio")->dev_list;
	for (struct le *le = list_head(l); le; le = le->next)
		if (name == ((struct mediadev *)le->data)->name)
			return true;
	return false;
}

struct Recording {
	std::mutex lock;
	std::vector<int16_t> samples;

	static void read_h(struct auframe *af, void *arg)
	{
		Recording *r = (Recording *)arg;
		const int16_t *s = (const int16_t *)af->sampv;
		std::lock_guard<std::mutex> lk(r->lock);
		r->samples.insert(r->samples.end(), s, s + af->sampc);
	}

	/* The sink's monitor through the driver's source, 20 ms packets;
	 * NULL when it does not open. */
	void *open_monitor()
	{
		struct ausrc_prm prm = {48000, 1, 20, SAMPFMT_S16LE, 0};
		void *src = nullptr;
		return ausrc_alloc(&src, svua_ausrcl(), "coreaudio", &prm,
				   "monitor of testsink", read_h, nullptr, this)
			? nullptr : src;
	}
};

TEST_F(CoreaudioIntegrationTest, TonePlayedComesBackFromTheMonitor)
{
	EXPECT_TRUE(listed("play", "TestSink"));
	EXPECT_TRUE(listed("src", "Monitor of TestSink"));

	Recording rec;
	void *src = rec.open_monitor();
	ASSERT_TRUE(src);

	struct player *player = nullptr;
	ASSERT_EQ(0, play_init(&player));
	const auto tone = sine(1000, 48000, 48000, 8000);
	struct mbuf *mb = mbuf_alloc(tone.size() * 2);
	ASSERT_EQ(0, mbuf_write_mem(mb, (const uint8_t *)tone.data(),
				    tone.size() * 2));
	mb->pos = 0;
	struct play *play = nullptr;
	ASSERT_EQ(0, play_tone(&play, player, mb, 48000, 1, -1, "coreaudio",
			       "TestSink"));

	ASSERT_TRUE(loop_.run_until([&] {
		std::lock_guard<std::mutex> lk(rec.lock);
		return rec.samples.size() >= 48000 * 2;
	}, 10000));
	mem_deref(play);
	mem_deref(player);
	mem_deref(mb);
	mem_deref(src);

	std::lock_guard<std::mutex> lk(rec.lock);
	/* The last second: the tone without its start. */
	const int16_t *s = rec.samples.data() + rec.samples.size() - 48000;
	EXPECT_NEAR(8000, steady_tone_amplitude(s, 48000, 1000, 48000), 400);
	EXPECT_LT(steady_tone_amplitude(s, 48000, 1500, 48000), 100);
}

/* The numbers (ms) in the driver's note of what the server granted: the
 * last line that starts with prefix (the server's own keeper stream opened
 * first). */
std::vector<unsigned> granted(const LogCapture &log, const std::string &prefix)
{
	const std::vector<std::string> texts = log.texts();
	for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
		const std::string &t = *it;
		if (t.rfind(prefix, 0))
			continue;
		std::vector<unsigned> v;
		for (size_t i = prefix.size(); i < t.size(); i++) {
			if (!isdigit((unsigned char)t[i]))
				continue;
			v.push_back((unsigned)strtoul(t.c_str() + i, nullptr, 10));
			while (i < t.size() && isdigit((unsigned char)t[i]))
				i++;
		}
		return v;
	}
	return {};
}

/* The server's buffers fit the packet time: for 20 ms packets, a playback
 * buffer of about one and a half packets filled in half packets, and
 * capture in half packets (the server may round up a little). */
TEST_F(CoreaudioIntegrationTest, TheServerBuffersFitThePacketTime)
{
	Recording rec;
	void *src = rec.open_monitor();
	ASSERT_TRUE(src);
	struct auplay_prm pprm = {48000, 1, 20, SAMPFMT_S16LE};
	void *play = nullptr;
	ASSERT_EQ(0, auplay_alloc(&play, svua_auplayl(), "coreaudio", &pprm,
				  "TestSink", [](struct auframe *af, void *) {
					  auframe_mute(af);
				  }, nullptr));

	const std::vector<unsigned> out = granted(
		log_, "cab_pulse: playback on 'testsink': buffer ");
	const std::vector<unsigned> in = granted(
		log_, "cab_pulse: capture on 'testsink.monitor': fragments ");
	ASSERT_EQ(2u, out.size());
	ASSERT_EQ(1u, in.size());
	EXPECT_GE(out[0], 20u);
	EXPECT_LE(out[0], 35u);
	EXPECT_LE(out[1], 12u);
	EXPECT_LE(in[0], 12u);

	/* Captured audio arrives in whole packets all the same. */
	ASSERT_TRUE(loop_.run_until([&] {
		std::lock_guard<std::mutex> lk(rec.lock);
		return rec.samples.size() >= 960 * 5;
	}, 5000));
	mem_deref(play);
	mem_deref(src);
	std::lock_guard<std::mutex> lk(rec.lock);
	EXPECT_EQ(0u, rec.samples.size() % 960);
}

struct Counter {
	std::atomic<int> calls{0};
	static void write_h(struct auframe *af, void *arg)
	{
		auframe_mute(af);
		++((Counter *)arg)->calls;
	}
};

TEST_F(CoreaudioIntegrationTest, ReleaseStopsTheCallbacks)
{
	for (int round = 0; round < 10; round++) {
		auto *c = new Counter;
		struct auplay_prm prm = {48000, 1, 10, SAMPFMT_S16LE};
		void *st = nullptr;
		ASSERT_EQ(0, auplay_alloc(&st, svua_auplayl(), "coreaudio", &prm,
					  nullptr, Counter::write_h, c));
		ASSERT_TRUE(loop_.run_until([&] { return c->calls > round; },
					    5000));
		mem_deref(st);
		const int calls = c->calls;
		loop_.run_for(30);
		EXPECT_EQ(calls, c->calls);
		delete c;
	}
}

} // namespace
