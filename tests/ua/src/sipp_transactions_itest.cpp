// The tests' sipp peers on a loaded machine: a request sent again because
// its answer was late is one transaction, and the tests count it once.
#include "sipp.h"

#include <gtest/gtest.h>

namespace {

using ms = std::chrono::milliseconds;

bool options_to_bob(const SippMsg &m)
{
	return m.is_request("OPTIONS");
}

/* bob answers 1.2 s after the OPTIONS came: it went again at 0.5 s. Both
 * sides logged it twice and count it once. */
TEST(SippTransactionsIntegration, ARequestSentAgainIsCountedOnce)
{
	Sipp bob("options_answer_late.xml", free_udp_port(),
		 {"-key", "answer_ms", "1200"});
	Sipp alice("options_ask.xml", free_udp_port(),
		   {"-s", "bob", "-m", "1"},
		   "127.0.0.1:" + std::to_string(bob.port()));
	ASSERT_EQ(0, alice.wait(ms(60000))) << alice.output();

	for (const Sipp *side : {&bob, &alice}) {
		size_t sent = 0;
		for (const SippMsg &m : side->messages())
			sent += options_to_bob(m);
		ASSERT_LE(2u, sent) << side->output();
		const auto once = side->wait_messages(options_to_bob, 1,
						      ms(0));
		ASSERT_EQ(1u, once.size()) << side->output();
		EXPECT_EQ(side == &bob, once[0].received);
	}
}

} // namespace
