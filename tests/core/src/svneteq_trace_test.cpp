// The receive engine against replayed network traces: its counters match
// the events put into the trace, and its delay stays inside the
// configured range.
#include "nq_trace.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using nq_trace::Codec;
using nq_trace::Spec;

// Each Spec in the table at the end becomes one run. The spec is made into a trace, the expected
// counters are derived from that trace alone, and the trace is replayed through the engine under
// the spec's delay limits. The two sets of figures are then compared, and the samples removed or
// inserted after the warm-up are weighed against the clock drift.
class SvneteqTrace : public ::testing::TestWithParam<Spec> {};

TEST_P(SvneteqTrace, CountersMatchTheTrace)
{
	const Spec s = GetParam();
	const nq_trace::Trace t = nq_trace::make(s);
	const nq_trace::Expected e = nq_trace::expect(t);
	const struct svneteq_config cfg = {s.min_ms, s.max_ms, 0, -1, false};
	const nq_trace::Replay r = nq_trace::replay(t, cfg);
	// A failed ASSERT leaves the test here, before the print dereferences min_element and
	// max_element, which need non-empty vectors.
	ASSERT_TRUE(r.ok);

	std::printf("%-10s lost %zu dup %zu: concealed %llu/%llu events "
		    "%llu/%llu fec %.0f/%llu discarded %llu accel %llu "
		    "decel %llu (after warm-up) delay %d..%d target %d..%d mean %.1f ms\n",
		    s.name, t.lost.size(), t.duplicates,
		    (unsigned long long)r.st.concealed_samples,
		    (unsigned long long)e.concealed_samples,
		    (unsigned long long)r.st.concealment_events,
		    (unsigned long long)e.concealment_events,
		    r.fec_samples,
		    (unsigned long long)(e.fec_recovered * t.frame),
		    (unsigned long long)r.st.packets_discarded,
		    (unsigned long long)r.accel_warm,
		    (unsigned long long)r.decel_warm,
		    *std::min_element(r.delays.begin(), r.delays.end()),
		    *std::max_element(r.delays.begin(), r.delays.end()),
		    *std::min_element(r.targets.begin(), r.targets.end()),
		    *std::max_element(r.targets.begin(), r.targets.end()),
		    r.st.mean_delay_ms);

	EXPECT_EQ(e.concealed_samples, r.st.concealed_samples);
	EXPECT_EQ(e.concealment_events, r.st.concealment_events);
	EXPECT_EQ(e.interruptions, r.st.interruptions);
	EXPECT_EQ(e.interruption_ms, r.st.interruption_ms);
	EXPECT_EQ(e.fec_packets, r.st.fec_packets);
	// fec_recovered counts frames, so t.frame turns it into samples; the replay's figure is
	// floating point and may differ by one sample.
	EXPECT_NEAR((double)(e.fec_recovered * t.frame), r.fec_samples, 1.0);
	// Duplicates are the only discards allowed, so a packet counted as discarded for another
	// reason also fails here.
	EXPECT_EQ(t.duplicates, r.st.packets_discarded);

	for (int32_t d : r.delays) {
		EXPECT_GE(d, s.min_ms);
		EXPECT_LE(d, s.max_ms);
	}
	for (int32_t d : r.targets) {
		EXPECT_GE(d, s.min_ms);
		EXPECT_LE(d, s.max_ms);
	}

	/* After the warm-up, what the playout removed or added is what the
	 * clocks moved apart, give or take the delay band. */
	const double secs = s.seconds - nq_trace::WARMUP_MS / 1000.0;
	const double drift = s.drift * secs * t.rate;
	// Removed samples count as positive, so a positive drift expects a negative result: at 0.003
	// and 48000 Hz, 144 more samples inserted than removed for each second counted.
	const double stretched = (double)r.accel_warm - (double)r.decel_warm;
	// The tolerance is 20 ms of audio, 960 samples at 48000 Hz.
	EXPECT_NEAR(-drift, stretched, 0.02 * t.rate)
		<< "removed " << r.accel_warm << " inserted " << r.decel_warm;
}

INSTANTIATE_TEST_SUITE_P(
	Traces, SvneteqTrace,
	::testing::Values(
		Spec{"clean", Codec::opus, 0, -1, 0, 0, 0, 0, 0, 20, 200, 20},
		Spec{"loss10", Codec::opus, 0.1, -1, 0, 0, 0, 0, 0, 20, 200,
		     20},
		Spec{"loss10fec", Codec::opus_fec, 0.1, -1, 0, 0, 0, 0, 0, 20,
		     200, 20},
		Spec{"burst200", Codec::opus, 0, 300, 10, 0, 0, 0, 0, 20, 200,
		     20},
		Spec{"jitter60", Codec::opus, 0, -1, 0, 60, 0, 0, 0, 20, 200,
		     20},
		Spec{"reorder", Codec::opus, 0, -1, 0, 0, 0.05, 0, 0, 60, 200,
		     20},
		Spec{"dups", Codec::opus, 0, -1, 0, 0, 0, 0.05, 0, 20, 200, 20},
		Spec{"drift+", Codec::opus, 0, -1, 0, 0, 0, 0, 0.003, 20, 200,
		     30},
		Spec{"drift-", Codec::opus, 0, -1, 0, 0, 0, 0, -0.003, 20, 200,
		     30},
		Spec{"floor100", Codec::opus, 0, -1, 0, 10, 0, 0, 0, 100, 160,
		     20},
		Spec{"pcmu", Codec::pcmu, 0.1, 400, 10, 40, 0.03, 0.03, 0, 20,
		     200, 20}),
	[](const ::testing::TestParamInfo<Spec> &pi) {
		// gtest parameter names must be unique and free of signs, so each sign gets its own
		// letter: drift+ becomes driftP and drift- becomes driftM.
		std::string n;
		for (const char *c = pi.param.name; *c; c++)
			n += isalnum((unsigned char)*c) ? *c
				: *c == '+' ? 'P' : *c == '-' ? 'M' : '_';
		return n;
	});

} // namespace
