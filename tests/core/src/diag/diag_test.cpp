// The diagnostics module's pure parts: the call-quality score and its
// verdict, the checks of hosts and STUN servers, and the draw of an even
// RTP port.
#include "corefeatures.h"
#include "diag/diag.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MosCase {
	const char *args;
	double mos;
	double r;
	const char *verdict;
};

/* "diag.mos" straight through its handler. */
TEST(DiagMos, CommandRoundsAndWordsTheScore)
{
	const MosCase cases[] = {
		{R"({"codec":"opus"})", 4.36, 90.7, "excellent"},
		{R"({"codec":"opus","loss_pct":1.9})", 4.2, 85.0, "good"},
		{R"({"codec":"G722","rtt_ms":200,"jitter_ms":80})", 2.76, 53.6,
		 "poor"},
		{R"({"codec":"PCMU","loss_pct":5})", 3.82, 74.9, "good"},
		{R"({"codec":"opus","rtt_ms":"x","loss_pct":null})", 4.36, 90.7,
		 "excellent"},
		{R"({})", 4.36, 90.7, "excellent"},
		{R"({"codec":"pcma","loss_pct":100,"rtt_ms":2000})", 1, 0,
		 "poor"},
	};
	for (const MosCase &c : cases) {
		struct odict *args = nullptr, *data = nullptr;
		const char *error = nullptr;
		ASSERT_EQ(0, json_decode_strict(&args, 8, c.args,
						strlen(c.args), 4));
		ASSERT_EQ(0, diag_cmd_mos(args, &data, &error)) << c.args;
		double mos = -1, r = -1;
		EXPECT_TRUE(odict_get_dbl(data, "mos", &mos));
		EXPECT_TRUE(odict_get_dbl(data, "r", &r));
		EXPECT_DOUBLE_EQ(c.mos, mos) << c.args;
		EXPECT_DOUBLE_EQ(c.r, r) << c.args;
		EXPECT_STREQ(c.verdict, odict_get_str(data, "verdict"))
			<< c.args;
		mem_deref(data);
		mem_deref(args);
	}
}

TEST(DiagMos, ScoreFollowsTheImpairments)
{
	double r = -1;
	EXPECT_NEAR(4.355, diag_mos("opus", &r, 0, 0, 0), 0.001);
	EXPECT_NEAR(90.68, r, 1e-9);
	/* Jitter up to 40 ms adds no loss, 80 ms adds ten points. */
	EXPECT_DOUBLE_EQ(diag_mos("opus", nullptr, 0, 40, 0),
			 diag_mos("opus", nullptr, 0, 0, 0));
	EXPECT_DOUBLE_EQ(diag_mos("opus", nullptr, 0, 80, 0),
			 diag_mos("opus", nullptr, 0, 0, 10));
	/* A delay beyond 177.3 ms one way costs extra. */
	double r200 = 0;
	diag_mos("PCMU", &r200, 200, 0, 0);
	EXPECT_NEAR(93.2 - 0.024 * 205 - 0.11 * 27.7, r200, 1e-9);
	/* Loss 100 on G.722: 95 * 100 / 120. */
	double rg = 0;
	diag_mos("g722", &rg, 0, 0, 100);
	EXPECT_NEAR(93.2 - 2.52 - 95.0 * 100 / 120, rg, 1e-9);
	/* A hopeless line: R never below 0, MOS never below 1. */
	double rb = -1;
	EXPECT_EQ(1.0, diag_mos(nullptr, &rb, 2000, 500, 100));
	EXPECT_EQ(0.0, rb);
}

TEST(DiagMos, VerdictBoundsBelongToTheHigherWord)
{
	EXPECT_STREQ("excellent", diag_verdict(4.2));
	EXPECT_STREQ("good", diag_verdict(4.19));
	EXPECT_STREQ("good", diag_verdict(3.8));
	EXPECT_STREQ("fair", diag_verdict(3.3));
	EXPECT_STREQ("poor", diag_verdict(3.29));
}

TEST(DiagChecks, HostLengthAndCharacters)
{
	EXPECT_TRUE(diag_host_ok(std::string(255, 'a').c_str()));
	EXPECT_FALSE(diag_host_ok(std::string(256, 'a').c_str()));
	for (const char *bad : {"", "a b", "a/b", "a\\b", "a@b", "a\rb",
				"a\nb"})
		EXPECT_FALSE(diag_host_ok(bad)) << bad;
	EXPECT_FALSE(diag_host_ok(nullptr));
	EXPECT_TRUE(diag_host_ok("stun.example.net"));
}

TEST(DiagChecks, StunServerWithOrWithoutPort)
{
	struct Case {
		std::string server;
		int err;
		const char *host;
		uint16_t port;
	} const cases[] = {
		{"stun.example.net", 0, "stun.example.net", 3478},
		{"127.0.0.1:19302", 0, "127.0.0.1", 19302},
		{"host::5000", 0, "host", 5000},
		{"host:", 0, "host", 3478},
		{std::string(255, 'h') + ":1", 0, nullptr, 1},
		{std::string(256, 'h'), EINVAL, nullptr, 0},
		{"", EINVAL, nullptr, 0},
		{":3478", EINVAL, nullptr, 0},
		{"host:34x", EINVAL, nullptr, 0},
		{"host:70000", EINVAL, nullptr, 0},
		{"host:1:2", EINVAL, nullptr, 0},
	};
	for (const Case &c : cases) {
		char host[256] = "";
		uint16_t port = 0;
		EXPECT_EQ(c.err, diag_stun_server_parse(c.server.c_str(), host,
							sizeof(host), &port))
			<< c.server;
		if (c.err)
			continue;
		if (c.host) {
			EXPECT_STREQ(c.host, host);
		}
		EXPECT_EQ(c.port, port) << c.server;
	}
}

/* Every draw of every range stays even and inside it; a range without
 * an even port is refused instead of left. */
TEST(DiagChecks, RtpPortIsEvenAndInsideTheRange)
{
	struct Range {
		uint32_t min, max;
		int err;
	} const ranges[] = {
		{10000, 10000, 0}, {10001, 10003, 0}, {10001, 10002, 0},
		{1024, 49152, 0},  {10001, 10001, EADDRNOTAVAIL},
		{20000, 10000, EADDRNOTAVAIL},
	};
	for (const Range &rg : ranges) {
		for (uint32_t r = 0; r <= 65535; r += 97) {
			int err = -1;
			const uint16_t port = diag_rtp_port(rg.min, rg.max,
							    (uint16_t)r, &err);
			ASSERT_EQ(rg.err, err) << rg.min << "-" << rg.max;
			if (err)
				continue;
			ASSERT_EQ(0, port % 2);
			ASSERT_GE(port, rg.min);
			ASSERT_LE(port, rg.max);
		}
	}
	int err = -1;
	EXPECT_EQ(0, diag_rtp_port(0, 0, 7, &err));
	EXPECT_EQ(0, err);
}

} // namespace
