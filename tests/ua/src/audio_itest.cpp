// End to end: two audio objects joined by real RTP sockets on loopback,
// with the sine and file drivers as microphone and speaker. What one end
// sends comes out of the other end's WAV file; a relay between them drops,
// reorders, duplicates and delays packets, and the receiver counts exactly
// what it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "aucodec.h"
#include "audio_pair.h"
#include "audio_util.h"
#include "log_capture.h"
#include "module.h"
#include "re_loop.h"
#include "rtp_relay.h"
#include "svjbuf.h"
#include "svua.h"
#include "test_dirs.h"

namespace {

/* The X-RTP-Stat value of a call on 127.0.0.1, set up in 2 s and ended
 * after 7 s. */
int rtpstat_h(struct re_printf *pf, void *arg)
{
	struct sa laddr;
	sa_set_str(&laddr, "127.0.0.1", 0);
	return rtpstat_print(pf, (const struct audio *)arg, 2, 7, &laddr);
}

int rtpstat(std::string &out, const struct audio *au)
{
	char *str = nullptr;
	const int err = re_sdprintf(&str, "%H", rtpstat_h, (void *)au);
	out = str ? str : "";
	mem_deref(str);
	return err;
}

class AudioIntegrationTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		for (const struct mod_export *me : modules_)
			ASSERT_EQ(0, me->init());
	}
	void TearDown() override
	{
		a_.reset();
		b_.reset();
		for (const struct mod_export *me : modules_)
			me->close();
	}

	/* a sends with the codec; b only receives into its WAV file unless
	 * it talks back (a then plays into a file of its own). */
	void call(const char *codec, const char *src, const std::string &src_dev,
		  std::string (*rewrite)(const std::string &) = nullptr,
		  bool two_way = false)
	{
		list_unlink(&one_);
		struct aucodec *ac = (struct aucodec *)aucodec_find(
			svua_aucodecl(), codec, 0, 0);
		ASSERT_NE(nullptr, ac);
		/* The registry's own link stays: a list of the one codec. */
		list_append(&codecs_, &one_, ac);

		const std::string a_wav = dir_.file("a.wav");
		cfg_a_ = audio_test_config(src, src_dev.c_str(), "aufile",
					   a_wav.c_str());
		cfg_b_ = audio_test_config("ausine", "500", "aufile", wav_.c_str());
		cfg_b_.avt.audio.jbuf_del.min = jbuf_min_;
		cfg_b_.avt.audio.jbuf_del.max = std::max(jbuf_min_, cfg_b_.avt.audio.jbuf_del.max);
		ASSERT_EQ(0, AudioEnd::make(a_, "alice", &cfg_a_, &codecs_, true));
		ASSERT_EQ(0, AudioEnd::make(b_, "bob", &cfg_b_, &codecs_, false));
		if (!two_way)
			stream_set_ldir(b_->strm(), SDP_RECVONLY);
		ASSERT_EQ(0, audio_negotiate(*a_, *b_, rewrite));
		ASSERT_EQ(0, stream_start_rtcp(a_->strm()));
		ASSERT_EQ(0, stream_start_rtcp(b_->strm()));
	}

	/* Ends the call and returns what b played. */
	std::vector<int16_t> hang_up()
	{
		a_.reset();
		b_.reset();
		return wav_read(wav_);
	}

	LogCapture log_;
	ReLoop loop_;
	TempDir dir_;
	const std::string wav_ = dir_.file("speaker.wav");
	const struct mod_export *modules_[4] = {&exports_g711, &exports_aufile,
						&exports_ausine,
						&exports_auconv};
	struct list codecs_ = LIST_INIT;
	struct le one_ = LE_INIT;
	struct config cfg_a_, cfg_b_;
	uint32_t jbuf_min_ = 80;
	std::unique_ptr<AudioEnd> a_, b_;
};

