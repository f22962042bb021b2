// A line and its peers beyond registration (sipp on 127.0.0.1): the
// message-waiting subscription, requests outside a dialog, and the
// core's stop when the registrar no longer answers.
#include "line_fixture.h"
#include "sipp.h"
#include "svilo.h"

#include <thread>

namespace {

using ms = std::chrono::milliseconds;

class LineIntegration : public LineFixture {};

bool got_notify_ok(const SippMsg &m)
{
	return m.received && m.is_response(200) &&
	       m.header("CSeq").find("NOTIFY") != std::string::npos;
}

/* A document, the same again (no event), then a changed one: exactly
 * two "voicemail.state" events, the first with the counts of the first
 * document. */
TEST_F(LineIntegration, MessageWaitingCountsReachTheInterfaceOnce)
{
	start_core();
	Sipp server("registrar_mwi.xml", free_udp_port());
	ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"" + uri(server.port()) +
			"\"}").boolean("ok"));

	ASSERT_EQ(3u, server.wait_messages(got_notify_ok, 3, ms(15000)).size())
		<< server.output();
	Json second = core.wait_for([](const Json &ev) {
		return ev.str("ev") == "voicemail.state" &&
		       !ev.boolean("waiting");
	}, ms(5000));
	ASSERT_TRUE(second.valid());

	const auto states = core.events_named("voicemail.state");
	ASSERT_EQ(2u, states.size());
	const Json &first = states[0];
	EXPECT_EQ("l1", first.str("account"));
	EXPECT_TRUE(first.boolean("waiting"));
	EXPECT_EQ(2, first.num("new"));
	EXPECT_EQ(8, first.num("old"));
	EXPECT_EQ(1, first.num("urgent_new"));
	EXPECT_EQ(0, first.num("urgent_old"));
	EXPECT_EQ("sip:*97@svilo.test", first.str("message_account"));
	EXPECT_EQ(0, second.num("new"));
	EXPECT_EQ(10, second.num("old"));

	/* The SUBSCRIBE went out after the registration, from the line. */
	for (const SippMsg &m : server.messages()) {
		if (!m.received || !m.is_request("SUBSCRIBE"))
			continue;
		EXPECT_EQ("message-summary", m.header("Event"));
		EXPECT_EQ("application/simple-message-summary",
			  m.header("Accept"));
		EXPECT_EQ("600", m.header("Expires"));
		EXPECT_EQ("<" + uri(server.port()) + ">", m.header("To"));
		break;
	}

	Json list = core.command("voicemail.get");
	EXPECT_EQ(10, list.obj("data").obj("accounts").obj("0").num("old"))
		<< list.text();
}

/* The message-waiting SUBSCRIBEs (a line also subscribes to other
 * packages). */
bool got_subscribe(const SippMsg &m)
{
	return m.received && m.is_request("SUBSCRIBE") &&
	       m.header("Event") == "message-summary";
}

/* However the proxy is written, REGISTER and SUBSCRIBE carry one Route
 * to it with one ";lr". */
TEST_F(LineIntegration, RouteToTheProxyHasOneLooseRoutingMark)
{
	for (const char *params : {";lr", "", ";transport=udp;lr"}) {
		SCOPED_TRACE(params);
		start_core();
		Sipp server("registrar_mwi.xml", free_udp_port());
		const std::string proxy = "sip:127.0.0.1:" +
					  std::to_string(server.port());
		ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"" +
				uri(server.port()) + "\",\"proxy\":\"" + proxy +
				params + "\"}").boolean("ok"));
		ASSERT_TRUE(wait_state("registered").valid())
			<< server.output();
		const auto subs = server.wait_messages(got_subscribe, 1,
						       ms(10000));
		ASSERT_EQ(1u, subs.size()) << server.output();
		const std::string expected = "<" + proxy +
			(std::string(params).find("transport") !=
			 std::string::npos ? ";transport=udp" : "") + ";lr>";
		EXPECT_EQ(expected, subs[0].header("Route"));
		for (const SippMsg &m : server.messages()) {
			if (sipp_got_register(m)) {
				EXPECT_EQ(expected, m.header("Route"));
			}
		}
		core.stop();
	}
}

/* A core whose line holds a message-waiting subscription stops as soon
 * as the un-SUBSCRIBE is answered, without the guard, and lets go of
 * its port: the next start in this process listens on it again. */
