// Call history against the local service: outcomes of calls that ended
// here, the merged list and its limits, the queue of operations with its
// retries, bad replies and forgetting.
#include "../data_fixture.h"
#include "sipp.h"

#include "services/calllog/calllog_int.h"

#include <filesystem>
#include <thread>

namespace {

TEST(CalllogOutcome, FollowsTheCallsEnd)
{
	// An established call is "answered" and one taken elsewhere is "elsewhere", both with code 0.
	// An unanswered incoming call is "missed". For outgoing calls the code decides: 486 and 600
	// are busy, while 487, 408 and no code at all (0) are "no_answer"; 503 stands for the
	// remaining failures.
	const struct {
		bool established, outgoing, elsewhere;
		int64_t code;
		const char *word;
	} cases[] = {
		{true, true, false, 0, "answered"},
		{false, false, true, 0, "elsewhere"},
		{false, false, false, 487, "missed"},
		{false, true, false, 486, "busy"},
		{false, true, false, 600, "busy"},
		{false, true, false, 487, "no_answer"},
		{false, true, false, 0, "no_answer"},
		{false, true, false, 408, "no_answer"},
		{false, true, false, 503, "failed"},
	};
	for (const auto &c : cases)
		EXPECT_STREQ(c.word, calllog_outcome(c.established, c.outgoing,
						     c.elsewhere, c.code))
			<< c.code;
}

std::string entry(int i, const std::string &call = "")
{
	// A higher i gives a later time, so entry(149) is newer than entry(0). The call id is included
	// only when given; it is what ties an entry of the service to a call made here.
	return "{\"id\":\"e" + std::to_string(i) + "\",\"at\":" +
	       std::to_string(1000000 + i) + ",\"dir\":\"in\"" +
	       (call.empty() ? "" : ",\"sip_call_ids\":[\"" + call + "\"]") +
	       "}";
}

class Calllog : public DataFixture {
protected:
	/* Enrolled with a call log of n entries, fetched. */
	void fetched(int n)
	{
		for (int i = 0; i < n; i++)
			service.calls().add(entry(i), 1000000 + i);
		// The configuration announces n as the position of the log, matching the entries just
		// added, so the client has reached it after one fetch. It has to be set before the core
		// starts and enrols.
		service.provisioning().set_member("calls_seq",
						  std::to_string(n));
		clock.shorten("calllog.ops", CALLLOG_RETRY_MS);
		start_core();
		enrol_by_key();
		// Waits for the count and not just for the event, since a change with fewer entries would
		// let the test go on too early.
		ASSERT_TRUE(core.wait_for([n](const Json &e) {
			return e.str("ev") == "calllog.changed" &&
			       e.num("count") == n;
		}, ms(15000)).valid());
	}
	Json list(const std::string &args = "")
	{
		return core.command("calllog.list", args).obj("data");
	}
	// Reads the queue from the state file, so the tests see what was saved and not just what is
	// held in memory.
	Json ops() { return Json(file_text("calllog.json")).obj("ops"); }
};

TEST_F(Calllog, ListsAtMostTheLimitAndMergesAtMost2000)
{
	// With 150 entries a limit of 500 returns them all, while 0 and 5000 are out of range and fall
	// back to 100. "before" is exclusive: 1000003 leaves the entries at 1000000 to 1000002, which
	// makes 3.
	fetched(150);
	EXPECT_EQ(150u, list("\"limit\":500").obj("entries").count());
	EXPECT_EQ(100u, list("\"limit\":0").obj("entries").count());
	EXPECT_EQ(100u, list("\"limit\":5000").obj("entries").count());
	const Json page = list("\"limit\":10");
	EXPECT_TRUE(page.boolean("older"));
	EXPECT_EQ("e149", page.obj("entries").obj("0").str("id"));
	EXPECT_EQ(3u, list("\"before\":1000003,\"limit\":50").obj("entries")
			      .count());

	// The reply brings e5000 to e7099, none of them known yet, so merging with the 150 held would
	// give 2250 entries. The list is cut to 2000 and the newest, e7099, stays in front.
	std::string many;
	for (int i = 0; i < 2100; i++)
		many += (i ? "," : "") + entry(5000 + i);
	service.routes().script("GET", "/v1/calls",
				{200, "{\"entries\":[" + many + "],\"seq\":3000}"}, 1);
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("calllog.sync").boolean("ok"));
	ASSERT_TRUE(logged("calllog: 2000 entries", from).valid());
	const Json all = list("\"limit\":2000");
	EXPECT_EQ(2000u, all.obj("entries").count());
	EXPECT_EQ("e7099", all.obj("entries").obj("0").str("id"));
}