TEST_F(AudioIntegrationTest, ToneComesOutOfThePeersSpeaker)
{
	/* A 440 Hz file at half scale, and the sine source's 1000 Hz at a
	 * quarter of full scale. */
	const std::string in = dir_.file("in.wav");
	const auto tone = sine(440, 8000, 8000 * 3, 16384);
	ASSERT_EQ(0, wav_write(in, AUFMT_S16LE, 8000, 1, tone.data(),
			       tone.size() * 2));

	const struct {
		const char *codec, *src;
		std::string dev;
		double freq, level;
	} cases[] = {
		{"PCMU", "ausine", "1000", 1000, 8191},
		{"PCMA", "aufile", in, 440, 16384},
	};
	/* A buffer that a loaded machine's stalls do not empty (the tone
	 * starts after it), and 2.4 s played: a loaded machine plays late,
	 * never less. */
	jbuf_min_ = 600;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.codec);
		call(c.codec, c.src, c.dev);
		ASSERT_TRUE(loop_.run_until([&] {
			std::error_code ec;
			const auto bytes = std::filesystem::file_size(wav_, ec);
			return !ec && bytes >= 44 + 8000 * 2 * 24 / 10;
		}, 60000));
		const std::vector<int16_t> got = hang_up();

		/* One second from the middle of the call. */
		ASSERT_GE(got.size(), 8000u * 3 / 2);
		const int16_t *s = got.data() + got.size() - 8000 - 2000;
		EXPECT_NEAR(c.level, steady_tone_amplitude(s, 8000, c.freq, 8000),
			    c.level * 0.1);
		EXPECT_LT(steady_tone_amplitude(s, 8000, c.freq * 1.5, 8000),
			  c.level * 0.05);
	}
}

TEST_F(AudioIntegrationTest, FileSourceReportsItsEnd)
{
	const std::string in = dir_.file("short.wav");
	const auto tone = sine(440, 8000, 1600, 8000);
	ASSERT_EQ(0, wav_write(in, AUFMT_S16LE, 8000, 1, tone.data(),
			       tone.size() * 2));
	call("PCMU", "aufile", in);
	ASSERT_TRUE(loop_.run_until([&] {
		std::lock_guard<std::mutex> lk(a_->lock);
		return !a_->errors.empty();
	}, 60000));
	loop_.run_for(100);
	std::lock_guard<std::mutex> lk(a_->lock);
	EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, "end of file"}}),
		  a_->errors);
	EXPECT_TRUE(log_.has("audio: ausrc - end of file\n", LEVEL_INFO));
}

TEST_F(AudioIntegrationTest, ReceiveStatisticsCountWhatTheNetworkDid)
{
	Relay r;
	ASSERT_TRUE(r.ok());
	relay = &r;
	/* A buffer deep enough that a loaded machine's scheduling adds no
	 * late packets of its own to the injected ones: beside 32 busy
	 * processes on 8 cores the relay and the receiver stalled for over
	 * 300 ms at times. */
	jbuf_min_ = 600;
	call("PCMU", "ausine", "1000", via_relay);
	r.to_b(sa_port(rtp_local(stream_rtp_sock(b_->strm()))));

	ASSERT_TRUE(loop_.run_until([&] { return r.forwarded >= 110; }, 60000));
	audio_stop(a_->au);
	/* What the relay sent has come in (a loaded machine may take its
	 * time to read it). */
	ASSERT_TRUE(loop_.run_until([&] {
		return stream_metric_get_rx_n_packets(b_->strm()) == (uint32_t)r.forwarded;
	}, 60000));
	/* The gaps are counted as the player passes them: it has played
	 * everything. */
	struct svjbuf_stat st;
	ASSERT_TRUE(loop_.run_until([&] {
		return stream_jbuf_stats(b_->strm(), &st) == 0 && st.c_packets == 0;
	}, 60000));

	EXPECT_EQ(3, r.dropped);
	EXPECT_EQ(2, r.swapped);
	EXPECT_EQ(1, r.duplicated);

	EXPECT_EQ((uint32_t)r.forwarded, st.n_put);
	EXPECT_EQ(1u, st.n_dups);
	EXPECT_EQ(2u, st.n_oos);
	EXPECT_EQ(3u, st.n_lost);
	EXPECT_EQ(0u, st.n_late);
	EXPECT_EQ(0u, st.n_late_lost);
	EXPECT_EQ(0u, st.n_overflow);
	EXPECT_EQ(jbuf_min_, st.c_delay);
	EXPECT_EQ((uint32_t)r.forwarded,
		  stream_metric_get_rx_n_packets(b_->strm()));
	relay = nullptr;
}

