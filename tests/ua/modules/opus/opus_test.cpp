// The Opus codec: its SDP parameters from the configuration text, the
// negotiated encoder settings, parameter changes handed to the sending
// thread, decoding, and the recovery of lost packets from in-band FEC and
// deep redundancy.
#include <gtest/gtest.h>

#include "../../../../ua/modules/opus/opus.h"
#include "../../src/audio_util.h"
#include "../../src/log_capture.h"
#include "conf.h"
#include "core.h"
#include "module.h"
#include "svua.h"

#include <opus.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr size_t FRAME = 960;   /* 20 ms at 48 kHz, mono */

/* The configuration text that the core writes with its default start
 * options. */
std::string core_text()
{
	struct core_conf cc;
	core_conf_defaults(&cc);
	char *text = nullptr;
	EXPECT_EQ(0, re_sdprintf(&text, "%H", core_conf_print, &cc));
	std::string s = text ? text : "";
	mem_deref(text);
	return s;
}

// The tests call the codec's functions directly and hold its states in enc_ and dec_. start() has
// to come first, because codec() finds an entry only while the module is loaded.
class OpusTest : public ::testing::Test {
protected:
	void TearDown() override
	{
		// The states go before the module that made them. The module is closed only if its last
		// start succeeded.
		mem_deref(enc_);
		mem_deref(dec_);
		if (loaded_)
			exports_opus.close();
		conf_close();
	}

	/* Starts the module on a configuration text; its result. */
	int start(const std::string &text)
	{
		// Lets a test start the module several times. loaded_ is cleared before the new attempt,
		// so a failed init is not followed by a second close. The encoder and decoder states are
		// left alone; a test that needs fresh ones releases them itself.
		if (loaded_)
			exports_opus.close();
		loaded_ = false;
		EXPECT_EQ(0, conf_configure_buf((const uint8_t *)text.data(),
						text.size()));
		const int err = exports_opus.init();
		loaded_ = err == 0;
		return err;
	}

	const struct aucodec *codec() const
	{
		return aucodec_find(svua_aucodecl(), "opus", 0, 0);
	}

	// Reads the settings back from the encoder, so the tests see what is in force and not what was
	// asked for.
	struct opus_enc_info info()
	{
		struct opus_enc_info i = {};
		EXPECT_EQ(0, opus_encode_info(enc_, &i));
		return i;
	}

	/* Encodes n frames of the signal from sample offset pos. */
	std::vector<std::vector<uint8_t>> encode(const std::vector<int16_t> &s,
						 size_t frames)
	{
		std::vector<std::vector<uint8_t>> out;
		for (size_t f = 0; f < frames; f++) {
			uint8_t buf[1500];
			// Set for every frame, because the call replaces the room with the size of the packet.
			size_t len = sizeof(buf);
			bool marker = false;
			EXPECT_EQ(0, opus_encode_frm(enc_, &marker, buf, &len,
						     SAMPFMT_S16LE,
						     s.data() + f * FRAME, FRAME));
			out.emplace_back(buf, buf + len);
		}
		return out;
	}

	LogCapture log_;
	bool loaded_ = false;
	// Null until the first update creates the state; later updates work on the same one. The
	// fixture owns the reference.
	void *enc_ = nullptr;
	void *dec_ = nullptr;
};

TEST_F(OpusTest, CoreConfigurationGivesTheSdpParameters)
{
	ASSERT_EQ(0, start(core_text()));
	const struct aucodec *ac = codec();
	ASSERT_NE(nullptr, ac);
	EXPECT_STREQ("stereo=0;sprop-stereo=0;maxaveragebitrate=48000;"
		     "useinbandfec=1;usedtx=0", ac->fmtp);
	// No fixed payload type: Opus gets a dynamic one.
	EXPECT_EQ(nullptr, ac->pt);
	EXPECT_EQ(48000u, ac->srate);
	EXPECT_EQ(48000u, ac->crate);
	// ch follows the stereo settings, while pch stays at 2 because the RTP payload format
	// announces Opus with two channels even for mono.
	EXPECT_EQ(1, ac->ch);
	EXPECT_EQ(2, ac->pch);
	EXPECT_EQ(nullptr, ac->fmtp_ench);
	EXPECT_EQ(OPUS_APPLICATION_VOIP, opus_application);
	EXPECT_EQ(10u, opus_packet_loss);
	EXPECT_EQ(7, opus_decoder_complexity);
	EXPECT_TRUE(log_.has("opus: fmtp=\"stereo=0;sprop-stereo=0;"
			     "maxaveragebitrate=48000;useinbandfec=1;usedtx=0\"\n",
			     LEVEL_DEBUG));
	EXPECT_TRUE(log_.has_prefix("opus: libopus 1.5"));
}

