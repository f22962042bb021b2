// A call that a proxy forks to two phones of one user, both answering at
// once: the proxy passes both 200s on. The caller keeps the first dialog
// and acknowledges the second 200, then ends that dialog with a BYE
// (RFC 3261 13.2.2.4), so that the second phone does not stay in a call
// that nobody hears until its own time-out.
#include "../../core/src/call_fixture.h"
#include "kamailio.h"

namespace {

using ms = std::chrono::milliseconds;

class ForkedAnswerIntegration : public CallFixture {};

TEST_F(ForkedAnswerIntegration, TheSecondAnswerIsAcknowledgedAndEnded)
{
	Kamailio server({{"alice", "secret"}, {"bob", "secret"}});
	ASSERT_EQ(0, server.start()) << server.log();

	/* bob's two phones, registered at the server. The proxy's CANCEL
	 * to the phone that answered second crosses that phone's ACK: the
	 * one that comes while sipp sends is left to its retransmission. */
	Sipp *phones[2];
	for (Sipp *&p : phones) {
		peers.push_back(std::make_unique<Sipp>("call_uas_fork.xml",
			free_udp_port(), std::vector<std::string>{
				"-mp", std::to_string(free_udp_port()),
				"-m", "1", "-default_behaviors",
				"all,-abortunexp"}));
		p = peers.back().get();
		Sipp reg("register_contact.xml", free_udp_port(),
			 {"-key", "user", "bob", "-key", "contact_port",
			  std::to_string(p->port()), "-au", "bob", "-ap",
			  "secret", "-m", "1"},
			 "127.0.0.1:" + std::to_string(server.port()));
		ASSERT_EQ(0, reg.wait(ms(10000))) << reg.output();
	}

	start_core();
	add_line(",\"proxy\":\"" + server.proxy() +
		 "\",\"auth_user\":\"alice\",\"password\":\"secret\"");
	const std::string id = dial("sip:bob@127.0.0.1");
	ASSERT_TRUE(wait_state(id, "established").valid()) << server.log();

	/* Both phones get their ACK; one of them, and only one, a BYE. */
	for (Sipp *p : phones)
		EXPECT_EQ(1u, p->wait_messages(got_ack, 1, ms(10000)).size())
			<< p->output();
	const auto byes = [&](const Sipp *p) {
		return received(*p, "BYE").size();
	};
	ASSERT_TRUE(eventually([&] {
		return byes(phones[0]) + byes(phones[1]) > 0;
	}));
	ASSERT_EQ(1u, byes(phones[0]) + byes(phones[1]));
	const Sipp *ended = byes(phones[0]) ? phones[0] : phones[1];
	const Sipp *kept = ended == phones[0] ? phones[1] : phones[0];
	EXPECT_TRUE(logged("call: a second answer to the INVITE"));

	/* The call goes on with the other phone, which the hang-up ends. */
	EXPECT_EQ("established", call_info(id).str("state"));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_EQ(1u, kept->wait_messages(got_bye, 1, ms(10000)).size());
	EXPECT_EQ(1u, byes(ended));
	for (Sipp *p : phones)
		EXPECT_EQ(0, p->wait(ms(10000))) << p->output();
}

} // namespace
