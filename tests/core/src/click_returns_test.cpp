// The mouth-to-ear benchmark's click detector on recordings made here: a
// click and its return at the delays and loudness a call gives, among
// them the short delays of the receive engine on a clean loopback (about
// 90 ms, the return starting some 50 ms after the click ended) and the
// quieter first return of a call.
#include "../../../bench/core/click_returns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr size_t AT = click::RATE / 2;   /* the click, after 0.5 s */

size_t samples(double ms)
{
	return (size_t)std::lround(ms * click::RATE / 1000.0);
}

/* A recording of quiet, with the clicks at their starts (the first one
 * from its sample skip on) and 40 ms tone bursts of the given peaks at
 * the given starts, as the sink's monitor mixes them. */
struct Recording {
	std::vector<int16_t> heard = std::vector<int16_t>(4 * click::RATE);

	void add_click(size_t at, size_t skip = 0)
	{
		for (size_t k = skip; k < click::LEN; k++)
			mix(at + k - skip, click::sample(k));
	}
	void add_burst(size_t at, int peak)
	{
		for (size_t k = 0; k < click::LEN; k++)
			mix(at + k, (int)(peak * std::sin(2 * M_PI * 1000.0 * k /
							  click::RATE)));
	}

private:
	void mix(size_t i, int v)
	{
		if (i < heard.size())
			heard[i] = (int16_t)std::clamp(heard[i] + v, -32768, 32767);
	}
};

struct ReturnCase {
	double delay_ms;
	int peak;
};

class ClickReturns : public ::testing::TestWithParam<ReturnCase> {};

/* Every return is found at its delay (its first sample at RETURN_LOUD,
 * within a quarter of the tone's period): as the click ends, right after
 * it, at the engine's 90 ms and beyond, loud or as quiet as a call's
 * first. */
TEST_P(ClickReturns, FoundAtItsDelay)
{
	const ReturnCase c = GetParam();
	Recording r;
	r.add_click(AT);
	r.add_burst(AT + samples(c.delay_ms), c.peak);

	const std::vector<double> d = click::returns(r.heard);
	ASSERT_EQ(1u, d.size());
	EXPECT_NEAR(c.delay_ms, d[0], 0.25);
}

INSTANTIATE_TEST_SUITE_P(Delays, ClickReturns, ::testing::Values(
	ReturnCase{40.0, 28000}, ReturnCase{60.0, 28000},
	ReturnCase{85.0, 28000}, ReturnCase{89.8, 28000},
	ReturnCase{92.0, 28000}, ReturnCase{140.0, 28000},
	ReturnCase{700.0, 28000}, ReturnCase{110.0, 6500},
	ReturnCase{110.0, 4500}));

/* A click cut by the start of the recording is no click to time, nor is
 * one with a hole (a stream that ran short), nor are their returns taken
 * for anything; a click with no return adds no delay, and a return's own
 * echo that follows it is not timed again. */
TEST(ClickReturnsEdges, CutClicksMissingReturnsAndEchoes)
{
	Recording r;
	r.add_click(0, samples(10.5));
	r.add_burst(samples(90), 28000);
	r.add_click(AT);
	std::fill_n(r.heard.begin() + AT + samples(5), samples(3), 0);
	r.add_burst(AT + samples(90), 28000);
	r.add_click(AT + click::EVERY);
	r.add_click(AT + 2 * click::EVERY);
	r.add_burst(AT + 2 * click::EVERY + samples(95), 28000);
	r.add_burst(AT + 2 * click::EVERY + samples(190), 9000);

	const std::vector<double> d = click::returns(r.heard);
	ASSERT_EQ(1u, d.size());
	EXPECT_NEAR(95.0, d[0], 0.25);
}

/* A return not heard yet while the recording runs is not mistaken for
 * the next click, nor for silence past the recording's end. */
TEST(ClickReturnsEdges, NoneUntilTheReturnIsHeard)
{
	Recording r;
	r.add_click(AT);
	r.heard.resize(AT + samples(80));
	EXPECT_TRUE(click::returns(r.heard).empty());
}

} // namespace