TEST_F(OpusTest, SettingsTable)
{
	// Settings that are not given stay out of the parameters, except the two stereo ones, which
	// default to 1. Both must be on for two channels: either one set to no gives ch = 1. The
	// parameters come in a fixed order, whatever the order of the configuration.
	const struct {
		const char *text;
		const char *fmtp;     /* nullptr: the start fails */
		uint8_t ch;
		uint32_t srate;
	} cases[] = {
		{"x 1\n", "stereo=1;sprop-stereo=1", 2, 48000},
		{"opus_stereo no\nopus_sprop_stereo yes\n",
		 "stereo=0;sprop-stereo=1", 1, 48000},
		{"opus_sprop_stereo no\n", "stereo=1;sprop-stereo=0", 1, 48000},
		{"opus_dtx yes\nopus_cbr yes\nopus_bitrate 32000\n"
		 "opus_inbandfec no\nopus_samplerate 16000\n",
		 "stereo=1;sprop-stereo=1;maxaveragebitrate=32000;cbr=1;"
		 "useinbandfec=0;usedtx=1", 2, 16000},
		{"opus_samplerate 44100\n", nullptr, 0, 0},
		{"opus_application music\n", nullptr, 0, 0},
		{"opus_application VOIP\n", "stereo=1;sprop-stereo=1", 2, 48000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		const int err = start(c.text);
		// A refused setting must not leave a codec registered, not even the one of the previous
		// case.
		if (!c.fmtp) {
			EXPECT_EQ(EINVAL, err);
			EXPECT_EQ(nullptr, codec());
			continue;
		}
		ASSERT_EQ(0, err);
		ASSERT_NE(nullptr, codec());
		EXPECT_STREQ(c.fmtp, codec()->fmtp);
		EXPECT_EQ(c.ch, codec()->ch);
		EXPECT_EQ(c.srate, codec()->srate);
	}
	// The log is not cleared between the cases, so the warnings of both failing starts are still
	// there.
	EXPECT_TRUE(log_.has("opus: invalid samplerate: 44100\n", LEVEL_WARN));
	EXPECT_TRUE(log_.has("opus: unknown encoder application: music\n",
			     LEVEL_WARN));
}

TEST_F(OpusTest, CapsAndEncoderDefaults)
{
	// Values above the limits are lowered instead of refused: 15 to 10, 250 and 300 to 100, 11 to
	// 10.
	ASSERT_EQ(0, start("opus_complexity 15\nopus_packet_loss 250\n"
			   "opus_dred_duration 300\nopus_decoder_complexity 11\n"
			   "opus_stereo no\n"));
	EXPECT_EQ(10u, opus_complexity);
	EXPECT_EQ(100u, opus_packet_loss);
	EXPECT_EQ(100u, opus_dred_duration);
	EXPECT_EQ(10, opus_decoder_complexity);

	// Without call parameters or a remote fmtp the encoder takes the module's settings alone.
	ASSERT_EQ(0, opus_encode_update(&enc_, codec(), nullptr, nullptr));
	const struct opus_enc_info i = info();
	EXPECT_EQ(10, i.complexity);
	EXPECT_EQ(100, i.packet_loss);
	EXPECT_EQ(100, i.dred_duration);
	EXPECT_EQ(OPUS_APPLICATION_AUDIO, i.application);
}

TEST_F(OpusTest, RemoteAndLocalParametersReachTheEncoder)
{
	// A bitrate given with the call wins (40000 over 28000 and 20000); otherwise the lower of the
	// local and the remote one applies, so 28000 against 20000 gives 20000 and 16000 against 20000
	// stays. The playback rate sets the bandwidth, and stereo=0 forces one channel.
	const struct {
		const char *local;      /* configuration text */
		const char *remote;     /* the peer's fmtp */
		uint32_t prm_bitrate;   /* 0: none */
		int32_t bitrate;
		int32_t bandwidth, channels, vbr, fec, dtx;
	} cases[] = {
		{"opus_bitrate 28000\n", "maxaveragebitrate=20000", 0, 20000,
		 OPUS_BANDWIDTH_FULLBAND, OPUS_AUTO, 1, 0, 0},
		{"opus_bitrate 16000\n", "maxaveragebitrate=20000", 0, 16000,
		 OPUS_BANDWIDTH_FULLBAND, OPUS_AUTO, 1, 0, 0},
		{"opus_bitrate 16000\n", "maxplaybackrate=16000;stereo=0", 0,
		 16000, OPUS_BANDWIDTH_WIDEBAND, 1, 1, 0, 0},
		{"x 1\n", "maxaveragebitrate=24000;cbr=1;useinbandfec=1;usedtx=1",
		 0, 24000, OPUS_BANDWIDTH_FULLBAND, OPUS_AUTO, 0, 1, 1},
		{"opus_bitrate 28000\n", "maxaveragebitrate=20000", 40000, 40000,
		 OPUS_BANDWIDTH_FULLBAND, OPUS_AUTO, 1, 0, 0},
		/* Out of range values are ignored. */
		{"x 1\n", "maxaveragebitrate=5000;maxplaybackrate=96000;"
		 "stereo=2;usedtx=x", 0, OPUS_AUTO, OPUS_BANDWIDTH_FULLBAND,
		 OPUS_AUTO, 1, 0, 0},
		{"x 1\n", "maxplaybackrate=12000", 0, OPUS_AUTO,
		 OPUS_BANDWIDTH_MEDIUMBAND, OPUS_AUTO, 1, 0, 0},
		{"x 1\n", "maxplaybackrate=8000", 0, OPUS_AUTO,
		 OPUS_BANDWIDTH_NARROWBAND, OPUS_AUTO, 1, 0, 0},
		{"x 1\n", "maxplaybackrate=24000", 0, OPUS_AUTO,
		 OPUS_BANDWIDTH_SUPERWIDEBAND, OPUS_AUTO, 1, 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.local) + c.remote);
		ASSERT_EQ(0, start(c.local));
		// With a null state the next update creates a new encoder. Otherwise the settings of the
		// case before could remain.
		enc_ = mem_deref(enc_);
		const struct audio_encoder_param prm = {c.prm_bitrate, -1, -1};
		ASSERT_EQ(0, opus_encode_update(&enc_, codec(), &prm, c.remote));
		const struct opus_enc_info i = info();
		/* The library reports "auto" as the bitrate it chose. */
		if (c.bitrate != OPUS_AUTO) {
			EXPECT_EQ(c.bitrate, i.bitrate);
		}
		EXPECT_EQ(c.bandwidth, i.bandwidth);
		EXPECT_EQ(c.channels, i.force_channels);
		EXPECT_EQ(c.vbr, i.vbr);
		EXPECT_EQ(c.fec, i.inband_fec);
		EXPECT_EQ(c.dtx, i.dtx);
	}
}

