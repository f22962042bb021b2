// The chat client against the local service: the configuration that
// switches it on, the pull and its back-off and poll, new messages, the
// history of "chat.messages", the merge of a local conversation, and the
// state file across a restart.
#include "chat_state_file.h"
#include "service_fixture.h"

#include <thread>

namespace {

/* A message object of the service. */
std::string msg(const std::string &id, unsigned seq, const std::string &from,
		const std::string &extra = "")
{
	// The extra text goes in raw before the closing brace, so it has to bring its own leading
	// comma, as ",\"deleted\":true" does.
	return "{\"id\":\"" + id + "\",\"seq\":" + std::to_string(seq) +
	       ",\"from\":\"" + from + "\",\"text\":\"hi\"" + extra + "}";
}

/* A pull document: conversation c1 with ext:200/acme and messages. */
std::string doc(const std::string &messages, unsigned cursor = 5)
{
	// The cursor is what the next pull sends back: after a document with the default 5, the core
	// asks "since=5". No read position is given for the conversation.
	return "{\"me\":\"ext:100/acme\",\"cursor\":" + std::to_string(cursor) +
	       ",\"conversations\":[{\"id\":\"c1\",\"kind\":\"direct\","
	       "\"members\":[{\"address\":\"ext:100/acme\"},{\"address\":"
	       "\"ext:200/acme\"}],\"messages\":[" + messages + "]}]}";
}

class Chat : public ServiceFixture {
protected:
	void enable(const std::string &extra_options = "")
	{
		// Set before the enrolment, so that the first configuration the core gets already has chat
		// on; a test's scripts and documents must be in place before this call too, as the first
		// pull follows it.
		service.provisioning().set_member("chat_seq", "1");
		start_core(extra_options);
		enrol_by_key();
	}
	bool pulls(size_t n)
	{
		// n counts the pulls since the service started, not since the last call, so a second pull
		// is waited for with pulls(2).
		return service.routes().wait("GET", "/v1/chat", n, ms(15000));
	}
	/* Waits until the clock has seen n "chat" timers. */
	std::vector<uint64_t> chat_delays(size_t n)
	{
		// Gives up after 1500 turns of 10 ms, about 15 s, and then returns the shorter list, so
		// the caller has to check its size.
		for (int i = 0; i < 1500 && clock.delays("chat").size() < n; i++)
			std::this_thread::sleep_for(ms(10));
		return clock.delays("chat");
	}
};

TEST_F(Chat, FailedCyclesBackOffThenPollsAtMostHourly)
{
	// The back-off waits add up to 615 s, far beyond the 15 s of chat_delays(), so they have to
	// run shortened; the clock still records the lengths asked for.
	clock.shorten("chat", 300000);
	// Seven failures use up every step from 5000 to 300000; the eighth pull is answered normally.
	service.routes().script("GET", "/v1/chat", {500, ""}, 7);
	enable("\"chat_poll_s\":7200");
	// The first pull is asked for at once (0). Each failure then doubles the wait from 5000, and
	// the seventh, which would be 320000, is held at 300000. After the good pull the poll of 7200
	// s, 7200000 ms, is held at 3600000.
	const std::vector<uint64_t> want = {0, 5000, 10000, 20000, 40000,
					    80000, 160000, 300000, 3600000};
	const auto got = chat_delays(want.size());
	// An assertion that ends the test, since the range built below would run past the end of a
	// shorter list.
	ASSERT_GE(got.size(), want.size());
	EXPECT_EQ(want, std::vector<uint64_t>(got.begin(),
					      got.begin() + (long)want.size()));
	EXPECT_TRUE(core.command("chat.list").obj("data").boolean("synced"));
}

TEST_F(Chat, NoPollWithoutThePollOption)
{
	enable();
	ASSERT_TRUE(pulls(1));
	ASSERT_TRUE(wait("chat.changed").valid());
	// That no timer is set can only be seen by leaving the core some time to set one.
	std::this_thread::sleep_for(ms(300));
	EXPECT_EQ(std::vector<uint64_t>{0}, clock.delays("chat"));
}

TEST_F(Chat, OnlyLaterPullsTellNewMessagesFromOthers)
{
	service.chat().set_document(doc(msg("m1", 1, "ext:200/acme")));
	enable();
	ASSERT_TRUE(pulls(1));
	ASSERT_TRUE(wait("chat.changed").valid());
	Json list = core.command("chat.list").obj("data");
	EXPECT_EQ(1, list.num("unread"));
	EXPECT_EQ("ext:100/acme", list.str("me"));

	// Only m4 is to be told: m1 is known from the first pull, m2 is the user's own and m3 is
	// deleted. The unread count is then 2, m1 and m4.
	service.chat().set_document(doc(
		msg("m1", 1, "ext:200/acme") + "," +
		msg("m2", 2, "ext:100/acme") + "," +
		msg("m3", 3, "ext:200/acme", ",\"deleted\":true") + "," +
		msg("m4", 4, "ext:200/acme"), 9));
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("chat.sync").boolean("ok"));
	ASSERT_TRUE(pulls(2));
	const Json changed = wait("chat.changed", from);
	EXPECT_EQ(2, changed.num("unread"));
	// Looks at the events of the whole run, so the single hit also proves that the first pull told
	// nothing about m1.
	const auto told = core.events_named("chat.message");
	ASSERT_EQ(1u, told.size());
	EXPECT_EQ("m4", told[0].obj("message").str("id"));
	EXPECT_EQ("c1", told[0].str("conversation"));
	EXPECT_FALSE(told[0].obj("message").boolean("mine"));
	EXPECT_EQ("since=5", service.routes().requests("GET", "/v1/chat")
				     .at(1).query);
}

