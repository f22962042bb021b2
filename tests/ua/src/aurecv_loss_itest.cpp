// The decoded-audio buffer of an Opus call after loss: a relay drops one
// packet in twenty for six seconds, then none. Once the loss stops, the
// buffer that the player reads returns to where it was before the loss
// within a few seconds: a lost packet is concealed once, not twice (by
// the player's underrun and again by the codec).
#include <gtest/gtest.h>

#include "aucodec.h"
#include "audio_pair.h"
#include "audio_util.h"
#include "log_capture.h"
#include "module.h"
#include "re_loop.h"
#include "rtp_relay.h"
#include "svua.h"
#include "test_dirs.h"

#include <algorithm>

namespace {

constexpr int LOSSY_PACKETS = 300;      /* 6 s at 20 ms */
constexpr int LOSS_EVERY = 20;          /* 5 % */
constexpr int AFTER_S = 8;

class AurecvLossIntegrationTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		/* What the core writes for Opus. */
		const char text[] = "opus_stereo no\nopus_sprop_stereo no\n"
			"opus_inbandfec yes\nopus_packet_loss 10\n"
			"opus_application voip\nopus_bitrate 48000\n"
			"opus_decoder_complexity 7\nopus_dred_duration 10\n";
		ASSERT_EQ(0, conf_configure_buf((const uint8_t *)text,
						sizeof(text) - 1));
		for (const struct mod_export *me : modules_)
			ASSERT_EQ(0, me->init());
	}
	void TearDown() override
	{
		a_.reset();
		b_.reset();
		relay = nullptr;
		for (const struct mod_export *me : modules_)
			me->close();
		conf_close();
	}

	void call()
	{
		struct aucodec *ac = (struct aucodec *)aucodec_find(
			svua_aucodecl(), "opus", 0, 0);
		ASSERT_NE(nullptr, ac);
		list_append(&codecs_, &one_, ac);

		cfg_a_ = audio_test_config("ausine", "1000", "aufile",
					   dir_.file("a.wav").c_str());
		cfg_b_ = audio_test_config("ausine", "500", "aufile",
					   dir_.file("b.wav").c_str());
		ASSERT_EQ(0, AudioEnd::make(a_, "alice", &cfg_a_, &codecs_, true));
		ASSERT_EQ(0, AudioEnd::make(b_, "bob", &cfg_b_, &codecs_, false));
		stream_set_ldir(b_->strm(), SDP_RECVONLY);
		ASSERT_EQ(0, audio_negotiate(*a_, *b_, via_relay));
		relay_.to_b(sa_port(rtp_local(stream_rtp_sock(b_->strm()))));
	}

	/* The lowest delay of the decoded audio over each second, sampled
	 * every 20 ms. */
	std::vector<uint32_t> buffered_per_second(int seconds)
	{
		std::vector<uint32_t> out;
		for (int i = 0; i < seconds; i++) {
			uint32_t lo = UINT32_MAX;
			for (int k = 0; k < 50; k++) {
				loop_.run_for(20);
				lo = std::min(lo, (uint32_t)audio_jb_current_value(b_->au));
			}
			out.push_back(lo);
		}
		return out;
	}

	LogCapture log_;
	ReLoop loop_;
	TempDir dir_;
	Relay relay_;
	const struct mod_export *modules_[3] = {&exports_opus, &exports_aufile,
						&exports_ausine};
	struct list codecs_ = LIST_INIT;
	struct le one_ = LE_INIT;
	struct config cfg_a_, cfg_b_;
	std::unique_ptr<AudioEnd> a_, b_;
};

TEST_F(AurecvLossIntegrationTest, BufferReturnsToItsTargetAfterTheLoss)
{
	ASSERT_TRUE(relay_.ok());
	relay_.drop.clear();
	relay_.swap.clear();
	relay_.dup.clear();
	for (int i = 100; i < 100 + LOSSY_PACKETS; i += LOSS_EVERY)
		relay_.drop.insert(i);
	relay = &relay_;
	call();

	ASSERT_TRUE(loop_.run_until([this] {
		return relay_.forwarded >= 100 + LOSSY_PACKETS;
	}, 20000));
	EXPECT_EQ(LOSSY_PACKETS / LOSS_EVERY, relay_.dropped);
	const std::vector<uint32_t> after = buffered_per_second(AFTER_S);

	/* A whole second at the target (the buffer minimum) once the loss
	 * stopped; a delay that kept what the loss added would never get
	 * there. */
	const uint32_t target = cfg_b_.audio.buffer.min;
	std::string trace;
	for (uint32_t v : after)
		trace += std::to_string(v) + " ";
	EXPECT_NE(after.end(), std::find_if(after.begin(), after.end(),
					    [target](uint32_t v) {
		return v <= target;
	})) << "target " << target << " ms, per second after the loss: "
	    << trace;
}

} // namespace