TEST_F(OpusTest, MirrorModeAnswersWithTheOffersParameters)
{
	ASSERT_EQ(0, start("opus_mirror yes\nopus_stereo no\n"));
	const struct aucodec *ac = codec();
	// The parameters depend on the peer in this mode, so there is no fixed text and a handler
	// writes the line instead.
	EXPECT_EQ(nullptr, ac->fmtp);
	ASSERT_NE(nullptr, ac->fmtp_ench);

	struct sdp_format fmt = {};
	char id[] = "111";
	fmt.id = id;
	const auto line = [&](bool offer) {
		struct mbuf *mb = mbuf_alloc(128);
		EXPECT_EQ(0, ac->fmtp_ench(mb, &fmt, offer, (void *)ac));
		std::string s((const char *)mb->buf, mb->end);
		mem_deref(mb);
		return s;
	};
	/* Until the offerer's parameters are known, the local ones. */
	EXPECT_EQ("a=fmtp:111 stereo=0;sprop-stereo=1\r\n", line(false));

	// The encoder update is what passes the peer's parameters on to be mirrored.
	ASSERT_EQ(0, opus_encode_update(&enc_, ac, nullptr,
					"maxplaybackrate=16000;stereo=1"));
	EXPECT_TRUE(log_.has("opus: mirror parameters: "
			     "\"maxplaybackrate=16000;stereo=1\"\n", LEVEL_INFO));
	// Only an answer repeats the peer's parameters; an offer made afterwards still carries the
	// local ones.
	EXPECT_EQ("a=fmtp:111 maxplaybackrate=16000;stereo=1\r\n", line(false));
	EXPECT_EQ("a=fmtp:111 stereo=0;sprop-stereo=1\r\n", line(true));

	/* Outside mirror mode the parameters are not kept. */
	log_.clear();
	ASSERT_EQ(0, start("opus_stereo no\n"));
	opus_mirror_params("stereo=1");
	EXPECT_FALSE(log_.has_prefix("opus: mirror parameters"));
}

