// The audio object: its SDP, negotiation, codec and filter changes,
// telephone events, the hook tables, and the send path driven pass by pass
// with a fake clock and a source the test pushes.
#include <gtest/gtest.h>

#include "audio_pair.h"
#include "aufilt.h"
#include "log_capture.h"
#include "media_fakes.h"
#include "re_loop.h"
#include "rtp_peer.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

/* What the taps and the echo unit see. */
struct Hooks {
	struct Sent {
		uint8_t pt;
		uint32_t ts;
		bool marker;
		std::vector<uint8_t> payload;
	};

	std::mutex lock;
	std::vector<Sent> sent;
	std::vector<std::pair<int16_t, bool>> captured;  /* sample 0, processed */
	std::vector<int16_t> echoed;                     /* sample 0 */
	int allocs = 0;

	static Hooks *&self()
	{
		static Hooks *h;
		return h;
	}

	static int alloc_state(void **st)
	{
		*st = mem_zalloc(1, nullptr);
		++self()->allocs;
		return 0;
	}
	static int echo_alloc(void **st, void *arg) { return alloc_state(st); }
	static int tap_alloc(void **st, struct audio *au, void *arg)
	{
		return alloc_state(st);
	}
	static int failing_alloc(void **st, void *arg) { return ENOMEM; }

	static void echo_capture(void *st, struct auframe *af)
	{
		std::lock_guard<std::mutex> lk(self()->lock);
		self()->echoed.push_back(((int16_t *)af->sampv)[0]);
	}
	static void capture_frame(void *st, const struct auframe *af, bool done)
	{
		std::lock_guard<std::mutex> lk(self()->lock);
		self()->captured.emplace_back(((int16_t *)af->sampv)[0], done);
	}
	static void rtp_send(void *st, uint8_t pt, uint32_t ts, bool marker,
			     const uint8_t *p, size_t len)
	{
		std::lock_guard<std::mutex> lk(self()->lock);
		self()->sent.push_back({pt, ts, marker,
					std::vector<uint8_t>(p, p + len)});
	}

	std::vector<Sent> take()
	{
		std::lock_guard<std::mutex> lk(lock);
		std::vector<Sent> s;
		s.swap(sent);
		return s;
	}
};

/* Counts the filter states that are made. */
struct CountFilter {
	static inline int enc_made = 0;
	static inline int dec_made = 0;

	static int encupd(struct aufilt_enc_st **stp, void **ctx,
			  const struct aufilt *af, struct aufilt_prm *prm,
			  const struct audio *au)
	{
		*stp = (struct aufilt_enc_st *)mem_zalloc(sizeof(**stp), nullptr);
		++enc_made;
		return 0;
	}
	static int decupd(struct aufilt_dec_st **stp, void **ctx,
			  const struct aufilt *af, struct aufilt_prm *prm,
			  const struct audio *au)
	{
		*stp = (struct aufilt_dec_st *)mem_zalloc(sizeof(**stp), nullptr);
		++dec_made;
		return 0;
	}
	static int process_enc(struct aufilt_enc_st *st, struct auframe *af)
	{
		return 0;
	}
	static int process_dec(struct aufilt_dec_st *st, struct auframe *af)
	{
		return 0;
	}
};

class AudioTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		Hooks::self() = &hooks_;
		FakeCodec::current() = &codec_;
		codec_.ac.pt = nullptr;
		list_append(&codecs_, &codec_.ac.le, &codec_.ac);
		cfg_ = audio_test_config("fakesrc", "", "fakeplay", "");
	}
	void TearDown() override
	{
		a_.reset();
		b_.reset();
		audio_set_echo(nullptr);
		audio_set_tap(nullptr);
		list_unlink(&codec_.ac.le);
		FakeCodec::current() = nullptr;
		Hooks::self() = nullptr;
	}

	void pair(const struct audio_line *line = nullptr)
	{
		ASSERT_EQ(0, AudioEnd::make(a_, "alice", &cfg_, &codecs_, true,
					    line));
		ASSERT_EQ(0, AudioEnd::make(b_, "bob", &cfg_, &codecs_, false));
	}

	void install_hooks()
	{
		const struct echo_hooks echo = {Hooks::echo_alloc, nullptr,
						Hooks::echo_capture, nullptr};
		const struct audio_tap tap = {Hooks::tap_alloc, nullptr,
					      Hooks::rtp_send, nullptr, nullptr,
					      Hooks::capture_frame, nullptr};
		audio_set_echo(&echo);
		audio_set_tap(&tap);
	}

	/* The drivers outlive the audio objects, as modules do. */
	LogCapture log_;
	ReLoop loop_;
	Hooks hooks_;
	FakePlayer player_;
	FakeSource source_;
	FakeCodec codec_;
	struct list codecs_ = LIST_INIT;
	struct config cfg_;
	std::unique_ptr<AudioEnd> a_, b_;
};

TEST_F(AudioTest, PtimeAndCodecsAreChecked)
{
	std::unique_ptr<AudioEnd> e;
	for (uint32_t ptime : {0u, 61u}) {
		EXPECT_EQ(ENOTSUP, AudioEnd::make(e, "x", &cfg_, &codecs_, true,
						  nullptr, ptime));
		EXPECT_TRUE(log_.has("audio: ptime " + std::to_string(ptime) +
				     "ms out of range (1ms - 60ms)\n",
				     LEVEL_WARN));
	}
	EXPECT_EQ(0, AudioEnd::make(e, "x", &cfg_, &codecs_, true, nullptr, 60));

	codec_.ac.crate = 7999;
	EXPECT_EQ(EINVAL, AudioEnd::make(e, "x", &cfg_, &codecs_, true));
	EXPECT_TRUE(log_.has("audio: illegal clock rate 7999\n", LEVEL_WARN));
	codec_.ac.crate = 8000;
	codec_.ac.pch = 0;
	EXPECT_EQ(EINVAL, AudioEnd::make(e, "x", &cfg_, &codecs_, true));
	EXPECT_TRUE(log_.has("audio: illegal channels for audio codec 'L16T'\n",
			     LEVEL_WARN));

	struct audio *au;
	EXPECT_EQ(EINVAL, audio_alloc(&au, nullptr, nullptr, nullptr, nullptr,
				      nullptr, 20, &codecs_, true, nullptr,
				      nullptr, nullptr));
}

TEST_F(AudioTest, LocalSdp)
{
	FakeCodec fixed;
	fixed.ac.name = "FIX";
	fixed.ac.ptime = 10;
	list_append(&codecs_, &fixed.ac.le, &fixed.ac);
	pair();
	list_unlink(&fixed.ac.le);

	const std::string offer = a_->encode(true);
	EXPECT_NE(std::string::npos, offer.find("a=rtpmap:101 telephone-event"
						"/8000\r\n")) << offer;
	EXPECT_NE(std::string::npos, offer.find("a=fmtp:101 0-15\r\n"));
	EXPECT_NE(std::string::npos, offer.find("a=minptime:10\r\n"));
	EXPECT_NE(std::string::npos, offer.find("a=ptime:20\r\n"));

	/* A line's own telephone-event type replaces the configured one;
	 * a type a codec already has is not taken. */
	std::unique_ptr<AudioEnd> e;
	const struct audio_line line = {nullptr, nullptr, nullptr, nullptr, 110};
	ASSERT_EQ(0, AudioEnd::make(e, "x", &cfg_, &codecs_, true, &line));
	EXPECT_NE(std::string::npos, e->encode(true).find(
			  "a=rtpmap:110 telephone-event/8000"));

	codec_.ac.pt = "101";
	ASSERT_EQ(0, AudioEnd::make(e, "x", &cfg_, &codecs_, true));
	const std::string taken = e->encode(true);
	EXPECT_NE(std::string::npos, taken.find("a=rtpmap:101 L16T/8000"))
		<< taken;
	EXPECT_EQ(std::string::npos, taken.find("a=rtpmap:101 telephone-event"));
	EXPECT_NE(std::string::npos, taken.find("telephone-event/8000"));
}

