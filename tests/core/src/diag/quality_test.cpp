// The Opus send-quality adaptation, second by second: smoothing of the
// RTCP loss, the expected loss, DRED on and off, and the far end's bitrate
// cap.
#include "diag/quality.h"

#include <gtest/gtest.h>

namespace {

class QualityCall : public ::testing::Test {
protected:
	void SetUp() override { quality_call_reset(&qc); }

	/* One second in which the send side lost lost of sent + lost
	 * packets and the receive side nothing; applies what it decided. */
	struct quality_decision second(uint32_t sent, int32_t lost,
				       uint32_t bitrate = 48000,
				       bool dred_allowed = true)
	{
		rs.tx.sent += sent;
		rs.tx.lost += lost;
		rs.rx.sent += 50;
		struct quality_decision d;
		quality_second(&qc, &rs, bitrate, dred_allowed, &d);
		if (d.apply)
			quality_applied(&qc, &d);
		return d;
	}

	struct quality_call qc = {};
	struct rtcp_stats rs = {};
};

TEST_F(QualityCall, TenPercentSendLossRisesFastAndSwitchesDredOnAtOnce)
{
	const double expect[] = {0.05, 0.075, 0.0875};
	for (int s = 0; s < 3; s++) {
		const struct quality_decision d = second(90, 10);
		EXPECT_NEAR(expect[s], qc.loss, 1e-12) << s;
		EXPECT_NEAR(0.1, qc.tx_loss, 1e-12);
		EXPECT_EQ(20, d.expected_loss);
		EXPECT_EQ(500, d.dred_ms);
		EXPECT_EQ(s == 0, d.apply) << s;
	}
}

TEST_F(QualityCall, DredGoesOffAfterTwentyGoodSeconds)
{
	second(90, 10);
	ASSERT_EQ(500, qc.applied_dred);
	/* Clean seconds until the smoothed loss is below 2 %. */
	int guard = 0;
	while (qc.loss >= 0.02 && guard++ < 100)
		second(100, 0);
	ASSERT_LT(qc.loss, 0.02);
	ASSERT_EQ(1u, qc.good_seconds);

	/* A second at 3 % neither counts nor resets. */
	qc.loss = 0.03;
	struct quality_decision d;
	quality_second(&qc, nullptr, 48000, true, &d);
	EXPECT_EQ(1u, qc.good_seconds);
	qc.loss = 0;
	qc.tx_loss = qc.rx_loss = 0;

	for (int s = 2; s <= 19; s++) {
		d = second(100, 0);
		EXPECT_EQ(500, d.dred_ms) << s;
	}
	d = second(100, 0);
	EXPECT_EQ(0, d.dred_ms);
	EXPECT_TRUE(d.apply);
	EXPECT_EQ(10, d.expected_loss);
}

TEST_F(QualityCall, FewPacketsOrNoStatisticsCountAsBefore)
{
	second(9, 5);
	EXPECT_EQ(0.0, qc.tx_loss);
	second(90, 10);
	EXPECT_NEAR(0.1, qc.tx_loss, 1e-12);
	/* Without RTCP the last fractions are used again. */
	struct quality_decision d;
	quality_second(&qc, nullptr, 48000, true, &d);
	EXPECT_NEAR(0.1, qc.tx_loss, 1e-12);
	/* Receive loss counts half. */
	rs.rx.sent += 80;
	rs.rx.lost += 20;
	rs.tx.sent += 100;
	quality_second(&qc, &rs, 48000, true, &d);
	EXPECT_EQ(0.0, qc.tx_loss);
	EXPECT_NEAR(0.2, qc.rx_loss, 1e-12);
}

TEST_F(QualityCall, LowBitrateOrNetEqKeepsDredOff)
{
	struct quality_decision d = second(50, 50, 32000);
	EXPECT_EQ(20, d.expected_loss);
	EXPECT_EQ(0, d.dred_ms);
	quality_call_reset(&qc);
	d = second(50, 50, 48000, false);
	EXPECT_EQ(0, d.dred_ms);
}

TEST_F(QualityCall, FirstSecondAlwaysAppliesABitrateChangeAloneNever)
{
	struct quality_decision d = second(100, 0, 48000);
	EXPECT_TRUE(d.apply);
	EXPECT_EQ(10, d.expected_loss);
	EXPECT_EQ(0, d.dred_ms);
	d = second(100, 0, 24000);
	EXPECT_FALSE(d.apply);
}

TEST(QualityBitrate, FarEndCap)
{
	struct Case {
		const char *fmtp;
		uint32_t want;
	} const cases[] = {
		{nullptr, 48000},
		{"useinbandfec=1", 48000},
		{"maxaveragebitrate=32000;stereo=0", 32000},
		{"stereo=0; maxaveragebitrate=24000", 24000},
		{"maxaveragebitrate=64000", 48000},
		{"maxaveragebitrate=0", 48000},
		{"maxaveragebitrate=", 48000},
		{"maxaveragebitrate=99999999999999999999", 48000},
		{"maxaveragebitrate=16000;maxaveragebitrate=8000", 16000},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.want, quality_bitrate(48000, c.fmtp))
			<< (c.fmtp ? c.fmtp : "(none)");
}

} // namespace