TEST_F(OpusTest, ParameterChangeWaitsForTheNextFrame)
{
	ASSERT_EQ(0, start("opus_stereo no\nopus_packet_loss 5\n"));
	// The first update creates the encoder, so its settings are in force at once. Updates of an
	// existing encoder are only stored until a frame is encoded.
	ASSERT_EQ(0, opus_encode_update(&enc_, codec(), nullptr,
					"maxaveragebitrate=32000"));
	EXPECT_EQ(5, info().packet_loss);
	EXPECT_EQ(0, info().dred_duration);

	// Bitrate, packet loss and redundancy duration. The loss of 250 is capped at 100, and 95
	// reaches the encoder as 9, a tenth rounded down, while the configured duration is passed on
	// undivided.
	const struct audio_encoder_param prm = {24000, 250, 95};
	ASSERT_EQ(0, opus_encode_update(&enc_, codec(), &prm, nullptr));
	// The old bitrate shows that the update has not touched the encoder yet.
	EXPECT_EQ(32000, info().bitrate);

	const auto s = sine(440, 48000, FRAME, 8000);
	(void)encode(s, 1);
	EXPECT_EQ(24000, info().bitrate);
	EXPECT_EQ(100, info().packet_loss);
	EXPECT_EQ(9, info().dred_duration);

	/* Negative values and a zero bitrate leave the encoder as it is. */
	const struct audio_encoder_param none = {0, -1, -1};
	ASSERT_EQ(0, opus_encode_update(&enc_, codec(), &none, nullptr));
	(void)encode(s, 1);
	EXPECT_EQ(24000, info().bitrate);
	EXPECT_EQ(100, info().packet_loss);
	EXPECT_EQ(9, info().dred_duration);
}

TEST_F(OpusTest, BadArguments)
{
	ASSERT_EQ(0, start("opus_stereo no\n"));
	// A copy, so that the registered codec keeps its channel count.
	struct aucodec mono0 = *codec();
	mono0.ch = 0;
	EXPECT_EQ(EINVAL, opus_encode_update(nullptr, codec(), nullptr, nullptr));
	EXPECT_EQ(EINVAL, opus_encode_update(&enc_, nullptr, nullptr, nullptr));
	EXPECT_EQ(EINVAL, opus_encode_update(&enc_, &mono0, nullptr, nullptr));
	EXPECT_EQ(EINVAL, opus_decode_update(&dec_, &mono0, nullptr));
	ASSERT_EQ(0, opus_encode_update(&enc_, codec(), nullptr, nullptr));
	ASSERT_EQ(0, opus_decode_update(&dec_, codec(), nullptr));

	int16_t s[FRAME] = {};
	uint8_t buf[1500];
	size_t len = sizeof(buf);
	EXPECT_EQ(EINVAL, opus_encode_frm(enc_, nullptr, nullptr, &len,
					  SAMPFMT_S16LE, s, FRAME));
	EXPECT_EQ(ENOTSUP, opus_encode_frm(enc_, nullptr, buf, &len,
					   SAMPFMT_S32LE, s, FRAME));
	/* 7 samples are no Opus frame size. */
	EXPECT_EQ(EPROTO, opus_encode_frm(enc_, nullptr, buf, &len,
					  SAMPFMT_S16LE, s, 7));
	// An error of the library itself is logged and becomes EPROTO, unlike the argument checks
	// above, which have codes of their own.
	EXPECT_TRUE(log_.has_prefix("opus: encode error: "));

	size_t n = FRAME;
	EXPECT_EQ(ENOTSUP, opus_decode_frm(dec_, SAMPFMT_S24_3LE, s, &n, false,
					   buf, 3));
	const uint8_t junk[] = {0xff, 0xff, 0xff, 0xff};
	EXPECT_EQ(EPROTO, opus_decode_frm(dec_, SAMPFMT_S16LE, s, &n, false,
					  junk, sizeof(junk)));
	EXPECT_TRUE(log_.has_prefix("opus: decode error: "));
}

