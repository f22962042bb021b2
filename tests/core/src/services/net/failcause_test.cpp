// The cause a failed request of the service gives in a log line: the
// system's error, else the service's refusal, else what was wrong with
// its answer; never the text of "no error".
#include "services/net/failcause.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(FailureCause, NamesTheSystemsErrorElseTheServicesAnswer)
{
	const struct {
		int err;
		uint16_t status;
		const char *fault;
		std::string cause;
	} cases[] = {
		{ECONNREFUSED, 0, nullptr, strerror(ECONNREFUSED)},
		{EFBIG, 200, "not_json", strerror(EFBIG)},
		{ETIMEDOUT, 503, nullptr, strerror(ETIMEDOUT)},
		{0, 503, nullptr, "refused"},
		{0, 500, "status", "refused"},
		{0, 404, "not_json", "refused"},
		{0, 199, nullptr, "refused"},
		{0, 300, nullptr, "refused"},
		{0, 0, nullptr, "refused"},
		{0, 200, "not_json", "not_json"},
		{0, 204, "bad_entry", "bad_entry"},
		{0, 201, nullptr, "bad_reply"},
	};
	for (const auto &c : cases) {
		char buf[NET_CAUSE_MAX];
		const std::string cause =
			net_failure_cause(buf, sizeof(buf), c.err, c.status, c.fault);
		EXPECT_EQ(c.cause, cause) << c.err << " " << c.status;
		EXPECT_EQ(std::string::npos, cause.find("Success"));
	}
}
