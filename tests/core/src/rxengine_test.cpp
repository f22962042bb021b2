// The receive-engine binding: the table it installs, an engine per codec
// record, RTP headers into the engine, and the call's engine figures.
#include "rxengine.h"

#include "../../ua/src/log_capture.h"
#include "nq_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const struct aucodec OPUS = {{}, nullptr, "opus", 48000, 48000, 2, 2};
const struct aucodec PCMU = {{}, "0", "PCMU", 8000, 0, 1, 0};
const struct aucodec G722 = {{}, "9", "G722", 16000, 8000, 1, 0};

class RxEngine : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(0, rxengine_init(20, 200, 0, 5)); }
	void TearDown() override { rxengine_close(); }
};

TEST_F(RxEngine, InstalledUntilClosed)
{
	const struct recv_engine *t = rxengine_table();
	ASSERT_NE(nullptr, t);
	EXPECT_TRUE(t->alloc && t->free && t->insert && t->get && t->flush &&
		    t->delay_ms);
	rxengine_close();
	EXPECT_EQ(nullptr, rxengine_table());
}

TEST_F(RxEngine, EngineForKnownCodecsOnly)
{
	struct Case {
		const struct aucodec *ac;
		uint8_t pt;
		int err;
	};
	const Case cases[] = {{&OPUS, 111, 0}, {&PCMU, 0, 0},
			      {&G722, 9, ENOTSUP}};
	const struct recv_engine *t = rxengine_table();
	for (const Case &c : cases) {
		LogCapture log;
		void *st = nullptr;
		EXPECT_EQ(c.err, t->alloc(&st, c.ac, c.pt, t->arg));
		EXPECT_EQ(c.err == 0, st != nullptr);
		EXPECT_EQ(c.err != 0,
			  log.has(std::string("rxengine: NetEQ has no decoder "
					      "for ") + c.ac->name + "\n",
				  LEVEL_WARN));
		t->free(st);
	}
}

/* Packets through RTP headers, pulls of at most 1920 samples, the delay
 * and the figures of a call. */
TEST_F(RxEngine, CallThroughTheTable)
{
	const struct recv_engine *t = rxengine_table();
	void *st = nullptr;
	ASSERT_EQ(0, t->alloc(&st, &OPUS, 111, t->arg));

	struct odict *od = nullptr;
	ASSERT_EQ(0, odict_alloc(&od, 16));
	EXPECT_EQ(ENOENT, rxengine_state_stats(nullptr, od));
	EXPECT_EQ(nullptr, od->lst.head);

	const std::vector<nq_trace::Packet> pkts =
		nq_trace::encode(nq_trace::Codec::opus, 2.0);
	size_t played = 0;
	for (size_t k = 0; k < pkts.size(); k++) {
		struct rtp_header hdr = {};
		hdr.pt = 111;
		hdr.seq = pkts[k].seq;
		hdr.ts = pkts[k].ts;
		hdr.ssrc = 42;
		EXPECT_EQ(0, t->insert(st, &hdr, pkts[k].payload.data(),
				       pkts[k].payload.size()));
		for (int i = 0; i < 2; i++) {
			int16_t buf[1920];
			size_t n = 1920;
			uint32_t rate = 0;
			uint8_t ch = 0;
			ASSERT_EQ(0, t->get(st, buf, &n, &rate, &ch));
			EXPECT_EQ(480u, n);
			EXPECT_EQ(48000u, rate);
			played += n;
		}
	}
	EXPECT_GT(played, 0u);
	EXPECT_GE(t->delay_ms(st), 0);

	ASSERT_EQ(0, rxengine_state_stats(st, od));
	const char *keys[] = {"jb", "jb_delay_ms", "jb_target_ms",
			      "expand_pct", "accelerate_pct", "preemptive_pct",
			      "fec_pct", "interruptions"};
	const struct le *le = od->lst.head;
	for (const char *k : keys) {
		ASSERT_NE(nullptr, le);
		EXPECT_STREQ(k, odict_entry_key(odict_entry_of(le)));
		le = le->next;
	}
	EXPECT_EQ(nullptr, le);
	EXPECT_STREQ("neteq", odict_get_str(od, "jb"));

	t->flush(st);
	t->free(st);
	mem_deref(od);
}

/* What the engine refuses comes back as the table's errors: a packet of
 * an unknown payload type is EBADMSG, a pull into a
 * buffer smaller than 10 ms is ENOMEM and leaves the block for the next
 * pull. */
TEST_F(RxEngine, RefusalsBecomeTheTablesErrors)
{
	const struct recv_engine *t = rxengine_table();
	void *st = nullptr;
	ASSERT_EQ(0, t->alloc(&st, &OPUS, 111, t->arg));

	const std::vector<nq_trace::Packet> pkts =
		nq_trace::encode(nq_trace::Codec::opus, 0.2);
	ASSERT_FALSE(pkts.empty());
	struct rtp_header hdr = {};
	hdr.pt = 96;
	hdr.seq = pkts[0].seq;
	hdr.ts = pkts[0].ts;
	hdr.ssrc = 7;
	EXPECT_EQ(EBADMSG, t->insert(st, &hdr, pkts[0].payload.data(),
				     pkts[0].payload.size()));
	hdr.pt = 111;
	EXPECT_EQ(EINVAL, t->insert(st, nullptr, pkts[0].payload.data(),
				    pkts[0].payload.size()));
	EXPECT_EQ(0, t->insert(st, &hdr, pkts[0].payload.data(),
			       pkts[0].payload.size()));

	int16_t buf[480];
	size_t n = 100;
	EXPECT_EQ(ENOMEM, t->get(st, buf, &n, nullptr, nullptr));
	n = 480;
	EXPECT_EQ(0, t->get(st, buf, &n, nullptr, nullptr));
	EXPECT_EQ(480u, n);
	EXPECT_GE(t->delay_ms(st), 0);
	t->free(st);
}

/* A call whose receive side does not run on the engine (set up before
 * the table was installed) keeps its own figures. */
TEST_F(RxEngine, NoEngineNoFigures)
{
	struct odict *od = nullptr;
	ASSERT_EQ(0, odict_alloc(&od, 4));
	EXPECT_EQ(ENOENT, rxengine_stats(nullptr, od));
	EXPECT_EQ(0u, odict_count(od, false));
	mem_deref(od);
}

} // namespace