TEST_F(Calllog, OperationsAreRetriedOn429AndDroppedOn404)
{
	fetched(3);
	// The script answers one request; the retry then reaches the service itself, which really
	// deletes e1 and keeps 2 of its 3 calls.
	service.routes().script("DELETE", "/v1/calls/*", {429, ""}, 1);
	size_t from = core.event_count();
	ASSERT_TRUE(core.command("calllog.delete", "\"entry\":\"e1\"")
			    .boolean("ok"));
	EXPECT_TRUE(logged("calllog: request failed (", from).valid());
	ASSERT_TRUE(service.routes().wait("DELETE", "/v1/calls/*", 2,
					  ms(15000)));
	// The service sees the second DELETE before the client has handled the reply and saved the
	// emptied queue, so the file is polled, for up to 1500 times 10 ms.
	for (int i = 0; i < 1500 && ops().count(); i++)
		std::this_thread::sleep_for(ms(10));
	EXPECT_EQ(0u, ops().count());
	EXPECT_EQ(2u, service.calls().count());

	service.routes().script("DELETE", "/v1/calls/*", {404, ""}, 1);
	from = core.event_count();
	ASSERT_TRUE(core.command("calllog.delete", "\"entry\":\"e2\"")
			    .boolean("ok"));
	EXPECT_TRUE(logged("calllog: request refused (404), dropped", from)
			    .valid());
	// Two requests for e1 and one for e2: a 404 is final and leads to no retry. The row of e2 has
	// left the local list as well, so deleting it again is "not_found" without a request.
	EXPECT_EQ(3u, service.routes().count("DELETE", "/v1/calls/*"));
	EXPECT_EQ("not_found", core.command("calllog.delete",
					    "\"entry\":\"e2\"").str("error"));
	EXPECT_EQ("bad_request", core.command("calllog.delete").str("error"));
}

TEST_F(Calllog, AFullQueueReplacesItsNewestOperation)
{
	// The core is not enrolled, so nothing is sent and the queue can fill up. Of 501 operations, 1
	// to 499 keep their places and number 501 takes the last place from number 500.
	start_core();
	for (int i = 1; i <= 501; i++)
		ASSERT_TRUE(core.command("calllog.clear", "\"before\":" +
					 std::to_string(i)).boolean("ok"));
	const Json q = ops();
	ASSERT_EQ(500u, q.count());
	EXPECT_EQ(1, q.obj("0").num("before"));
	EXPECT_EQ(499, q.obj("498").num("before"));
	EXPECT_EQ(501, q.obj("499").num("before"));
	EXPECT_EQ("off", core.command("calllog.more").str("error"));
}

/* "Clear" without a time after the clock was set back: the rows dated
 * after the clock go too, here and at the service. */
TEST_F(Calllog, ClearTakesRowsDatedAheadOfTheClock)
{
	fetched(3);
	clock.set_now(900);
	ASSERT_TRUE(core.command("calllog.clear").boolean("ok"));
	EXPECT_EQ(0u, list().obj("entries").count());
	ASSERT_TRUE(service.routes().wait("POST", "/v1/calls/clear", 1,
					  ms(15000)));
	// The time sent is that of the newest row, 1000002, and not the clock's 900, which would have
	// spared all three rows at the service.
	EXPECT_EQ(1000002, Json(service.routes().requests(
		"POST", "/v1/calls/clear").at(0).body).num("before"));
}