TEST_F(LineIntegration, StopWithASubscriptionReleasesThePort)
{
	const int port = free_udp_port();
	/* The server may or may not send a last NOTIFY after its answer. */
	for (const char *scenario : {"registrar_mwi.xml",
				     "registrar_mwi_unsub.xml",
				     "registrar_mwi.xml"}) {
		SCOPED_TRACE(scenario);
		start_core(port);
		ASSERT_TRUE(core.command("sip.trace").boolean("ok"));
		Sipp server(scenario, free_udp_port());
		ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"" +
				uri(server.port()) + "\"}").boolean("ok"));
		ASSERT_EQ(3u, server.wait_messages(got_notify_ok, 3, ms(15000))
				      .size()) << server.output();
		core.stop();
		EXPECT_FALSE(logged("svilo: user agents did not stop in time"));
		/* The stop waited for the answer to the un-SUBSCRIBE. */
		bool answered = false;
		for (const Json &ev : core.events_named("sip.trace")) {
			const std::string msg = ev.str("msg");
			answered |= ev.str("dir") == "rx" &&
				    msg.rfind("SIP/2.0 200", 0) == 0 &&
				    msg.find("SUBSCRIBE") != std::string::npos &&
				    msg.find("Expires: 0") != std::string::npos;
		}
		EXPECT_TRUE(answered);
		const auto subs = server.wait_messages(got_subscribe, 2,
						       ms(5000));
		ASSERT_EQ(2u, subs.size());
		EXPECT_EQ("0", subs[1].header("Expires"));
	}
}

/* OPTIONS, SUBSCRIBE, REFER and NOTIFY outside a dialog, sent to a line
 * that does not register. */
TEST_F(LineIntegration, RequestsOutsideADialog)
{
	const int core_port = free_udp_port();
	start_core(core_port);
	ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1\","
			"\"register\":false}").boolean("ok"));

	Sipp peer("options.xml", free_udp_port(), {"-s", "alice", "-m", "1"},
		  "127.0.0.1:" + std::to_string(core_port));
	EXPECT_EQ(0, peer.wait(ms(30000))) << peer.output();

	/* The NOTIFY outside a subscription reached the voicemail
	 * indicator, whose listener comes before all others. */
	Json vm = core.wait_event("voicemail.state", ms(5000));
	ASSERT_TRUE(vm.valid());
	EXPECT_EQ("l1", vm.str("account"));
	EXPECT_EQ(3, vm.num("new"));
	EXPECT_EQ(1, vm.num("old"));
	EXPECT_EQ(0, vm.num("urgent_new"));
}

/* The registrar answers nothing after the first REGISTER: the stop
 * does not wait for the un-REGISTER's own time-out (32 s) but ends when
 * the 3 s guard stops the user agents; commands queued meanwhile get no
 * reply. */
TEST_F(LineIntegration, StopEndsAtTheGuardWhenTheRegistrarIsSilent)
{
	start_core();
	Sipp registrar("registrar_silent.xml", free_udp_port());
	ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"" + uri(registrar.port()) +
			"\"}").boolean("ok"));
	ASSERT_TRUE(wait_state("registered").valid()) << registrar.output();

	const uint64_t late_id = core.next_id() + 100;
	const auto t0 = std::chrono::steady_clock::now();
	std::thread late([late_id] {
		std::this_thread::sleep_for(ms(500));
		(void)svilo_command(("{\"id\":" + std::to_string(late_id) +
				     ",\"cmd\":\"account.list\"}").c_str());
	});
	core.stop();
	const auto took = std::chrono::steady_clock::now() - t0;
	late.join();

	EXPECT_LT(took, ms(10000));
	EXPECT_TRUE(logged("svilo: user agents did not stop in time"));
	for (const Json &ev : core.events_named("result"))
		EXPECT_NE((int64_t)late_id, ev.num("id"));
	/* The un-REGISTER went out (and was sent again) before the guard
	 * gave up. */
	const auto regs = registrar.wait_messages(sipp_got_register, 2,
						  ms(1000));
	ASSERT_LE(2u, regs.size());
	EXPECT_NE(std::string::npos,
		  regs[1].header("Contact").find(";expires=0"));
}

} // namespace