TEST_F(Chat, OlderHistoryIsAskedForWhatIsMissing)
{
	std::string msgs;
	for (unsigned s = 41; s <= 70; s++)
		msgs += (s > 41 ? "," : "") + msg("m" + std::to_string(s), s,
						   "ext:200/acme");
	service.chat().set_document(doc(msgs));
	enable();
	ASSERT_TRUE(wait("chat.changed").valid());
	EXPECT_EQ("not_found", core.command("chat.messages",
		  "\"conversation\":\"c9\"").str("error"));
	// Of the 50 asked for, only the 30 with seq 41 to 70 are held. They are answered at once with
	// "more" set, and the missing 20 are requested from before the oldest held, 41.
	const Json r = core.command("chat.messages",
				    "\"conversation\":\"c1\",\"limit\":50");
	EXPECT_EQ(30u, r.obj("data").obj("messages").count());
	EXPECT_TRUE(r.obj("data").boolean("more"));
	ASSERT_TRUE(service.routes().wait("GET", "/v1/chat/*/messages", 1,
					  ms(15000)));
	const auto req = service.routes().requests("GET", "/v1/chat/*/messages");
	EXPECT_EQ("/v1/chat/c1/messages", req.at(0).path);
	EXPECT_EQ("before=41&limit=20", req.at(0).query);

	/* A limit out of range is 50; "before" keeps the older ones. */
	const Json some = core.command("chat.messages",
		"\"conversation\":\"c1\",\"limit\":500,\"before\":45");
	EXPECT_EQ(4u, some.obj("data").obj("messages").count());
}

