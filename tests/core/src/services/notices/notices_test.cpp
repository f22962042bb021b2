// Service notices against the local service: the list announced by the
// configuration, new posts, hidden notices, read marks, answers and log
// replies, bad replies and forgetting.
#include "../data_fixture.h"

#include <filesystem>
#include <thread>

namespace {

// 63 characters is a length the client takes: this id goes through the whole list, while the bad
// lists below hold one of 64 that is refused as bad_notice.
const std::string long_id(63, 'n');

// Most tests start from fetched(), which leaves the list of seq 3 both at the service and in
// notices.json. A command's answer says only that it was taken; what came of it arrives later as
// an event, a log line or a request at the service. So the event count is read before the command
// and the wait starts there, or a quick event could be missed or an older one taken for it.
class Notices : public DataFixture {
protected:
	/* Enrolled with the configuration announcing seq 3 of the list. */
	void fetched()
	{
		// The time decides what is hidden: at 1000 the notice "old" (hide_at 500) is past its time
		// and "soon" (hide_at 2000) is not.
		clock.set_now(1000);
		// With read_seq 1, posts 2 and 3 come after the mark, but 2 is the user's own, so one post
		// is unread. "soon" has no posts and carries a member "other", to show that members the
		// client has no use for are kept.
		service.notices().set_list(
			"[{\"id\":\"" + long_id + "\",\"kind\":\"info\","
			"\"title\":{\"en\":\"Outage\"},\"logs\":\"please\","
			"\"read_seq\":1,\"posts\":["
			"{\"from\":\"sulvan\",\"seq\":1,\"text\":{\"en\":\"a\"}},"
			"{\"from\":\"me\",\"seq\":2},"
			"{\"from\":\"sulvan\",\"seq\":3,\"text\":{\"en\":\"c\"}}]},"
			"{\"id\":\"old\",\"hide_at\":500,\"posts\":"
			"[{\"from\":\"sulvan\",\"seq\":5}]},"
			"{\"id\":\"soon\",\"hide_at\":2000,\"other\":[1]}]", 3);
		// The same seq as the list's, as a string. It is set before the enrolment so that the
		// first configuration already announces the list; that is what makes the client fetch it.
		service.provisioning().set_member("notices_seq", "3");
		start_core();
		const size_t from = core.event_count();
		enrol_by_key();
		ASSERT_TRUE(wait("notices.changed", from).valid());
	}
	std::vector<std::string> visible_ids(const Json &list)
	{
		// The ids in the order of the list, which the tests compare as well. The array is walked
		// by its keys, "0", "1" and so on.
		std::vector<std::string> ids;
		const Json n = list.obj("notices");
		for (const std::string &k : n.keys())
			ids.push_back(n.obj(k.c_str()).str("id"));
		return ids;
	}
	Json cmd(const char *name, const std::string &args)
	{
		return core.command(name, args);
	}
	// A bare member without braces, since a command takes its arguments as the members of an
	// object; tests append more, as in n1 + ",\"seq\":3".
	const std::string n1 = "\"notice\":\"" + long_id + "\"";
};

TEST_F(Notices, AnnouncesNewServicePostsAndHidesExpiredNotices)
{
	fetched();
	const std::vector<Json> news = core.events_named("notice.new");
	// One event for four posts: seq 1 is read, seq 2 is the user's own and "old" is hidden, which
	// leaves seq 3.
	ASSERT_EQ(1u, news.size());
	EXPECT_EQ(long_id, news[0].str("id"));
	EXPECT_EQ(3, news[0].num("seq"));
	EXPECT_EQ("info", news[0].str("kind"));
	EXPECT_EQ("Outage", news[0].obj("title").str("en"));
	EXPECT_EQ("c", news[0].obj("text").str("en"));
	EXPECT_EQ("please", news[0].str("logs"));

	const Json list = core.command("notices.list").obj("data");
	EXPECT_EQ((std::vector<std::string>{long_id, "soon"}), visible_ids(list));
	EXPECT_EQ(1, list.num("unread"));
	// "soon" is third in the service's list but has index 1 here, because "old" is left out of the
	// answer.
	EXPECT_EQ(1u, list.obj("notices").obj("1").obj("other").count());
	// Hiding is done when the list is told, not when it is stored: the expired notice stays in the
	// file.
	EXPECT_NE(std::string::npos, file_text("notices.json").find("\"old\""));

	/* The same list again announces nothing. */
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("notices.sync").boolean("ok"));
	// The change is told even for an equal list, so it marks the end of the fetch; counting before
	// it would prove nothing.
	ASSERT_TRUE(wait("notices.changed", from).valid());
	EXPECT_EQ(0u, count_since("notice.new", from));
}

