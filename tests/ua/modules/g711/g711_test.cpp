// The G.711 module: its codec records and the two conversions.
#include <gtest/gtest.h>

#include "aucodec.h"
#include "../../src/log_capture.h"
#include "module.h"
#include "svua.h"

#include <cerrno>
#include <cmath>
#include <vector>

namespace {

// The module puts its codecs on the list shared by the whole program, so it is started and closed
// around each test.
class G711Test : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(0, exports_g711.init()); }
	void TearDown() override { exports_g711.close(); }

	static const struct aucodec *codec(const char *name)
	{
		return aucodec_find(svua_aucodecl(), name, 0, 0);
	}

	LogCapture log_;
};

TEST_F(G711Test, RegistersPcmuThenPcma)
{
	ASSERT_EQ(2u, list_count(svua_aucodecl()));
	const struct aucodec *u = (const struct aucodec *)
		list_head(svua_aucodecl())->data;
	const struct aucodec *a = (const struct aucodec *)
		list_tail(svua_aucodecl())->data;

	EXPECT_STREQ("PCMU", u->name);
	EXPECT_STREQ("0", u->pt);
	EXPECT_STREQ("PCMA", a->name);
	EXPECT_STREQ("8", a->pt);
	// Neither codec has an update handler and so neither keeps state, which is why the other tests
	// pass a null state to ench and dech.
	for (const struct aucodec *ac : {u, a}) {
		EXPECT_EQ(8000u, ac->srate);
		EXPECT_EQ(8000u, ac->crate);
		EXPECT_EQ(1, ac->ch);
		EXPECT_EQ(1, ac->pch);
		EXPECT_EQ(nullptr, ac->encupdh);
		EXPECT_EQ(nullptr, ac->decupdh);
		EXPECT_EQ(nullptr, ac->plch);
	}

	exports_g711.close();
	EXPECT_TRUE(list_isempty(svua_aucodecl()));
	// Started again so that the close in TearDown has a running module to undo.
	ASSERT_EQ(0, exports_g711.init());
}

TEST_F(G711Test, KnownCodeWordsAndRoundTrip)
{
	// The rows sit at the edges of both laws. 0 and -1 differ only in the sign bit of mu-law
	// (0xff, 0x7f), and -32768, which has no positive 16 bit counterpart, must saturate instead of
	// wrapping.
	const struct {
		const char *name;
		int16_t pcm;
		uint8_t code;
	} words[] = {
		{"PCMU", 0, 0xff}, {"PCMU", -1, 0x7f}, {"PCMU", 32767, 0x80},
		{"PCMU", -32768, 0x00},
		{"PCMA", 0, 0xd5}, {"PCMA", 32767, 0xaa}, {"PCMA", -32768, 0x2a},
	};
	for (const auto &w : words) {
		const struct aucodec *ac = codec(w.name);
		uint8_t out = 0;
		// Goes in as the room in the buffer and comes back as the bytes written.
		size_t len = 1;
		bool marker = false;
		ASSERT_EQ(0, ac->ench(nullptr, &marker, &out, &len,
				      SAMPFMT_S16LE, &w.pcm, 1));
		EXPECT_EQ(w.code, out) << w.name << " " << w.pcm;
		EXPECT_EQ(1u, len);
	}

	/* A 20 ms sine survives both laws within their quantisation. */
	std::vector<int16_t> in(160), back(160);
	// 1000 Hz at 8000 Hz is 8 samples a period, so the frame holds 20 whole periods.
	for (size_t i = 0; i < in.size(); i++)
		in[i] = (int16_t)(8000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
	for (const char *name : {"PCMU", "PCMA"}) {
		const struct aucodec *ac = codec(name);
		uint8_t pkt[160];
		size_t len = sizeof(pkt), n = back.size();
		bool marker = false;
		ASSERT_EQ(0, ac->ench(nullptr, &marker, pkt, &len, SAMPFMT_S16LE,
				      in.data(), in.size()));
		ASSERT_EQ(0, ac->dech(nullptr, SAMPFMT_S16LE, back.data(), &n,
				      false, pkt, len));
		ASSERT_EQ(160u, n);
		// The bound is 8000 / 16 = 500 for every sample, loud or quiet, although both laws use
		// finer steps at low levels.
		for (size_t i = 0; i < in.size(); i++)
			EXPECT_NEAR(in[i], back[i], 8000 / 16) << name << i;
	}
}

TEST_F(G711Test, RefusedBuffersAndFormats)
{
	for (const char *name : {"PCMU", "PCMA"}) {
		SCOPED_TRACE(name);
		const struct aucodec *ac = codec(name);
		int16_t s[160] = {};
		uint8_t pkt[160] = {};
		bool marker = false;

		// One byte short of the 160 that 160 samples need.
		size_t len = 159;
		EXPECT_EQ(ENOMEM, ac->ench(nullptr, &marker, pkt, &len,
					   SAMPFMT_S16LE, s, 160));
		// Set back to a sufficient size, so that the sample format is the only reason left for a
		// refusal.
		len = 160;
		EXPECT_EQ(ENOTSUP, ac->ench(nullptr, &marker, pkt, &len,
					    SAMPFMT_FLOAT, s, 160));
		EXPECT_EQ(EINVAL, ac->ench(nullptr, &marker, nullptr, &len,
					   SAMPFMT_S16LE, s, 160));
		EXPECT_EQ(EINVAL, ac->ench(nullptr, &marker, pkt, nullptr,
					   SAMPFMT_S16LE, s, 160));

		// Here the size counts samples, and again one is missing.
		size_t n = 159;
		EXPECT_EQ(ENOMEM, ac->dech(nullptr, SAMPFMT_S16LE, s, &n, false,
					   pkt, 160));
		n = 160;
		EXPECT_EQ(ENOTSUP, ac->dech(nullptr, SAMPFMT_S32LE, s, &n, false,
					    pkt, 160));
		EXPECT_EQ(EINVAL, ac->dech(nullptr, SAMPFMT_S16LE, s, &n, false,
					   nullptr, 160));
		EXPECT_EQ(EINVAL, ac->dech(nullptr, SAMPFMT_S16LE, nullptr, &n,
					   false, pkt, 160));
	}
}

} // namespace