TEST_F(Chat, APulledConversationTakesOverTheLocalOne)
{
	/* A conversation started offline, kept in the state file. */
	write_chat_state(data_file("chat.json"),
		"[{\"id\":\"new:ext:200/acme\",\"kind\":\"direct\",\"members\":[{\"address\":"
		"\"ext:200/acme\"}],\"messages\":[{\"id\":\"local-1\",\"from\":"
		"\"ext:100/acme\",\"text\":\"sent offline\",\"created_at\":5}]}]");
	// The pulled c1 has ext:200/acme as its other member, the same peer as the local conversation,
	// and that is what joins the two.
	service.chat().set_document(doc(msg("m1", 1, "ext:200/acme")));
	enable();
	ASSERT_TRUE(wait("chat.changed").valid());
	const Json list = core.command("chat.list").obj("data");
	const Json convs = list.obj("conversations");
	ASSERT_EQ(1u, convs.count());
	const Json r = core.command("chat.messages", "\"conversation\":\"c1\"");
	const std::string text = r.text();
	// The local message has no seq, and it comes after the one the service numbered. It stays
	// pending, as the state file holds no operation that would send it.
	EXPECT_LT(text.find("\"m1\""), text.find("\"local-1\""));
	EXPECT_NE(std::string::npos, text.find("\"pending\":true"));
	EXPECT_EQ("not_found", core.command("chat.messages",
		  "\"conversation\":\"new:ext:200/acme\"").str("error"));
}

TEST_F(Chat, WithoutChatInTheConfigurationNothingIsAsked)
{
	start_core();
	enrol_by_key();
	EXPECT_EQ("not_active", core.command("chat.sync").str("error"));
	EXPECT_FALSE(core.command("chat.list").obj("data").boolean("enabled"));
	EXPECT_EQ(0u, service.routes().count("GET", "/v1/chat"));
}

TEST_F(Chat, AForbiddenPullSwitchesChatOff)
{
	service.routes().script("GET", "/v1/chat", {403, ""});
	enable();
	ASSERT_TRUE(pulls(1));
	// The service sees the request before the core has handled the 403, so "chat.sync" may still
	// be accepted for a moment; this allows about 5 s.
	for (int i = 0; i < 500 && core.command("chat.sync").boolean("ok"); i++)
		std::this_thread::sleep_for(ms(10));
	EXPECT_EQ("not_active", core.command("chat.sync").str("error"));
}

/* A conversation read here stays read when the service's document gives
 * an older read position (or none), after a restart too. */
TEST_F(Chat, AReadConversationStaysReadAfterLaterPulls)
{
	service.chat().set_document(doc(msg("m1", 1, "ext:200/acme")));
	enable();
	ASSERT_TRUE(pulls(1));
	ASSERT_TRUE(wait("chat.changed").valid());
	ASSERT_TRUE(core.command("chat.read", "\"conversation\":\"c1\"").boolean("ok"));
	ASSERT_TRUE(service.routes().wait("POST", "/v1/chat/c1/read", 1, ms(15000)));
	// The pull after the read mark brings the same document, still without a read position, which
	// must not make m1 unread again.
	ASSERT_TRUE(pulls(2));
	core.stop();
	// Counted once the core has stopped, so that one pull more can only come from the restarted
	// core.
	const size_t pulled = service.routes().count("GET", "/v1/chat");
	const size_t from = core.event_count();
	start_core();
	ASSERT_TRUE(prov_start().boolean("ok"));
	ASSERT_TRUE(wait_with("prov.state", "state", "active", from).valid());
	ASSERT_TRUE(pulls(pulled + 1));
	EXPECT_EQ(0, core.command("chat.list").obj("data").num("unread"));
}

TEST_F(Chat, TheStateSurvivesARestart)
{
	service.chat().set_document(doc(msg("m1", 1, "ext:200/acme")));
	enable();
	ASSERT_TRUE(wait("chat.changed").valid());
	core.stop();
	start_core();
	// Provisioning is not started again here, so the list comes from the state file.
	const Json list = core.command("chat.list").obj("data");
	EXPECT_TRUE(list.boolean("synced"));
	EXPECT_EQ(1u, list.obj("conversations").count());
	EXPECT_EQ(1, list.num("unread"));
	EXPECT_EQ("ext:200/acme", list.obj("conversations").obj("0").str("peer"));
}

} // namespace