TEST_F(AudioTest, RemotePtimeInRangeIsTakenAndMirrored)
{
	pair();
	const std::string offer = a_->encode(true);
	const struct {
		const char *ptime;
		const char *local;
	} cases[] = {
		{"61", "a=ptime:20"}, {"0", "a=ptime:20"}, {"60", "a=ptime:60"},
	};
	for (const auto &c : cases) {
		std::string o = offer;
		o.replace(o.find("a=ptime:20"), 10, std::string("a=ptime:") + c.ptime);
		ASSERT_EQ(0, b_->apply(o, true));
		EXPECT_NE(std::string::npos, b_->encode(false).find(c.local))
			<< c.ptime;
	}
	EXPECT_TRUE(log_.has("audio: peer changed ptime_tx 20ms -> 60ms\n",
			     LEVEL_INFO));
}

TEST_F(AudioTest, NegotiationStartsBothDirections)
{
	pair();
	ASSERT_EQ(0, audio_negotiate(*a_, *b_));

	EXPECT_EQ(&codec_.ac, audio_codec(a_->au, true));
	EXPECT_EQ(&codec_.ac, audio_codec(a_->au, false));
	EXPECT_TRUE(player_.started());
	EXPECT_TRUE(source_.started());
	EXPECT_EQ(8000u, source_.prm().srate);
	EXPECT_TRUE(log_.has("audio tx pipeline:     fakesrc ---> aubuf ---> L16T"
			     "\naudio rx pipeline:    fakeplay <--- aubuf <---"
			     " L16T\n", LEVEL_INFO));

	audio_stop(a_->au);
	EXPECT_FALSE(player_.started());
	EXPECT_FALSE(source_.started());
	EXPECT_EQ(nullptr, audio_codec(a_->au, false));
}

/* A negotiation leaves the drivers' opening to a thread of its own: with
 * the devices slow to open, audio_update returns at once and the main
 * loop goes on (its timers run); when they are open, the main loop puts
 * them in place, and both directions run. */