TEST_F(Calllog, ACallThatEndsHereIsPendingUntilTheServiceHasIt)
{
	fetched(1);
	ASSERT_TRUE(core.command("account.add",
				 "\"account\":{\"id\":\"l1\",\"uri\":"
				 "\"sip:alice@127.0.0.1\",\"register\":false}")
			    .boolean("ok"));
	// The port was just found free, so no answer is expected, and hanging up ends the call as
	// "no_answer".
	const Json r = core.command("call.dial", "\"to\":\"sip:5145551234@"
				    "127.0.0.1:" +
				    std::to_string(free_udp_port()) + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string call = r.obj("data").str("call");
	ASSERT_TRUE(core.command("call.hangup", "\"call\":\"" + call + "\"")
			    .boolean("ok"));
	ASSERT_TRUE(wait_with("call.state", "state", "ended").valid());
	const Json p = list().obj("entries").obj("0");
	EXPECT_EQ("p_" + call, p.str("id"));
	EXPECT_TRUE(p.boolean("pending"));
	EXPECT_EQ("5145551234", p.str("number"));
	EXPECT_EQ("out", p.str("dir"));
	EXPECT_EQ("no_answer", p.str("outcome"));

	// The service's entry names the same call id, so it replaces the pending row instead of
	// joining it: e0 and e9 make 2 entries, not 3.
	service.calls().add(entry(9, call), 1000009);
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("calllog.sync").boolean("ok"));
	ASSERT_TRUE(logged("calllog: 2 entries", from).valid());
	const Json entries = list().obj("entries");
	EXPECT_EQ(2u, entries.count());
	EXPECT_EQ("e9", entries.obj("0").str("id"));
}

TEST_F(Calllog, ABadReplyLeavesTheStateFileUntouched)
{
	fetched(2);
	const std::string before = file_text("calllog.json");
	// Each fault is the start of the text logged after "fetch failed: ". Numbers sent as strings
	// are rejected, and so is an entry without an id. The long member is 10 << 20 = 10485760
	// characters, which makes the reply too large to be accepted.
	const struct {
		svc::Scripted reply;
		const char *fault;
	} cases[] = {
		{{200, "x"}, "not_json"},
		{{200, "{\"seq\":3}"}, "no_entries"},
		{{200, "{\"entries\":[],\"seq\":\"3\"}"}, "bad_member"},
		{{200, "{\"entries\":[{\"at\":1}]}"}, "bad_entry"},
		{{200, "{\"entries\":[{\"id\":\"a\",\"at\":\"1\"}]}"}, "bad_entry"},
		{{200, "{\"entries\":[],\"x\":\"" + std::string(10 << 20, 'x') +
		  "\"}"}, "failed (File too large, "},
		{{503, "{}"}, "failed (refused, 503)"},
	};
	for (const auto &c : cases) {
		service.routes().clear_scripts();
		service.routes().script("GET", "/v1/calls", c.reply, 1);
		// Taken before the command: two cases expect "bad_entry", and the log line of the first
		// must not satisfy the wait of the second.
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("calllog.sync").boolean("ok"));
		EXPECT_TRUE(logged(std::string("calllog: fetch failed: ") +
				   c.fault, from).valid()) << c.fault;
		EXPECT_EQ(before, file_text("calllog.json")) << c.fault;
		}
}

TEST_F(Calllog, StopForgetsTheLog)
{
	fetched(2);
	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	const Json l = list();
	EXPECT_EQ(0u, l.obj("entries").count());
	EXPECT_FALSE(l.boolean("enabled"));
	// The saved file has to be emptied too, or the entries could come back at the next start.
	EXPECT_EQ(0u, Json(file_text("calllog.json")).obj("entries").count());
}

} // namespace

namespace {

/* The configuration announces calls that the log never reaches: the
 * client asks once more, sees no progress and waits for the next
 * configuration instead of asking again without end. */
TEST_F(Calllog, ALogThatStandsStillIsNotAskedAgainAndAgain)
{
	for (int i = 0; i < 3; i++)
		service.calls().add(entry(i), 1000000 + i);
	// The service holds 3 calls while the configuration announces 50, so no fetch can ever catch
	// up.
	service.provisioning().set_member("calls_seq", "50");
	clock.shorten("calllog.fetch", 1000);
	start_core();
	enrol_by_key();
	ASSERT_TRUE(service.routes().wait("GET", "/v1/calls", 2, ms(15000)));
	// This wait is meant to run out: a third request within 1.5 s would mean that the client keeps
	// asking.
	EXPECT_FALSE(service.routes().wait("GET", "/v1/calls", 3, ms(1500)));
	EXPECT_EQ(3u, list().obj("entries").count());
}

} // namespace
