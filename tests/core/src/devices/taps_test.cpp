// The audio tap fan-out: which users get a state for a new call's audio,
// and which of them each hook reaches, in slot order.
#include <gtest/gtest.h>

#include "devices/taps.h"

#include "../../../ua/src/audio_pair.h"
#include "../../../ua/src/media_fakes.h"
#include "../../../ua/src/re_loop.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

/* A tap user that records every call it gets, into one shared trace. */
struct User {
	// Only labels the trace lines. The slot a user really occupies is the one passed to
	// taps_register, so a test has to give both the same number.
	int slot;
	// Returned after *stp has been filled in, so a nonzero value with make_state true plays an
	// alloc that fails and still leaves a state behind.
	int alloc_err = 0;
	// When false, alloc returns 0 and leaves *stp untouched; alloc_err is then not looked at.
	bool make_state = true;
	tap_user table = {};
	std::vector<std::string> *trace;

	struct state {
		User *user;
	};

	// The table carries this as its arg, and alloc copies that pointer into the state, so a User
	// has to stay at its address while registered: a copy's table would still lead to the
	// original.
	User(int s, std::vector<std::string> *t) : slot(s), trace(t)
	{
		table = {alloc, rtp_recv, rtp_send, rtcp_recv, play_frame,
			 capture_frame, this};
	}

	static int alloc(void **stp, struct audio *au, void *arg)
	{
		User *u = (User *)arg;
		u->note("alloc");
		if (!u->make_state)
			return 0;
		// No destructor is given, so freeing a state does not touch its User. That matters in
		// TearDown, where the Users, locals of the test body, are already gone.
		state *st = (state *)mem_zalloc(sizeof(*st), nullptr);
		st->user = u;
		*stp = st;
		return u->alloc_err;
	}
	static User *of(void *st) { return ((state *)st)->user; }
	static void rtp_recv(void *st, const struct rtp_header *, const uint8_t *,
			     size_t len)
	{
		of(st)->note("rtp_recv " + std::to_string(len));
	}
	static void rtp_send(void *st, uint8_t pt, uint32_t ts, bool marker,
			     const uint8_t *, size_t len)
	{
		of(st)->note("rtp_send " + std::to_string(pt) + " " +
			     std::to_string(ts) + " " + std::to_string(marker) +
			     " " + std::to_string(len));
	}
	static void rtcp_recv(void *st, const struct rtcp_msg *)
	{
		of(st)->note("rtcp_recv");
	}
	static void play_frame(void *st, const struct auframe *)
	{
		of(st)->note("play_frame");
	}
	static void capture_frame(void *st, const struct auframe *af,
				  bool processed)
	{
		of(st)->note("capture_frame " + std::to_string(processed));
		/* The earlier slots see the frame before the later ones
		 * change it. */
		((int16_t *)af->sampv)[0] += 1;
	}

	void note(const std::string &what)
	{
		trace->push_back(std::to_string(slot) + " " + what);
	}
};

class TapsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		list_append(&codecs_, &codec_.ac.le, &codec_.ac);
		cfg_ = audio_test_config("fakesrc", "", "fakeplay", "");
	}
	void TearDown() override
	{
		// The audio objects were made with codecs_, so they go before the codec is taken off that
		// list.
		ends_.clear();
		// Registrations outlast the fixture object. A table left in a slot would point into a
		// destroyed User when the next test creates audio.
		for (unsigned i = 0; i < TAP_SLOTS; i++)
			taps_register(i, nullptr);
		list_unlink(&codec_.ac.le);
	}

	// The pointer is borrowed from ends_ and stays good until TearDown, also when later calls grow
	// the vector, because the vector holds unique_ptrs.
	struct audio *new_audio()
	{
		std::unique_ptr<AudioEnd> e;
		EXPECT_EQ(0, AudioEnd::make(e, "alice", &cfg_, &codecs_, true));
		ends_.push_back(std::move(e));
		return ends_.back()->au;
	}

	/* Runs every hook once on this audio object's state. */
	void run_hooks(struct audio *au)
	{
		// This is the state of the whole fan-out, which the hooks in taps_table() take, not the
		// state of one user as taps_state() gives it.
		void *st = audio_tap_state(au);
		ASSERT_NE(nullptr, st);
		const struct audio_tap *t = taps_table();
		struct rtp_header hdr = {};
		const uint8_t payload[4] = {1, 2, 3, 4};
		int16_t sampv[160] = {};
		struct auframe af;
		// The frame refers to sampv and does not copy it, so what the capture hooks add to the
		// first sample can be read back below.
		auframe_init(&af, SAMPFMT_S16LE, sampv, 160, 8000, 1);
		t->rtp_recv(st, &hdr, payload, 4);
		t->rtp_send(st, 101, 1234, true, payload, 3);
		t->rtcp_recv(st, nullptr);
		t->play_frame(st, &af);
		t->capture_frame(st, &af, true);
		frame_seen_ = sampv[0];
	}

	ReLoop loop_;
	FakeCodec codec_;
	struct list codecs_ = LIST_INIT;
	struct config cfg_;
	std::vector<std::unique_ptr<AudioEnd>> ends_;
	std::vector<std::string> trace_;
	int frame_seen_ = 0;
};

