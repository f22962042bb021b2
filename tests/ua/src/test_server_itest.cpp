// The tests' SIP server on a loaded machine: it relays the answer of a
// phone that takes its time, rather than answering 408 itself.
#include "kamailio.h"
#include "sipp.h"

#include <gtest/gtest.h>

namespace {

using ms = std::chrono::milliseconds;

/* bob's phone answers an OPTIONS from alice 12 s after it came through the
 * server: longer than the server used to wait for a first answer. */
TEST(TestServerIntegration, ARequestAnsweredLateIsRelayed)
{
	Kamailio server({{"alice", "secret"}, {"bob", "secret"}});
	ASSERT_EQ(0, server.start()) << server.log();
	const std::string at = "127.0.0.1:" + std::to_string(server.port());
	Sipp phone("options_answer_late.xml", free_udp_port(),
		   {"-key", "answer_ms", "12000"});
	Sipp reg("register_contact.xml", free_udp_port(), {
		"-key", "user", "bob", "-key", "contact_port",
		std::to_string(phone.port()), "-au", "bob", "-ap", "secret",
		"-m", "1"}, at);
	ASSERT_EQ(0, reg.wait(ms(60000))) << reg.output();

	Sipp alice("options_aor.xml", free_udp_port(), {
		"-key", "caller", "alice", "-s", "bob", "-au", "alice",
		"-ap", "secret", "-m", "1"}, at);
	EXPECT_EQ(0, alice.wait(ms(90000))) << alice.output() << server.log();
	EXPECT_TRUE(alice.wait_messages([](const SippMsg &m) {
		return m.received && m.is_response(408);
	}, 0, ms(0)).empty());
}

} // namespace