/* Silence until the frame that will be lost, a 300 Hz tone from there
 * on: concealment without redundancy goes on with (near) silence, a
 * recovery brings the tone. */
std::vector<int16_t> onset_tone(size_t frames, size_t onset_frame)
{
	// The tone is made for the whole length and its start then silenced, so it sets in exactly at
	// a frame border. onset_frame must not exceed frames.
	std::vector<int16_t> s = sine(300, 48000, frames * FRAME, 12000);
	std::fill(s.begin(), s.begin() + (long)(onset_frame * FRAME), 0);
	return s;
}

/* The RMS level of the last 15 ms of a concealed frame: past the
 * library's cross-fade. */
double level(const int16_t *frame)
{
	double sum = 0;
	// Skips 240 samples, 5 ms, and averages the other 720. The full tone of amplitude 12000 would
	// give 12000 / sqrt(2), about 8485.
	for (size_t i = FRAME / 4; i < FRAME; i++)
		sum += (double)frame[i] * frame[i];
	return std::sqrt(sum / (FRAME * 3 / 4));
}

// The loss tests encode all packets first and then play the receiver: frames up to the loss are
// decoded in order, the lost ones are asked for from a later packet. The tone begins with the
// first lost frame, so the level alone tells recovery from concealment.
class OpusLossTest : public OpusTest {
protected:
	/* Encodes the jump tone; decodes the frames before the loss. */
	void prepare(const char *text, size_t lost_from,
		     const char *remote = "useinbandfec=1")
	{
		ASSERT_EQ(0, start(text));
		ASSERT_EQ(0, opus_encode_update(&enc_, codec(), nullptr, remote));
		ASSERT_EQ(0, opus_decode_update(&dec_, codec(), nullptr));
		signal_ = onset_tone(60, lost_from);
		pkts_ = encode(signal_, 60);
		for (size_t f = 0; f < lost_from; f++)
			decode(f);
	}

	// A failed assertion here leaves only this function; the test that called it goes on.
	void decode(size_t f)
	{
		int16_t out[FRAME];
		size_t n = FRAME;
		ASSERT_EQ(0, opus_decode_frm(dec_, SAMPFMT_S16LE, out, &n, false,
					     pkts_[f].data(), pkts_[f].size()));
		ASSERT_EQ(FRAME, n);
	}

	/* Conceals the frame dist frames before packet f. */
	double conceal(size_t f, unsigned dist)
	{
		// Room for 120 ms at 48 kHz, the longest Opus packet, so the returned count of one frame
		// comes from the decoder and not from the size of the buffer.
		int16_t out[5760];
		size_t n = 5760;
		EXPECT_EQ(0, opus_decode_pkloss_dist(dec_, SAMPFMT_S16LE, out, &n,
						     pkts_[f].data(),
						     pkts_[f].size(), dist));
		EXPECT_EQ(FRAME, n);
		return level(out);
	}

	std::vector<int16_t> signal_;
	std::vector<std::vector<uint8_t>> pkts_;
};

TEST_F(OpusLossTest, InBandFecRecoversTheLastLostPacket)
{
	prepare("opus_stereo no\nopus_packet_loss 20\n", 40);
	// Packet 41 carries a second copy of frame 40, the first with the tone.
	EXPECT_GT(conceal(41, 1), 4000);
	// In-band FEC was enough, so the deep redundancy was not even looked at.
	EXPECT_EQ(0u, opus_decode_dred_parses(dec_));
}

TEST_F(OpusLossTest, WithoutExpectedLossTheNextPacketIsNotUsed)
{
	/* The encoder adds FEC (the peer asked for it) but this side was
	 * told to expect no loss: plain concealment continues the old tone. */
	ASSERT_EQ(0, start("opus_stereo no\n"));
	// Done by hand because prepare() takes the expected loss from the configuration, where it
	// would count for the decoder too. Here only the encoder is told of a 20 % loss, through its
	// call parameters.
	ASSERT_EQ(0, opus_encode_update(&enc_, codec(), nullptr,
					"useinbandfec=1"));
	const struct audio_encoder_param prm = {0, 20, -1};
	ASSERT_EQ(0, opus_encode_update(&enc_, codec(), &prm, nullptr));
	ASSERT_EQ(0, opus_decode_update(&dec_, codec(), nullptr));
	signal_ = onset_tone(60, 40);
	pkts_ = encode(signal_, 60);
	for (size_t f = 0; f < 40; f++)
		decode(f);
	// Proves that packet 41 does hold FEC data. Without this check a low level could just mean
	// that there was nothing to recover.
	ASSERT_GT(opus_packet_has_lbrr(pkts_[41].data(),
				       (opus_int32)pkts_[41].size()), 0);

	int16_t out[FRAME];
	size_t n = FRAME;
	ASSERT_EQ(0, opus_decode_pkloss(dec_, SAMPFMT_S16LE, out, &n,
					pkts_[41].data(), pkts_[41].size()));
	ASSERT_EQ(FRAME, n);
	EXPECT_LT(level(out), 500);
}

