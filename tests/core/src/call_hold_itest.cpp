// Hold and resume against a sipp callee: the offers that go out, one call
// having the focus among two, and changes that wait for a re-INVITE in
// progress.
#include "call_fixture.h"

#include <thread>

namespace {

using ms = std::chrono::milliseconds;

class CallHoldIntegration : public CallFixture {
protected:
	/* The audio direction of every INVITE of one call that the callee
	 * received, in order; retransmissions once. */
	static std::vector<std::string> offers(const Sipp &p,
					       const std::string &callid)
	{
		std::vector<std::string> out;
		std::string last_cseq;
		for (const SippMsg &m : received(p, "INVITE")) {
			if (m.header("Call-ID") != callid ||
			    m.header("CSeq") == last_cseq)
				continue;
			last_cseq = m.header("CSeq");
			std::string dir = "?";
			for (const char *d : {"sendrecv", "sendonly", "recvonly",
					      "inactive"})
				if (m.text.find(std::string("a=") + d) !=
				    std::string::npos)
					dir = d;
			out.push_back(dir);
		}
		return out;
	}

	/* Waits until the callee got n INVITEs of the call. */
	static std::vector<std::string> wait_offers(const Sipp &p,
						    const std::string &callid,
						    size_t n)
	{
		const auto deadline = std::chrono::steady_clock::now() +
				      ms(10000);
		auto got = offers(p, callid);
		while (got.size() < n &&
		       std::chrono::steady_clock::now() < deadline) {
			std::this_thread::sleep_for(ms(20));
			got = offers(p, callid);
		}
		return got;
	}

	bool on_hold(const std::string &id)
	{
		return call_info(id).boolean("on_hold");
	}
};

TEST_F(CallHoldIntegration, HoldSendsSendonlyAndResumeSendrecv)
{
	start_core();
	add_line();
	auto bob = callee();
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	ASSERT_TRUE(command("call.hold", id).boolean("ok"));
	EXPECT_EQ((std::vector<std::string>{"sendrecv", "sendonly"}),
		  wait_offers(*bob, id, 2));
	EXPECT_TRUE(on_hold(id));
	/* Holding again sends nothing. */
	ASSERT_TRUE(command("call.hold", id, "\"hold\":true").boolean("ok"));

	ASSERT_TRUE(command("call.hold", id, "\"hold\":false").boolean("ok"));
	EXPECT_EQ((std::vector<std::string>{"sendrecv", "sendonly",
					    "sendrecv"}),
		  wait_offers(*bob, id, 3));
	EXPECT_FALSE(on_hold(id));
	std::this_thread::sleep_for(ms(300));
	EXPECT_EQ(3u, offers(*bob, id).size());
}

/* A second call holds the first; resuming the first holds the second. */
TEST_F(CallHoldIntegration, OneCallHasTheFocus)
{
	start_core();
	add_line();
	auto bob = callee();
	const std::string a = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(a, "established").valid()) << bob->output();

	const std::string b = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(b, "established").valid()) << bob->output();
	EXPECT_EQ((std::vector<std::string>{"sendrecv", "sendonly"}),
		  wait_offers(*bob, a, 2));
	EXPECT_TRUE(on_hold(a));
	EXPECT_FALSE(on_hold(b));

	ASSERT_TRUE(command("call.hold", a, "\"hold\":false").boolean("ok"));
	EXPECT_EQ((std::vector<std::string>{"sendrecv", "sendonly",
					    "sendrecv"}),
		  wait_offers(*bob, a, 3));
	EXPECT_EQ((std::vector<std::string>{"sendrecv", "sendonly"}),
		  wait_offers(*bob, b, 2));
	EXPECT_FALSE(on_hold(a));
	EXPECT_TRUE(on_hold(b));

	/* "call.list" walks the calls newest first. */
	Json calls = core.command("call.list").obj("data").obj("calls");
	ASSERT_EQ(2u, calls.count());
	EXPECT_EQ(b, calls.obj("0").str("call"));
	EXPECT_EQ(a, calls.obj("1").str("call"));
}

/* While a hold waits for the callee's answer, a resume, a hold and a
 * resume come: only the last goes out once the session allows it. */
TEST_F(CallHoldIntegration, ChangesWaitingForAReInviteCollapse)
{
	start_core();
	add_line();
	auto bob = callee("call_uas.xml", 0, 1500);
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	ASSERT_TRUE(command("call.hold", id).boolean("ok"));
	ASSERT_EQ(2u, wait_offers(*bob, id, 2).size());
	for (const char *hold : {"false", "true", "false"})
		ASSERT_TRUE(command("call.hold", id,
				    std::string("\"hold\":") + hold)
			    .boolean("ok"));
	/* Nothing more while the hold is unanswered. */
	EXPECT_EQ(2u, offers(*bob, id).size());

	EXPECT_EQ((std::vector<std::string>{"sendrecv", "sendonly",
					    "sendrecv"}),
		  wait_offers(*bob, id, 3));
	std::this_thread::sleep_for(ms(2000));
	EXPECT_EQ(3u, offers(*bob, id).size());
	EXPECT_FALSE(on_hold(id));
}

} // namespace