TEST_F(TapsTest, NoUserMeansNoTapState)
{
	struct audio *au = new_audio();
	EXPECT_EQ(nullptr, audio_tap_state(au));
	for (unsigned slot = 0; slot < 4; slot++)
		EXPECT_EQ(nullptr, taps_state(au, slot));
	EXPECT_EQ(nullptr, taps_state(nullptr, 0));
}

TEST_F(TapsTest, HooksReachEveryUserInSlotOrder)
{
	// Neither declared nor registered in slot order, so the expected trace can only come from
	// ordering by slot.
	User probe(2, &trace_), rec(0, &trace_), memo(1, &trace_);
	taps_register(TAP_SLOT_PROBE, &probe.table);
	taps_register(TAP_SLOT_CALLREC, &rec.table);
	taps_register(TAP_SLOT_MEMO, &memo.table);

	struct audio *au = new_audio();
	EXPECT_EQ(&rec, User::of(taps_state(au, 0)));
	EXPECT_EQ(&memo, User::of(taps_state(au, 1)));
	EXPECT_EQ(&probe, User::of(taps_state(au, 2)));
	EXPECT_EQ(nullptr, taps_state(au, 3));

	// Drops the alloc lines that creating the audio left.
	trace_.clear();
	run_hooks(au);
	const std::vector<std::string> want = {
		"0 rtp_recv 4", "1 rtp_recv 4", "2 rtp_recv 4",
		"0 rtp_send 101 1234 1 3", "1 rtp_send 101 1234 1 3",
		"2 rtp_send 101 1234 1 3",
		"0 rtcp_recv", "1 rtcp_recv", "2 rtcp_recv",
		"0 play_frame", "1 play_frame", "2 play_frame",
		"0 capture_frame 1", "1 capture_frame 1", "2 capture_frame 1",
	};
	EXPECT_EQ(want, trace_);
	// The sample starts at 0 and each of the three capture hooks adds 1 to the same buffer; a copy
	// per user would not add up to 3.
	EXPECT_EQ(3, frame_seen_);
}

TEST_F(TapsTest, AFailedOrDeclinedAllocLeavesOnlyThatUserOut)
{
	User rec(0, &trace_), memo(1, &trace_), probe(2, &trace_);
	memo.alloc_err = ENOMEM;      /* made a state, then failed */
	probe.make_state = false;     /* declined */
	taps_register(0, &rec.table);
	taps_register(1, &memo.table);
	taps_register(2, &probe.table);

	struct audio *au = new_audio();
	EXPECT_NE(nullptr, taps_state(au, 0));
	EXPECT_EQ(nullptr, taps_state(au, 1));
	EXPECT_EQ(nullptr, taps_state(au, 2));

	trace_.clear();
	run_hooks(au);
	// Each line starts with its user's slot digit, so this shows that neither slot 1 nor slot 2
	// was called.
	for (const std::string &line : trace_)
		EXPECT_EQ('0', line[0]) << line;
	// Five hooks, one remaining user.
	EXPECT_EQ(5u, trace_.size());
}

TEST_F(TapsTest, WhenEveryUserDeclinesTheCallHasNoState)
{
	User rec(0, &trace_), probe(2, &trace_);
	rec.make_state = false;
	probe.alloc_err = EINVAL;
	taps_register(0, &rec.table);
	taps_register(2, &probe.table);

	struct audio *au = new_audio();
	EXPECT_EQ(nullptr, audio_tap_state(au));
	// Slot 2 was still asked after slot 0 declined, and each alloc ran once.
	EXPECT_EQ((std::vector<std::string>{"0 alloc", "2 alloc"}), trace_);
}

TEST_F(TapsTest, SlotThreeChangesNothingAndRemovalStopsTheCalls)
{
	User rec(0, &trace_), other(3, &trace_);
	taps_register(3, &other.table);
	EXPECT_EQ(nullptr, audio_tap_state(new_audio()));

	taps_register(0, &rec.table);
	struct audio *au = new_audio();
	// Slot 3 is still occupied here, so the empty trace below covers that user too.
	ASSERT_NE(nullptr, taps_state(au, 0));

	/* Removed while the call runs: the state stays, the calls stop. */
	taps_register(0, nullptr);
	trace_.clear();
	run_hooks(au);
	EXPECT_TRUE(trace_.empty());
	EXPECT_NE(nullptr, taps_state(au, 0));

	/* Audio created after the last user left carries nothing. */
	EXPECT_EQ(nullptr, audio_tap_state(new_audio()));
}

} // namespace
