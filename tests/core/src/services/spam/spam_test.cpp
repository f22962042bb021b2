// The spam list against the local service: the number key, marks and
// their reports, the service's list and its revision, classification of
// calls, bad replies and forgetting.
#include "../data_fixture.h"
#include "sipp.h"

#include "services/spam/spam_int.h"

namespace {

// Runs spam_key() into a buffer one byte longer than SPAM_KEY_MAX, for the terminator, and hands
// back a copy the tests can compare. An empty string means the text gives no key.
std::string key_of(const char *text, bool uri)
{
	char key[SPAM_KEY_MAX + 1];
	spam_key(key, text, uri);
	return key;
}

// Ten digits gain a leading 1, seven stay as they are, and six or fewer give no key. From a SIP
// address only the user part counts. Digits after a ";" are left out: with them
// "12-34-56;ext=7777" would have ten digits and get a key. The last case has 37 digits and is cut
// to the first 31.
TEST(SpamKey, ReducesEveryWritingOfANumberToOneKey)
{
	const struct {
		const char *text;
		bool uri;
		const char *key;
	} cases[] = {
		{"sip:5145551234;user=phone@example.com", true, "15145551234"},
		{"sips:5145551234@example.com", true, "15145551234"},
		{"+1 (514) 555-1234", false, "15145551234"},
		{"555-1234", false, "5551234"},
		{"5551234", false, "5551234"},
		{"123456", false, ""},
		{"12-34-56;ext=7777", false, ""},
		{"", false, ""},
		{"33 1 42 68 53 00", false, "33142685300"},
		{"1234567890123456789012345678901234567", false,
		 "1234567890123456789012345678901"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.key, key_of(c.text, c.uri)) << c.text;
	// A null text is allowed and gives no key, like an empty one.
	EXPECT_EQ("", key_of(nullptr, true));
}

// Drives the spam list through the core's commands, while the local service plays the other end.
// Tests that need a confirmed list call synced() first; the others start the core themselves and
// are never enrolled.
class Spam : public DataFixture {
protected:
	// The text in more is spliced in raw after the number, so it must be JSON members beginning
	// with a comma, such as ,"tag":"t".
	Json mark(const std::string &number, const std::string &more = "")
	{
		return core.command("spam.mark", "\"number\":\"" + number +
				    "\"" + more);
	}
	Json lists() { return core.command("spam.list").obj("data"); }
	/* The numbers of one list, in order. */
	std::vector<std::string> numbers(const char *list)
	{
		std::vector<std::string> out;
		const Json l = lists().obj(list);
		for (const std::string &k : l.keys())
			out.push_back(l.obj(k.c_str()).str("number"));
		return out;
	}
	/* Enrolled, with the service's list taken (revision r1). */
	void synced()
	{
		clock.shorten("spam.sync", 5000);
		// Set before the core starts, so the first fetch finds it. Of the three entries "12345" is
		// too short for a key, which leaves two confirmed numbers, 15145551234 and 5551234; later
		// tests count on those two.
		service.spam().set_list(
			"[{\"number\":\"514-555-1234\",\"label\":\"Robo\"},"
			"{\"number\":\"555-1234\"},{\"number\":\"12345\"}]",
			"r1");
		start_core();
		// Taken before enrolling, so that a "spam.changed" raised during enrolment is not missed.
		const size_t from = core.event_count();
		enrol_by_key();
		ASSERT_TRUE(wait("spam.changed", from).valid());
	}
	/* The "spam" of a call to number's user part, "" when none. */
	std::string spam_of_call(const std::string &user)
	{
		// The mark is read from the call list while the call is still up, so the call is found by
		// the id the dial returned and hung up only afterwards.
		const Json r = core.command(
			"call.dial", "\"to\":\"sip:" + user + "@127.0.0.1:" +
			std::to_string(free_udp_port()) + "\"");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		const Json calls = core.command("call.list").obj("data")
					   .obj("calls");
		// Stays "?" when the dialled call is not in the list, which a test can tell from "", a
		// listed call with no mark.
		std::string spam = "?";
		for (const std::string &k : calls.keys()) {
			const Json c = calls.obj(k.c_str());
			if (c.str("call") == r.obj("data").str("call"))
				spam = c.str("spam");
		}
		core.command("call.hangup", "\"call\":\"" +
			     r.obj("data").str("call") + "\"");
		return spam;
	}
};

// The bounds are six digits, too few for a key, sixteen digits, too many for a mark, and a clip
// name of 61 characters. Unmarking a number too short for a key is "not_found", not "invalid", and
// no refused mark leaves an entry behind.
TEST_F(Spam, RefusesKeysOfSixDigitsOrFewerAndLongClips)
{
	start_core();
	EXPECT_EQ("invalid", mark("123456").str("error"));
	EXPECT_EQ("invalid", mark("12-34-56").str("error"));
	EXPECT_EQ("invalid", mark("1234567890123456").str("error"));
	EXPECT_EQ("invalid", mark("5145551234", ",\"clip\":\"" +
				  std::string(61, 'c') + "\"").str("error"));
	EXPECT_EQ("not_found", core.command("spam.unmark",
					    "\"number\":\"123456\"").str("error"));
	EXPECT_TRUE(numbers("mine").empty());
}

// Without enrolment the mark is still stored, in the list and in the file, under its reduced key.
// The report ends in an event with ok false and the caller's tag, and no request reaches the
// service.
TEST_F(Spam, AMarkWhileNotActiveIsKeptAndReportedNotActive)
{
	start_core();
	ASSERT_TRUE(mark("(514) 555-1234", ",\"tag\":\"t\"").boolean("ok"));
	const Json ev = wait("spam.reported");
	EXPECT_FALSE(ev.boolean("ok"));
	EXPECT_EQ("not_active", ev.str("error"));
	EXPECT_EQ("15145551234", ev.str("number"));
	EXPECT_EQ("none", ev.str("clip"));
	EXPECT_EQ("t", ev.str("tag"));
	EXPECT_EQ(std::vector<std::string>{"15145551234"}, numbers("mine"));
	EXPECT_NE(std::string::npos, file_text("spam.json").find("15145551234"));
	EXPECT_EQ(0u, service.routes().count("POST", "/v1/spam"));
}

TEST_F(Spam, TakesTheServiceListAndReportsMarks)
{
	synced();
	EXPECT_EQ((std::vector<std::string>{"15145551234", "5551234"}),
		  numbers("confirmed"));
	EXPECT_EQ("Robo", lists().obj("confirmed").obj("0").str("label"));
	EXPECT_FALSE(lists().obj("confirmed").obj("1").has("label"));

	// The clock is set by hand so that the entry's "at" can be compared exactly.
	clock.set_now(1000);
	ASSERT_TRUE(mark("514 555 1234", ",\"note\":\"robot\",\"did\":\"\","
			 "\"duration\":12,\"clip\":\"m1\"").boolean("ok"));
	const Json ev = wait("spam.reported");
	EXPECT_TRUE(ev.boolean("ok")) << ev.text();
	EXPECT_EQ("spam-1", ev.str("ref"));
	EXPECT_EQ("failed", ev.str("clip"));   /* no such memo clip */
	// The body carries the reduced number, not the text typed. The empty "did" is left out, and so
	// is the clip's name.
	EXPECT_EQ("{\"number\":\"15145551234\",\"note\":\"robot\","
		  "\"duration\":12}",
		  service.routes().requests("POST", "/v1/spam").at(0).body);
	const Json m = lists().obj("mine").obj("0");
	EXPECT_EQ("spam-1", m.str("ref"));
	EXPECT_EQ(1000, m.num("at"));

	/* The same number again: one entry, with the newer time. */
	clock.set_now(2000);
	// Counted anew, since a wait from the start would find the first mark's report, whose clip is
	// "failed" and not "none".
	const size_t from = core.event_count();
	ASSERT_TRUE(mark("15145551234").boolean("ok"));
	EXPECT_EQ("none", wait("spam.reported", from).str("clip"));
	EXPECT_EQ(std::vector<std::string>{"15145551234"}, numbers("mine"));
	EXPECT_EQ(2000, lists().obj("mine").obj("0").num("at"));
}

/* A mark names a memo clip: the clip goes to the service under the
 * report's ref; a clip the service refuses, one too large, an empty one
 * and one the memos don't know are "failed", the mark still reported. */
TEST_F(Spam, AMarksClipIsSentUnderItsRef)
{
	const std::string clip(17800, 'o');
	// The sizes sit on both sides of the limit: 524288 bytes (512 KiB) is the largest clip sent,
	// and 524289 is one too many.
	const struct {
		const char *id;
		size_t bytes;
	} files[] = {{"m1", clip.size()}, {"m2", 524288}, {"big", 524289},
		     {"empty", 0}};
	// The result is not checked here, as the directory may exist already; the memo directory below
	// must be new. Files and index are in place before synced() starts the core.
	mkdir(data_dir().c_str(), 0700);
	ASSERT_EQ(0, mkdir(data_file("memo").c_str(), 0700));
	std::string index;
	for (const auto &f : files) {
		ASSERT_TRUE(write_text_file(data_file("memo/") + f.id + ".ogg",
					    std::string(f.bytes, 'o')));
		index += std::string(index.empty() ? "" : ",") +
			 "{\"id\":\"" + f.id + "\",\"file\":\"" + f.id +
			 ".ogg\",\"number\":\"5145551234\",\"seconds\":15}";
	}
	ASSERT_TRUE(write_text_file(data_file("memo/index.json"),
				    "{\"clips\":[" + index + "],\"notes\":[]}"));
	synced();

	const struct {
		const char *clip;
		int put_status;     /* 0: no PUT is made */
		const char *outcome;
	} cases[] = {
		{"m1", 201, "sent"},
		{"m2", 201, "sent"},
		{"m1", 500, "failed"},
		{"big", 0, "failed"},
		{"empty", 0, "failed"},
		{"nope", 0, "failed"},
	};
	for (const auto &c : cases) {
		service.routes().clear_scripts();
		// Only the 500 case needs a scripted reply; the service accepts a PUT by itself. The
		// script serves one request, and clearing at the top of the loop keeps it from reaching
		// the next case.
		if (c.put_status != 201 && c.put_status)
			service.routes().script("PUT", "/v1/spam/*/clip",
						{c.put_status, "{}"}, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(mark("5145551234", std::string(",\"clip\":\"") +
				 c.clip + "\"").boolean("ok"));
		const Json ev = wait("spam.reported", from);
		ASSERT_TRUE(ev.valid()) << c.clip;
		EXPECT_TRUE(ev.boolean("ok")) << ev.text();
		EXPECT_EQ(c.outcome, ev.str("clip")) << c.clip;
		const std::string ref = ev.str("ref");
		// Each mark gets a ref of its own, even for the same number, so the count is one for both
		// "m1" cases and not two for the second.
		const auto sent = service.routes().requests(
			"PUT", "/v1/spam/" + ref + "/clip");
		ASSERT_EQ(c.put_status ? 1u : 0u, sent.size()) << c.clip;
		if (!c.put_status)
			continue;
		EXPECT_EQ("audio/ogg", sent[0].header("Content-Type"));
		EXPECT_EQ(c.clip == std::string("m1") ? clip.size() : 524288u,
			  sent[0].body.size());
		if (c.put_status != 201) {
			EXPECT_TRUE(logged("spam: " + ref + " clip not sent (",
					   from).valid()) << c.clip;
		}
	}
}

// A number in both lists shows as "mine". Unmarking removes only the user's own entry, so the
// service's "confirmed" shows again.
TEST_F(Spam, AMarkedAndConfirmedCallerIsMine)
{
	synced();
	ASSERT_TRUE(core.command("account.add",
				 "\"account\":{\"id\":\"l1\",\"uri\":"
				 "\"sip:alice@127.0.0.1\",\"register\":false}")
			    .boolean("ok"));
	EXPECT_EQ("confirmed", spam_of_call("5145551234"));
	EXPECT_EQ("confirmed", spam_of_call("555-1234"));
	EXPECT_EQ("", spam_of_call("5145550000"));
	ASSERT_TRUE(mark("5145551234").boolean("ok"));
	EXPECT_EQ("mine", spam_of_call("+1-514-555-1234"));
	ASSERT_TRUE(core.command("spam.unmark", "\"number\":\"15145551234\"")
			    .boolean("ok"));
	EXPECT_EQ("confirmed", spam_of_call("5145551234"));
}

TEST_F(Spam, TheSameRevisionChangesNothing)
{
	synced();
	const std::string before = file_text("spam.json");
	const size_t from = core.event_count();
	// Different numbers under the revision already held: if the core took them, a second
	// "spam.changed" would be counted below.
	service.spam().set_list("[{\"number\":\"4165550000\"}]", "r1");
	ASSERT_TRUE(core.command("spam.sync").boolean("ok"));
	// The second request, since synced() made the first.
	ASSERT_TRUE(service.routes().wait("GET", "/v1/spam/numbers", 2,
					  ms(15000)));
	service.spam().set_list("[{\"number\":\"4165559999\"}]", "r2");
	/* A sync asked while the last one is still out is not sent again:
	 * ask until the service sees the third request. Replies are handled
	 * in order: when r2 is taken, r1 was seen. */
	bool third = false;
	for (int i = 0; i < 30 && !third; i++) {
		ASSERT_TRUE(core.command("spam.sync").boolean("ok"));
		third = service.routes().wait("GET", "/v1/spam/numbers", 3,
					      ms(500));
	}
	ASSERT_TRUE(third);
	ASSERT_TRUE(wait("spam.changed", from).valid());
	EXPECT_EQ(1u, count_since("spam.changed", from));
	EXPECT_EQ(std::vector<std::string>{"14165559999"}, numbers("confirmed"));
	EXPECT_NE(before, file_text("spam.json"));
}

TEST_F(Spam, ABadReplyLeavesTheStateFileUntouched)
{
	synced();
	const std::string before = file_text("spam.json");
	// Every well-formed reply that has a revision differs from the held "r1", so a refusal can't
	// come from the revision being unchanged. The last body is over 10 MiB.
	const struct {
		svc::Scripted reply;
		const char *fault;
	} cases[] = {
		{{200, "not json"}, "not_json (not_json, 200)"},
		{{500, "{}"}, "status (refused, 500)"},
		{{200, "{\"numbers\":\"x\",\"revision\":\"r9\"}"}, "no_numbers"},
		{{200, "{\"numbers\":[{\"number\":5}],\"revision\":\"r9\"}"},
		 "bad_entry"},
		{{200, "{\"numbers\":[{\"number\":\"5145550000\",\"label\":1}],"
		  "\"revision\":\"r9\"}"}, "bad_entry"},
		{{200, "{\"numbers\":[],\"revision\":9}"}, "bad_revision"},
		{{200, "{\"numbers\":[],\"revision\":\"" + std::string(10 << 20, 'r') +
		  "\"}"}, "too_large"},
	};
	for (const auto &c : cases) {
		service.routes().clear_scripts();
		service.routes().script("GET", "/v1/spam/numbers", c.reply, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("spam.sync").boolean("ok"));
		// Waiting for the log line also makes sure the reply was handled before the file and the
		// list are compared.
		EXPECT_TRUE(logged(std::string("spam: list not taken: ") +
				   c.fault, from).valid()) << c.fault;
		EXPECT_EQ(before, file_text("spam.json")) << c.fault;
		EXPECT_EQ(2u, numbers("confirmed").size()) << c.fault;
	}
}

TEST_F(Spam, StopAndRevocationForgetTheListsAndDropReplies)
{
	synced();
	ASSERT_TRUE(mark("5145551234").boolean("ok"));
	ASSERT_TRUE(wait("spam.reported").boolean("ok"));

	/* A report under way when provisioning stops is never answered: its
	 * reply, held at the service, is sent once the core has stopped. */
	service.routes().hold("POST", "/v1/spam", 1);
	// Taken after the first mark's report, so the count at the end covers only the held one.
	const size_t from = core.event_count();
	ASSERT_TRUE(mark("4165551234").boolean("ok"));
	// The report must have reached the service before the stop, or there would be no late reply to
	// drop.
	ASSERT_TRUE(service.routes().wait_held(1, ms(15000)));
	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	EXPECT_TRUE(numbers("mine").empty());
	EXPECT_TRUE(numbers("confirmed").empty());
	EXPECT_EQ("", file_text("spam.json"));
	service.routes().release();

	/* Started again, with a configuration of a new revision, so that
	 * the reply to the activation's fetch is known when it is applied;
	 * then revoked by the service. */
	service.provisioning().set_settings("{}");
	const std::string revision = service.provisioning().revision();
	const size_t again = core.event_count();
	ASSERT_TRUE(prov_start().boolean("ok"));
	ASSERT_TRUE(wait("spam.changed", again).valid());
	// The list was forgotten at the stop, so these two were fetched again.
	EXPECT_EQ(2u, numbers("confirmed").size());
	ASSERT_TRUE(wait_with("prov.config", "revision", revision, again)
			    .valid());
	const size_t before_revoke = core.event_count();
	service.provisioning().revoke(service.provisioning().devices().back(),
				      "device_revoked");
	// Makes the core call the service, where it learns of the revocation. Only an answer is
	// required, not that it is ok.
	ASSERT_TRUE(core.command("prov.sync").valid());
	ASSERT_TRUE(wait("prov.revoked", before_revoke).valid());
	EXPECT_TRUE(numbers("confirmed").empty());
	EXPECT_EQ("", file_text("spam.json"));
	/* The reply released before the start came long before any of
	 * these. */
	EXPECT_EQ(0u, count_since("spam.reported", from));
}

} // namespace