TEST_F(Notices, ReadMarksAreLocalFirstAndAlwaysSent)
{
	fetched();
	size_t from = core.event_count();
	ASSERT_TRUE(cmd("notice.read", n1 + ",\"seq\":3").boolean("ok"));
	EXPECT_EQ(0, wait("notices.changed", from).num("unread"));
	ASSERT_TRUE(service.routes().wait("POST", "/v1/notices/*/read", 1,
					  ms(15000)));
	const auto sent = service.routes().requests("POST", "/v1/notices/*/read");
	EXPECT_EQ("/v1/notices/" + long_id + "/read", sent.at(0).path);
	EXPECT_EQ("{\"seq\":3}", sent.at(0).body);

	// A mark below the stored one (2 after 3) still goes to the service, but the local mark does
	// not move back: no change is told and the file keeps read_seq 3.
	from = core.event_count();
	ASSERT_TRUE(cmd("notice.read", n1 + ",\"seq\":2").boolean("ok"));
	ASSERT_TRUE(service.routes().wait("POST", "/v1/notices/*/read", 2,
					  ms(15000)));
	EXPECT_EQ(0u, count_since("notices.changed", from));
	EXPECT_NE(std::string::npos, file_text("notices.json").find("\"read_seq\":3"));

	EXPECT_EQ("not_found", cmd("notice.read", "\"notice\":\"x\",\"seq\":1")
				       .str("error"));
	// A seq given as a string is refused as invalid, though the notice exists.
	EXPECT_EQ("invalid", cmd("notice.read", n1 + ",\"seq\":\"3\"")
				     .str("error"));
}

TEST_F(Notices, AnswersAndLogRepliesRoundTripTheirNotice)
{
	fetched();
	EXPECT_EQ("invalid", cmd("notice.answer", n1 + ",\"text\":\"\"")
				     .str("error"));
	EXPECT_EQ("not_found", cmd("notice.answer",
				   "\"notice\":\"nope\",\"text\":\"x\"")
				       .str("error"));
	size_t from = core.event_count();
	ASSERT_TRUE(cmd("notice.answer", n1 + ",\"text\":\"thanks\"")
			    .boolean("ok"));
	Json ev = wait("notice.answered", from);
	EXPECT_TRUE(ev.boolean("ok")) << ev.text();
	EXPECT_EQ(long_id, ev.str("id"));

	// Closed at the service only. The client does not know, so the command is still taken and the
	// refusal comes with the event.
	service.notices().close(long_id);
	from = core.event_count();
	ASSERT_TRUE(cmd("notice.answer", n1 + ",\"text\":\"more\"")
			    .boolean("ok"));
	ev = wait("notice.answered", from);
	EXPECT_FALSE(ev.boolean("ok"));
	EXPECT_EQ("notice_closed", ev.str("error"));

	from = core.event_count();
	// Without a ref the request for logs is declined: the service is sent a null ref and the event
	// says "declined".
	ASSERT_TRUE(cmd("notice.logs", n1).boolean("ok"));
	ev = wait("notice.logs", from);
	EXPECT_TRUE(ev.boolean("ok"));
	EXPECT_EQ("declined", ev.str("logs"));
	EXPECT_EQ(long_id, ev.str("id"));
	ASSERT_TRUE(cmd("notice.logs", n1 + ",\"ref\":\"r1\"").boolean("ok"));
	// Two counts the declined reply above as well, so both bodies can be compared in order.
	ASSERT_TRUE(service.routes().wait("POST", "/v1/notices/*/logs", 2,
					  ms(15000)));
	const auto sent = service.routes().requests("POST", "/v1/notices/*/logs");
	EXPECT_EQ("{\"ref\":null}", sent.at(0).body);
	EXPECT_EQ("{\"ref\":\"r1\"}", sent.at(1).body);
}

TEST_F(Notices, ABadListLeavesTheStateFileUntouched)
{
	fetched();
	// The whole text is compared, so even a partly taken list or a moved seq would show.
	const std::string before = file_text("notices.json");
	const struct {
		svc::Scripted reply;
		const char *log;
	} cases[] = {
		{{200, "[]"}, "notices: list not taken: not_json"},
		{{200, "{\"seq\":4}"}, "notices: list not taken: no_notices"},
		{{200, "{\"seq\":\"4\",\"notices\":[]}"},
		 "notices: list not taken: bad_seq"},
		{{200, "{\"seq\":4,\"notices\":[{\"id\":7}]}"},
		 "notices: list not taken: bad_notice"},
		{{200, "{\"seq\":4,\"notices\":[{\"id\":\"a/b\"}]}"},
		 "notices: list not taken: bad_notice"},
		{{200, "{\"seq\":4,\"notices\":[{\"id\":\"" +
		  std::string(64, 'i') + "\"}]}"},
		 "notices: list not taken: bad_notice"},
		{{200, "{\"seq\":4,\"notices\":[{\"id\":\"a\",\"posts\":"
		  "[{\"seq\":\"1\"}]}]}"}, "notices: list not taken: bad_notice"},
		{{200, "{\"seq\":4,\"notices\":[{\"id\":\"a\",\"read_seq\":true}]}"},
		 "notices: list not taken: bad_notice"},
		{{200, "{\"seq\":4,\"notices\":[],\"x\":\"" +
		  std::string(10 << 20, 'x') + "\"}"}, "notices: fetch failed"},
		{{500, "{}"}, "notices: fetch failed (refused, 500)"},
	};
	// Besides wrong types, two limits are tried on ids: "a/b" is refused, as an id becomes part of
	// a request path (/v1/notices/<id>/read), and so is one of 64 characters. The body of over 10
	// MiB ends as a failed fetch, before its content is judged.
	for (const auto &c : cases) {
		// A reply left over from the round before would otherwise answer this one.
		service.routes().clear_scripts();
		service.routes().script("GET", "/v1/notices", c.reply, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("notices.sync").boolean("ok"));
		// The log line comes first because it tells that the reply was handled; only then do an
		// equal file and no event mean anything.
		EXPECT_TRUE(logged(c.log, from).valid()) << c.log;
		EXPECT_EQ(before, file_text("notices.json")) << c.log;
		EXPECT_EQ(0u, count_since("notices.changed", from)) << c.log;
	}
}