TEST_F(AudioTest, DriversOpenWithoutHoldingUpTheMainLoop)
{
	pair();
	ASSERT_EQ(0, b_->apply(a_->encode(true), true));
	const std::string answer = b_->encode(false);
	ASSERT_EQ(0, audio_open_finish(b_->au));

	auto started = [this] {
		int n = 0;
		for (const std::string &t : log_.texts())
			n += t.rfind("audio: source started", 0) == 0 ||
			     t.rfind("audio_recv: player started", 0) == 0;
		return n;
	};
	const int started_before = started();     /* b's */

	OpenGate &gate = OpenGate::get();
	gate.shut();
	const int waited = gate.waited();
	/* Should the opening wait on this thread after all, the gate opens
	 * by itself, and the checks below fail rather than hang. */
	std::thread rescue([&gate] {
		for (int i = 0; i < 500 && gate.is_shut(); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		gate.open();
	});

	ASSERT_EQ(0, sdp_text_decode(a_->sess, answer, false));
	ASSERT_EQ(0, stream_update(a_->strm()));
	EXPECT_EQ(0, audio_update(a_->au));
	EXPECT_TRUE(gate.is_shut());

	/* The loop's own timer keeps running while the opening waits. */
	EXPECT_TRUE(loop_.run_until([&] { return gate.waited() > waited; }));
	EXPECT_TRUE(gate.is_shut());
	EXPECT_EQ(started_before, started());

	gate.open();
	EXPECT_TRUE(loop_.run_until([&] {
		return started() == started_before + 2;
	}));
	rescue.join();
	EXPECT_TRUE(player_.started());
	EXPECT_TRUE(source_.started());
	EXPECT_TRUE(log_.has("audio tx pipeline:     fakesrc ---> aubuf ---> L16T"
			     "\naudio rx pipeline:    fakeplay <--- aubuf <---"
			     " L16T\n", LEVEL_INFO));
}

/* A call that ends while its audio still opens: the release waits for
 * the opening and frees what it made; the opener's work is seen by the
 * releasing thread without a data race. */
TEST_F(AudioTest, ReleaseWhileTheAudioOpensRace)
{
	for (int i = 0; i < 10; i++) {
		pair();
		ASSERT_EQ(0, b_->apply(a_->encode(true), true));
		ASSERT_EQ(0, sdp_text_decode(a_->sess, b_->encode(false), false));
		ASSERT_EQ(0, stream_update(a_->strm()));
		ASSERT_EQ(0, audio_update(a_->au));
		if (i % 2)
			loop_.run_for(1);
		a_.reset();
		b_.reset();
		EXPECT_FALSE(player_.started());
		EXPECT_FALSE(source_.started());
	}
}

TEST_F(AudioTest, DisabledMediaStopsTheAudio)
{
	pair();
	ASSERT_EQ(0, audio_negotiate(*a_, *b_));
	ASSERT_TRUE(player_.started());

	/* A new offer, whose answer declines the line (port 0). */
	ASSERT_EQ(0, b_->apply(a_->encode(true), true));
	std::string answer = b_->encode(false);
	const size_t m = answer.find("m=audio ");
	answer.replace(m, answer.find(' ', m + 8) - m, "m=audio 0");
	ASSERT_EQ(0, sdp_text_decode(a_->sess, answer, false));
	EXPECT_EQ(0, audio_update(a_->au));
	EXPECT_TRUE(log_.has("audio: stream is disabled\n", LEVEL_INFO));
	EXPECT_FALSE(player_.started());
}

TEST_F(AudioTest, TelephoneEventsNeverReachTheDecoder)
{
	pair();
	ASSERT_EQ(0, audio_negotiate(*a_, *b_));

	RtpPeer peer;
	struct sa dst;
	sa_set_str(&dst, "127.0.0.1",
		   sa_port(rtp_local(stream_rtp_sock(a_->strm()))));
	RtpPacket start;
	start.pt = 101;
	start.seq = 1;
	start.ts = 8000;
	start.marker = true;
	start.payload = {5, 0x0a, 0x00, 0xa0};        /* '5', 160 units */
	RtpPacket end = start;
	end.seq = 2;
	end.marker = false;
	end.payload = {5, 0x8a, 0x01, 0x40};          /* end, 320 units */
	ASSERT_EQ(0, peer.send(&dst, start));
	ASSERT_EQ(0, peer.send(&dst, end));

	ASSERT_TRUE(loop_.run_until([&] {
		std::lock_guard<std::mutex> lk(a_->lock);
		return a_->keys.size() >= 2;
	}));
	EXPECT_EQ((std::vector<std::pair<int, bool>>{{'5', false}, {'5', true}}),
		  a_->keys);
	EXPECT_EQ(0u, audio_jb_current_value(a_->au));
}

TEST_F(AudioTest, HooksAreTakenAtCreationOnly)
{
	pair();
	install_hooks();
	EXPECT_EQ(nullptr, audio_echo_state(a_->au));
	EXPECT_EQ(nullptr, audio_tap_state(a_->au));

	std::unique_ptr<AudioEnd> e;
	ASSERT_EQ(0, AudioEnd::make(e, "x", &cfg_, &codecs_, true));
	EXPECT_NE(nullptr, audio_echo_state(e->au));
	EXPECT_NE(nullptr, audio_tap_state(e->au));
	EXPECT_EQ(2, hooks_.allocs);

	/* A failing alloc leaves the object without the hook, silently. */
	const struct echo_hooks failing = {Hooks::failing_alloc, nullptr,
					   Hooks::echo_capture, nullptr};
	audio_set_echo(&failing);
	log_.clear();
	ASSERT_EQ(0, AudioEnd::make(e, "y", &cfg_, &codecs_, true));
	EXPECT_EQ(nullptr, audio_echo_state(e->au));
	for (const auto &l : log_.lines())
		EXPECT_LT(l.level, (uint32_t)LEVEL_WARN) << l.text;
}

TEST_F(AudioTest, RenegotiationKeepsOrRebuildsTheReceiveSide)
{
	struct aufilt filt = {.name = "count", .encupdh = CountFilter::encupd,
			      .ench = CountFilter::process_enc,
			      .decupdh = CountFilter::decupd,
			      .dech = CountFilter::process_dec};
	aufilt_register(svua_aufiltl(), &filt);
	CountFilter::enc_made = CountFilter::dec_made = 0;

	FakeCodec wide;
	wide.ac.name = "L16W";
	wide.ac.srate = 48000;
	wide.ac.crate = 48000;
	list_append(&codecs_, &wide.ac.le, &wide.ac);

	pair();
	/* One chain of each side for each of the two ends. */
	ASSERT_EQ(0, audio_negotiate(*a_, *b_));
	EXPECT_EQ(2, CountFilter::enc_made);
	EXPECT_EQ(2, CountFilter::dec_made);

	/* The same codec again: nothing is rebuilt or restarted. */
	ASSERT_EQ(0, audio_negotiate(*a_, *b_));
	EXPECT_EQ(2, CountFilter::dec_made);
	EXPECT_EQ(8000u, player_.prm().srate);

	/* Packets of the 48 kHz format switch the decoder: the receive side
	 * is flushed, the filters rebuilt, the player restarted. */
	const struct sdp_format *fmt = sdp_media_rformat(
		stream_sdpmedia(b_->strm()), "L16W");
	ASSERT_NE(nullptr, fmt);
	RtpPeer peer;
	struct sa dst;
	sa_set_str(&dst, "127.0.0.1",
		   sa_port(rtp_local(stream_rtp_sock(b_->strm()))));
	RtpPacket p;
	p.pt = (uint8_t)fmt->pt;
	p.payload = std::vector<uint8_t>(1920, 0);
	ASSERT_EQ(0, peer.send(&dst, p));
	ASSERT_TRUE(loop_.run_until([&] { return player_.prm().srate == 48000; }));
	EXPECT_EQ(&wide.ac, audio_codec(b_->au, false));
	EXPECT_EQ(3, CountFilter::dec_made);
	EXPECT_EQ(3, CountFilter::enc_made);
	EXPECT_TRUE(log_.has_prefix("Audio decoder changed payload"));

	a_.reset();
	b_.reset();
	list_unlink(&wide.ac.le);
	aufilt_unregister(&filt);
}

TEST_F(AudioTest, SmallOperations)
{
	pair();
	ASSERT_EQ(0, audio_negotiate(*a_, *b_));

	/* No encoder update operation: nothing to set. */
	const struct audio_encoder_param prm = {32000, 5, -1};
	EXPECT_EQ(ENOENT, audio_set_encoder_param(a_->au, &prm));
	EXPECT_TRUE(log_.has("audio: set_encoder_param: no audio encoder\n",
			     LEVEL_INFO));
	EXPECT_EQ(EINVAL, audio_set_encoder_param(a_->au, nullptr));

	EXPECT_EQ(0, audio_set_conference(a_->au, true));
	EXPECT_TRUE(audio_is_conference(a_->au));
	EXPECT_FALSE(audio_is_conference(nullptr));

	EXPECT_EQ(0, audio_set_player(a_->au, "", nullptr));
	EXPECT_FALSE(player_.started());
	EXPECT_EQ(ENOENT, audio_set_player(a_->au, "nosuch", "dev"));
	EXPECT_TRUE(log_.has_prefix("audio: set player failed (nosuch.dev)"));
	EXPECT_EQ(0, audio_set_player(a_->au, "fakeplay", ""));
	EXPECT_TRUE(player_.started());

	struct rx_window w = {1, 1, 1, 1, 1};
	audio_rx_window(nullptr, &w);
	EXPECT_EQ(0u, w.min_ms + w.max_ms + w.underruns);
	EXPECT_EQ(EINVAL, audio_send_digit(nullptr, '1'));
	EXPECT_EQ(0u, audio_tx_buffered_ms(nullptr));
}

/* The send path, pass by pass: the source is the clock, so every packet
 * of captured audio that the test pushes runs one send pass on the
 * test's thread. */
class AudioTxTest : public AudioTest {
protected:
	void start(uint32_t prime)
	{
		cfg_.audio.txprime = prime;
		install_hooks();
		pair();
		ASSERT_EQ(0, audio_negotiate(*a_, *b_));
		ASSERT_TRUE(source_.started());
	}

	/* Pushes packets of captured audio in one frame, each packet's
	 * samples carrying its value. */
	void capture(std::initializer_list<int16_t> packets)
	{
		std::vector<int16_t> s;
		for (int16_t v : packets)
			s.insert(s.end(), 160, v);
		source_.push(s);
	}
	void capture(int16_t v) { capture({v}); }

	static int16_t sample0(const Hooks::Sent &s)
	{
		return (int16_t)(s.payload[0] | s.payload[1] << 8);
	}

	/* The samples of the packets sent since the last call. */
	std::vector<int16_t> sent()
	{
		std::vector<int16_t> v;
		for (const Hooks::Sent &p : hooks_.take())
			v.push_back(sample0(p));
		return v;
	}
};

TEST_F(AudioTxTest, PrimingHoldsPacketsUntilThePrimedTimeIsBuffered)
{
	start(3);
	capture(1);                        /* 20 ms buffered */
	capture(2);                        /* 40 ms */
	EXPECT_TRUE(hooks_.take().empty());

	capture(3);                        /* 60 ms: primed */
	std::vector<Hooks::Sent> s = hooks_.take();
	ASSERT_EQ(1u, s.size());
	/* The first read starts one packet behind the newest audio. */
	EXPECT_EQ(3, sample0(s[0]));
	EXPECT_TRUE(s[0].marker);
	EXPECT_EQ(stream_pt_enc(a_->strm()), s[0].pt);
	const uint32_t ts3 = s[0].ts;

	/* Then every packet captured leaves at once, one packet time on. */
	capture(4);
	capture(5);
	s = hooks_.take();
	ASSERT_EQ(2u, s.size());
	for (size_t i = 0; i < 2; i++) {
		EXPECT_EQ(4 + (int)i, sample0(s[i]));
		EXPECT_FALSE(s[i].marker);
		EXPECT_EQ(ts3 + 160 * (i + 1), s[i].ts);
	}
	EXPECT_EQ(0u, audio_tx_buffered_ms(a_->au));
	EXPECT_FALSE(log_.has("audio: thread: tx aubuf underrun (total 1)\n",
			      LEVEL_DEBUG));
}

/* The passes follow the captured audio, not the source's frames: a frame
 * of three packets sends three packets, one packet time apart; half a
 * packet sends nothing until the other half comes. */
TEST_F(AudioTxTest, OnePassPerPacketOfCapturedAudio)
{
	start(1);
	capture(1);
	capture({2, 3, 4});
	std::vector<Hooks::Sent> s = hooks_.take();
	ASSERT_EQ(4u, s.size());
	for (size_t i = 0; i < 4; i++) {
		EXPECT_EQ(1 + (int)i, sample0(s[i]));
		EXPECT_EQ(s[0].ts + 160 * i, s[i].ts);
		EXPECT_EQ(i == 0, s[i].marker);
	}

	source_.push(std::vector<int16_t>(80, 5));
	EXPECT_TRUE(sent().empty());
	EXPECT_EQ(10u, audio_tx_buffered_ms(a_->au));
	source_.push(std::vector<int16_t>(80, 5));
	EXPECT_EQ((std::vector<int16_t>{5}), sent());
	EXPECT_EQ(0u, audio_tx_buffered_ms(a_->au));
}

TEST_F(AudioTxTest, WithoutPrimingTheFirstPacketGoesAtOnce)
{
	start(1);
	capture(7);
	EXPECT_EQ((std::vector<int16_t>{7}), sent());
}

TEST_F(AudioTxTest, MuteSendsSilenceButTheEchoUnitHearsTheCapture)
{
	start(1);
	audio_mute(a_->au, true);
	capture(1234);

	const std::vector<Hooks::Sent> s = hooks_.take();
	ASSERT_EQ(1u, s.size());
	EXPECT_EQ(0, sample0(s[0]));
	std::lock_guard<std::mutex> lk(hooks_.lock);
	EXPECT_EQ((std::vector<int16_t>{1234}), hooks_.echoed);
	/* Only the processed copy reaches the tap, and it is silence. */
	EXPECT_EQ((std::vector<std::pair<int16_t, bool>>{{0, true}}),
		  hooks_.captured);
}

TEST_F(AudioTxTest, TelephoneEventKeepsTheTimestampOfItsFirstPacket)
{
	start(1);
	capture(1);
	hooks_.take();

	ASSERT_EQ(0, audio_send_digit(a_->au, '7'));
	for (int i = 0; i < 3; i++)
		capture(1);
	ASSERT_EQ(0, audio_send_digit(a_->au, 4));

	/* The event state sends its end packets within a few passes. */
	std::vector<Hooks::Sent> s;
	auto ends = [&s] {
		int n = 0;
		for (const Hooks::Sent &p : s)
			n += p.pt == 101 && (p.payload[1] & 0x80);
		return n;
	};
	for (int i = 0; i < 50 && ends() < 3; i++) {
		capture(1);
		const std::vector<Hooks::Sent> more = hooks_.take();
		s.insert(s.end(), more.begin(), more.end());
	}
	ASSERT_EQ(3, ends());

	std::vector<const Hooks::Sent *> ev;
	for (size_t i = 0; i < s.size(); i++) {
		if (s[i].pt != 101)
			continue;
		ev.push_back(&s[i]);
		/* Sent in the same pass as an audio packet. */
		ASSERT_GT(i, 0u);
		EXPECT_EQ(stream_pt_enc(a_->strm()), s[i - 1].pt);
	}
	ASSERT_GE(ev.size(), 4u);
	EXPECT_TRUE(ev[0]->marker);
	EXPECT_EQ(7, ev[0]->payload[0]);
	for (const Hooks::Sent *e : ev) {
		EXPECT_EQ(ev[0]->ts, e->ts);
		EXPECT_EQ(e == ev[0], e->marker);
	}
	EXPECT_TRUE(log_.has("audio: send DTMF digit: '7'\n", LEVEL_INFO));
	EXPECT_TRUE(log_.has("audio: send DTMF digit end: '7'\n", LEVEL_INFO));
}

TEST_F(AudioTxTest, DigitRules)
{
	start(1);
	EXPECT_EQ(0, audio_send_digit(a_->au, 4));     /* nothing down */
	EXPECT_EQ(EINVAL, audio_send_digit(a_->au, 'E'));
	EXPECT_TRUE(log_.has("audio: invalid DTMF digit (0x45)\n", LEVEL_INFO));
}

TEST_F(AudioTxTest, SourceFormatMismatchDropsTheFrame)
{
	start(1);
	float f[160] = {};
	struct auframe af;
	auframe_init(&af, SAMPFMT_FLOAT, f, 160, 8000, 1);
	source_.push(&af);
	EXPECT_TRUE(log_.has("audio: ausrc format mismatch: expected=0(S16LE),"
			     " actual=4(FLOAT)\n", LEVEL_WARN));
	EXPECT_EQ(0u, audio_tx_buffered_ms(a_->au));
}

} // namespace