TEST_F(OpusLossTest, DeepRedundancyRecoversABurstParsingOnce)
{
	/* Without in-band FEC: every lost packet comes from the redundancy. */
	prepare("opus_stereo no\nopus_packet_loss 20\nopus_dred_duration 50\n"
		"opus_bitrate 48000\n", 40, "useinbandfec=0");
	// The counterpart check: no FEC data in packet 43, so whatever is recovered comes from the
	// deep redundancy.
	ASSERT_EQ(0, opus_packet_has_lbrr(pkts_[43].data(),
					  (opus_int32)pkts_[43].size()));
	/* Packets 40-42 are lost; 43 carries redundancy for all three. */
	for (unsigned dist = 3; dist >= 1; dist--) {
		SCOPED_TRACE(dist);
		/* A vocoder's rendering of the tone: weaker than the tone
		 * (8485 RMS), far above concealment's near silence. */
		EXPECT_GT(conceal(43, dist), 1500);
	}
	// Three frames were taken from one packet, but its redundancy was parsed once and kept between
	// the calls.
	EXPECT_EQ(1u, opus_decode_dred_parses(dec_));
	decode(43);

	/* After a decode the same address may hold another packet. */
	(void)conceal(44, 2);
	// The decode in between dropped the kept parse, so packet 44 is parsed anew.
	EXPECT_EQ(2u, opus_decode_dred_parses(dec_));
}

TEST_F(OpusLossTest, NoRedundancyFallsBackToConcealment)
{
	prepare("opus_stereo no\n", 40);
	EXPECT_LT(conceal(43, 3), 500);
	// The attempt counts even though the packet held no redundancy.
	EXPECT_EQ(1u, opus_decode_dred_parses(dec_));
}

TEST_F(OpusTest, ToneRoundTrip)
{
	ASSERT_EQ(0, start(core_text()));
	ASSERT_EQ(0, opus_encode_update(&enc_, codec(), nullptr,
					"useinbandfec=1"));
	ASSERT_EQ(0, opus_decode_update(&dec_, codec(), nullptr));
	void *again = dec_;
	ASSERT_EQ(0, opus_decode_update(&dec_, codec(), nullptr));
	// A repeated update keeps the existing decoder, and with it the state that decoding has built
	// up.
	EXPECT_EQ(again, dec_);

	const auto s = sine(1000, 48000, FRAME * 50, 10000);
	std::vector<float> out(FRAME * 50);
	for (size_t f = 0; f < 50; f++) {
		uint8_t buf[1500];
		size_t len = sizeof(buf);
		ASSERT_EQ(0, opus_encode_frm(enc_, nullptr, buf, &len,
					     SAMPFMT_S16LE, s.data() + f * FRAME,
					     FRAME));
		size_t n = FRAME;
		ASSERT_EQ(0, opus_decode_frm(dec_, SAMPFMT_FLOAT,
					     out.data() + f * FRAME, &n, false,
					     buf, len));
		ASSERT_EQ(FRAME, n);
	}
	std::vector<int16_t> pcm(out.size());
	// Float samples run from -1 to 1. The tone peaks near 10000 / 32767, about 0.31, so the
	// conversion stays well inside 16 bits.
	for (size_t i = 0; i < out.size(); i++)
		pcm[i] = (int16_t)(out[i] * 32767);
	// Measures frames 25 to 44, after the codec has settled: 19200 samples, 400 whole periods of
	// the tone. A tenth of the amplitude is allowed for the lossy coding.
	EXPECT_NEAR(10000, tone_amplitude(pcm.data() + FRAME * 25, FRAME * 20,
					  1000, 48000), 1000);
}

} // namespace