TEST_F(Notices, ConfigurationStopAndRevocationDropTheList)
{
	fetched();
	// An empty seq in the configuration means no list is announced. The client then empties its
	// own and writes seq 0, but keeps the file.
	service.provisioning().set_member("notices_seq", "");
	size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	EXPECT_EQ(0u, wait("notices.changed", from).obj("notices").count());
	EXPECT_EQ("{\"seq\":0}", file_text("notices.json"));

	// The seq is 3 as before. It is fetched again because the stored seq went back to 0 with the
	// list.
	service.provisioning().set_member("notices_seq", "3");
	from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(wait("notices.changed", from).valid());
	EXPECT_EQ(2u, core.command("notices.list").obj("data").obj("notices")
			      .count());
	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	EXPECT_EQ(0u, core.command("notices.list").obj("data").obj("notices")
			      .count());
	EXPECT_EQ("{\"seq\":0}", file_text("notices.json"));

	from = core.event_count();
	ASSERT_TRUE(prov_start().boolean("ok"));
	ASSERT_TRUE(wait("notices.changed", from).valid());
	service.provisioning().revoke(service.provisioning().devices().back(),
				      "device_revoked");
	// Just an answer is asked for, not a good one, as the device is already revoked; the event
	// tells the outcome.
	ASSERT_TRUE(core.command("prov.sync").valid());
	ASSERT_TRUE(wait("prov.revoked", from).valid());
	EXPECT_EQ(0u, core.command("notices.list").obj("data").obj("notices")
			      .count());
	// Revocation removes the file, where a stop leaves one with seq 0.
	EXPECT_FALSE(std::filesystem::exists(data_file("notices.json")));
}

} // namespace

namespace {

/* A service that is busy says how long to leave it alone: the next fetch
 * waits that long (an hour at most), never less than the usual minute. */
TEST_F(Notices, AFailedFetchWaitsAsLongAsTheServiceAsks)
{
	service.provisioning().set_member("notices_seq", "1");
	start_core();
	enrol_by_key();
	// The header is in seconds, the timer in milliseconds: 600 gives 600000, 86400 is cut to the
	// hour (3600000), and 5 is raised to the minute (60000), which also holds without a header.
	struct Case {
		const char *retry_after;
		uint64_t wait_ms;
	} cases[] = {{"600", 600000}, {"86400", 3600000}, {"5", 60000},
		     {nullptr, 60000}};
	// Starts above the 1 of the first configuration and grows, so that each round announces a seq
	// not seen before.
	int seq = 2;
	for (const Case &c : cases) {
		svc::Scripted busy{503, ""};
		if (c.retry_after)
			busy.headers.push_back({"Retry-After", c.retry_after});
		service.routes().script("GET", "/v1/notices", busy, 1);
		// Delays up to here belong to earlier rounds. The last two cases both expect 60000, so
		// without this mark the last would pass on the delay of the one before.
		const size_t before = clock.delays("notices.fetch").size();
		/* A new seq in the configuration asks for the list. */
		service.provisioning().set_member("notices_seq",
						  std::to_string(seq++));
		ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
		bool seen = false;
		// The timer is set some time after the command's answer, so the delays are read anew every
		// 5 ms, for about 15 s at most. The test looks at the delay asked for and does not wait it
		// out.
		for (int i = 0; i < 3000 && !seen; i++) {
			const auto d = clock.delays("notices.fetch");
			for (size_t k = before; k < d.size() && !seen; k++)
				seen = d[k] == c.wait_ms;
			if (!seen)
				std::this_thread::sleep_for(ms(5));
		}
		EXPECT_TRUE(seen) << (c.retry_after ? c.retry_after : "none");
	}
}

} // namespace