TEST_F(AudioIntegrationTest, CallEndStatistics)
{
	/* Both send: a stream that does not receive ignores RTCP too. */
	call("PCMU", "ausine", "1000", nullptr, true);

	/* Until the peer reports on our packets there is nothing to say. */
	std::string line;
	EXPECT_EQ(1, rtpstat(line, a_->au));
	EXPECT_EQ(0, rtpstat(line, nullptr));
	EXPECT_EQ("", line);

	ASSERT_TRUE(loop_.run_until([&] {
		return stream_rtcp_stats(a_->strm())->tx.sent > 0;
	}, 60000));

	/* The sending thread goes on counting while the line is printed. */
	const uint32_t sent_before = stream_metric_get_tx_n_packets(a_->strm());
	ASSERT_EQ(0, rtpstat(line, a_->au));
	const uint32_t sent_after = stream_metric_get_tx_n_packets(a_->strm());

	/* Read the fields back and print them again in the line's format:
	 * the same text comes out only if the line had exactly that form. */
	int cs, cd, pl_rx, pl_tx, pd_rx, pd_tx;
	unsigned pr, ps;
	double ji_rx, ji_tx;
	char ip_l[64], ip_r[64], en[32], de[32];
	ASSERT_EQ(14, sscanf(line.c_str(), "EX=Svilo;CS=%d;CD=%d;PR=%u;PS=%u;"
			     "PL=%d,%d;PD=%d,%d;JI=%lf,%lf;IP=%63[^,],%63[^;];"
			     "EN=%31[^;];DE=%31s", &cs, &cd, &pr, &ps, &pl_rx,
			     &pl_tx, &pd_rx, &pd_tx, &ji_rx, &ji_tx, ip_l, ip_r,
			     en, de)) << line;
	char again[512];
	snprintf(again, sizeof(again), "EX=Svilo;CS=%d;CD=%d;PR=%u;PS=%u;"
		 "PL=%d,%d;PD=%d,%d;JI=%.1f,%.1f;IP=%s,%s;EN=%s;DE=%s", cs, cd,
		 pr, ps, pl_rx, pl_tx, pd_rx, pd_tx, ji_rx, ji_tx, ip_l, ip_r, en,
		 de);
	EXPECT_EQ(line, again);
	EXPECT_EQ(2000, cs);
	EXPECT_EQ(7, cd);
	EXPECT_LE(sent_before, ps);
	EXPECT_GE(sent_after, ps);
	EXPECT_EQ(0, pd_rx + pd_tx);
	EXPECT_STREQ("PCMU/8000", en);
	EXPECT_STREQ("PCMU/8000", de);
	const std::string port = std::to_string(
		sa_port(rtp_local(stream_rtp_sock(a_->strm()))));
	EXPECT_NE(std::string::npos, line.find("IP=127.0.0.1:" + port + ","));

	/* G.711: the jitter in ms times 8. */
	const struct rtcp_stats *rs = stream_rtcp_stats(a_->strm());
	char ji[64];
	re_snprintf(ji, sizeof(ji), ";JI=%.1f,%.1f;", rs->rx.jit / 1000.0 * 8,
		    rs->tx.jit / 1000.0 * 8);
	EXPECT_NE(std::string::npos, line.find(ji)) << line;
}

} // namespace
