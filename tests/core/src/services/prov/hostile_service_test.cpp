// The provisioning client against a service that answers badly: replies
// that are no configuration, codes that expire at once, failures in a
// row, Retry-After, and certificates it must refuse. Nothing held may be
// lost, no request may come faster than the client's pace, and every
// failure is said with its reason (a run of pairing failures once).
#include "../net/bound_texts.h"
#include "service_fixture.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <thread>

namespace {

const char line_a_entry[] =
	"{\"line_id\":\"a\",\"username\":\"alice\",\"domain\":\"127.0.0.1:9\"}";

/* A "settings" object of n editable entries. */
std::string settings_of(size_t n)
{
	std::string s = "{";
	for (size_t i = 0; i < n; i++)
		s += (i ? ",\"x." : "\"x.") + std::to_string(i) +
		     "\":{\"v\":1,\"edit\":true}";
	return s + "}";
}

class HostileService : public ServiceFixture {
protected:
	/* The prov.error events of op so far. */
	std::vector<Json> errors(const std::string &op) const
	{
		std::vector<Json> out;
		for (const Json &e : core.events_named("prov.error"))
			if (e.str("op") == op)
				out.push_back(e);
		return out;
	}

	/* Waits until the timer's delays, from index from on, reach n. */
	std::vector<uint64_t> delays(const std::string &timer, size_t from,
				     size_t n)
	{
		const auto deadline = std::chrono::steady_clock::now() +
				      ms(15000);
		std::vector<uint64_t> d;
		for (;;) {
			d = clock.delays(timer);
			d.erase(d.begin(), d.begin() + (long)std::min(from,
								     d.size()));
			if (d.size() >= n ||
			    std::chrono::steady_clock::now() > deadline)
				return d;
			std::this_thread::sleep_for(ms(5));
		}
	}

	size_t lines() { return (size_t)core.command("prov.status")
			  .obj("data").num("accounts"); }

	/* Enrolled with the service's configuration of one line, "a". */
	void enrolled_with_a_line()
	{
		service.provisioning().set_accounts(std::string("[") +
						    line_a_entry + "]");
		start_core();
		enrol_by_key();
		ASSERT_EQ(1u, lines());
	}

	/* "prov.sync" with the service's own configuration: the lines it
	 * applied (-1 when none came). */
	int64_t lines_synced()
	{
		const size_t from = core.event_count();
		EXPECT_TRUE(core.command("prov.sync").boolean("ok"));
		const Json applied = wait("prov.config", from);
		return applied.valid() ? applied.num("accounts") : -1;
	}
};

TEST_F(HostileService, AReplyThatIsNoConfigurationKeepsTheLinesAndTheFile)
{
	enrolled_with_a_line();
	const std::string stored = read_text_file(data_file("prov/config.json"));

	struct Case {
		std::string body;
		const char *says;
	} cases[] = {
		{"{\"revision\":\"x\",\"accounts\":{}}",
		 "\"accounts\" is not an array of objects"},
		{"{\"revision\":\"x\",\"accounts\":7}",
		 "\"accounts\" is not an array of objects"},
		{"{\"revision\":\"x\",\"accounts\":[1,\"two\"]}",
		 "\"accounts\" is not an array of objects"},
		{"{\"revision\":\"x\",\"settings\":[]}",
		 "\"settings\" is not an object"},
		{"{\"revision\":5}", "\"revision\" is not a text"},
		{"{\"status\":\"maintenance\"}", "is not a configuration"},
		{"", "the reply is empty"},
		{"<html>Service unavailable</html>", "the reply is not JSON"},
		{"[{\"revision\":\"x\"}]", "is not a JSON object"},
		{"{\"a\":" + std::string(10000, '[') + std::string(10000, ']') +
		 "}", "nests too deep"},
		{"{\"revision\":\"x\",\"accounts\":[" + copies_of(line_a_entry, 257) +
		 "]}", "\"accounts\" holds more than 256 entries"},
		{"{\"revision\":\"x\",\"settings\":" + settings_of(1025) + "}",
		 "\"settings\" holds more than 1024 entries"},
		{"{\"revision\":\"x\",\"agents\":[" +
		 copies_of("{\"id\":\"q\",\"extension\":\"7\"}", 257) + "]}",
		 "\"agents\" holds more than 256 entries"},
	};
	for (const Case &c : cases) {
		service.routes().script("GET", "/v1/config", {200, c.body}, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
		const Json err = wait_with("prov.error", "op", "config", from);
		ASSERT_TRUE(err.valid()) << c.says;
		EXPECT_EQ(200, err.num("status")) << c.says;
		EXPECT_NE(std::string::npos, err.str("message").find(c.says))
			<< err.text();
		EXPECT_EQ(1u, lines()) << c.says;
		EXPECT_EQ(stored, read_text_file(data_file("prov/config.json")))
			<< c.says;
		/* The service's own configuration ends the run of failures. */
		EXPECT_EQ(1, lines_synced()) << c.says;
	}

	/* After a restart the line is there before any fetch. */
	core.stop();
	start_core();
	const size_t from = core.event_count();
	ASSERT_TRUE(prov_start().boolean("ok"));
	const Json applied = wait("prov.config", from);
	ASSERT_TRUE(applied.valid());
	EXPECT_EQ(1, applied.num("accounts"));

	/* An empty list of lines is a configuration: it removes them. */
	service.routes().script("GET", "/v1/config",
		{200, "{\"revision\":\"none\",\"accounts\":[]}"}, 1);
	const size_t again = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	const Json emptied = wait_with("prov.config", "revision", "none", again);
	ASSERT_TRUE(emptied.valid());
	EXPECT_EQ(0, emptied.num("accounts"));
}

/* A 3 MB reply of a million empty accounts: refused as it is read, while
 * the core answers commands; the line and the file stay, and the
 * service's own configuration is applied as before. */
TEST_F(HostileService, AMillionEmptyAccountsAreRefusedAndTheLineKept)
{
	enrolled_with_a_line();
	const std::string stored = read_text_file(data_file("prov/config.json"));

	service.routes().script("GET", "/v1/config",
				{200, config_of_empty_accounts(1000000)}, 1);
	service.routes().hold("GET", "/v1/config");
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(service.routes().wait_held(1, ms(15000)));
	service.routes().release();
	/* Commands sent while the reply comes in are answered. */
	Json err;
	for (int i = 0; !err.valid(); i++) {
		ASSERT_LT(i, 1000) << "no prov.error";
		EXPECT_TRUE(core.command("prov.status", "", ms(60000))
				    .boolean("ok")) << i;
		err = core.wait_for([](const Json &e) {
			return e.str("ev") == "prov.error" &&
			       e.str("op") == "config";
		}, ms(50), from);
	}
	EXPECT_EQ(200, err.num("status"));
	EXPECT_EQ("the reply holds too many items in one array or object",
		  err.str("message"));
	EXPECT_EQ(1u, lines());
	EXPECT_EQ(stored, read_text_file(data_file("prov/config.json")));
	EXPECT_EQ(1, lines_synced());
}

/* An entry that describes no line is skipped and its line goes, as the
 * lines a configuration no longer lists do; each such entry is logged
 * with what is wrong, and the configuration's skipped entries are said
 * once. */
TEST_F(HostileService, AnEntryThatDescribesNoLineIsSaid)
{
	enrolled_with_a_line();
	const struct {
		std::string accounts;
		std::vector<std::string> warnings;
		const char *message;
		size_t lines;
	} cases[] = {
		{"[{\"line_id\":[\"x\"],\"username\":5,\"domain\":{}}]",
		 {"account entry 0 skipped: \"line_id\" is not a text"},
		 "1 account entry skipped (entry 0: \"line_id\" is not a text)",
		 0},
		{"[{\"username\":\"alice\",\"domain\":\"127.0.0.1:9\"}]",
		 {"account entry 0 skipped: no \"line_id\""},
		 "1 account entry skipped (entry 0: no \"line_id\")", 0},
		{std::string("[") + line_a_entry + ",7,{\"line_id\":\"b\","
		 "\"username\":\"bob\",\"domain\":null}]",
		 {"account entry 1 skipped: not an object",
		  "account entry 2 skipped: \"domain\" is not a text"},
		 "2 account entries skipped (entry 1: not an object)", 1},
		/* a line id that names no line, or not whole: two such
		 * entries would be one line "prov:" */
		{"[{\"line_id\":\"\",\"username\":\"alice\",\"domain\":\"x\"},"
		 "{\"line_id\":\"\",\"username\":\"bob\",\"domain\":\"x\"}]",
		 {"account entry 0 skipped: \"line_id\" is empty",
		  "account entry 1 skipped: \"line_id\" is empty"},
		 "2 account entries skipped (entry 0: \"line_id\" is empty)", 0},
		{"[{\"line_id\":\"" + std::string(1000000, 'q') +
		 "\",\"username\":\"alice\",\"domain\":\"x\"}]",
		 {"account entry 0 skipped: \"line_id\" longer than 506 bytes"},
		 "1 account entry skipped (entry 0: \"line_id\" longer than 506 "
		 "bytes)", 0},
		{"[{\"line_id\":\"" + std::string(506, 'q') +
		 "\",\"username\":\"alice\",\"domain\":\"x\"},"
		 "{\"line_id\":\"" + std::string(507, 'q') +
		 "\",\"username\":\"bob\",\"domain\":\"x\"}]",
		 {"account entry 1 skipped: \"line_id\" longer than 506 bytes"},
		 "1 account entry skipped (entry 1: \"line_id\" longer than 506 "
		 "bytes)", 1},
		/* one line id, two lines: the first is kept */
		{std::string("[") + line_a_entry + "," +
		 "{\"line_id\":\"a\",\"username\":\"eve\",\"domain\":\"x\"}]",
		 {"account entry 1 skipped: its \"line_id\" is another entry's"},
		 "1 account entry skipped (entry 1: its \"line_id\" is another "
		 "entry's)", 1},
	};
	int n = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.accounts);
		const std::string revision = "bad" + std::to_string(++n);
		service.routes().script("GET", "/v1/config", {200,
			"{\"revision\":\"" + revision + "\",\"accounts\":" +
			c.accounts + "}"}, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
		const Json applied = wait_with("prov.config", "revision",
					       revision, from);
		ASSERT_TRUE(applied.valid());
		EXPECT_EQ((int64_t)c.lines, applied.num("accounts"));
		std::vector<std::string> warned;
		std::vector<Json> said;
		const std::vector<Json> all = core.events();
		for (size_t i = from; i < all.size(); i++) {
			const Json &e = all[i];
			const std::string msg = e.str("msg");
			if (e.str("ev") == "log" &&
			    msg.rfind("prov: account entry", 0) == 0) {
				EXPECT_EQ("warn", e.str("level")) << msg;
				warned.push_back(msg.substr(6));
			}
			if (e.str("ev") == "prov.error")
				said.push_back(e);
		}
		EXPECT_EQ(c.warnings, warned);
		ASSERT_EQ(1u, said.size());
		EXPECT_EQ("account", said[0].str("op"));
		EXPECT_EQ("invalid", said[0].str("code"));
		EXPECT_EQ(c.message, said[0].str("message"));
		EXPECT_FALSE(said[0].has("status"));
	}

	/* The service's own configuration brings the line back, unsaid. */
	const size_t from = core.event_count();
	EXPECT_EQ(1, lines_synced());
	const std::vector<Json> all = core.events();
	EXPECT_TRUE(std::none_of(all.begin() + (long)from, all.end(),
				 [](const Json &e) {
		return e.str("ev") == "prov.error";
	}));
}

/* An optional member of another type than the one read is taken as
 * absent, and the log says so; the line is made without it, and the
 * configuration's entries with such members are said once. */
TEST_F(HostileService, AnOptionalMemberOfTheWrongTypeIsWarnedOf)
{
	enrolled_with_a_line();
	const struct {
		std::string entry;
		std::vector<std::string> warnings;
		const char *message;
	} cases[] = {
		{"\"password\":5",
		 {"account entry 0: \"password\" is not a text: taken as absent"},
		 "1 account entry with a member taken as absent (entry 0: "
		 "\"password\" is not a text)"},
		{"\"password\":5,\"line\":\"one\",\"proxy\":7,\"expires\":-3,"
		 "\"caller_ids\":{},\"display_name\":null",
		 {"account entry 0: \"proxy\" is not a text: taken as absent",
		  "account entry 0: \"password\" is not a text: taken as absent",
		  "account entry 0: \"caller_ids\" is not an array: taken as "
		  "absent",
		  "account entry 0: \"expires\" is not a whole number in range: "
		  "taken as absent",
		  "account entry 0: \"line\" is not a whole number in range: "
		  "taken as absent"},
		 "1 account entry with a member taken as absent (entry 0: "
		 "\"proxy\" is not a text)"},
	};
	int n = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.entry);
		const std::string revision = "odd" + std::to_string(++n);
		service.routes().script("GET", "/v1/config", {200,
			"{\"revision\":\"" + revision + "\",\"accounts\":[{"
			"\"line_id\":\"a\",\"username\":\"alice\",\"domain\":"
			"\"127.0.0.1:9\"," + c.entry + "}]}"}, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
		const Json applied = wait_with("prov.config", "revision",
					       revision, from);
		ASSERT_TRUE(applied.valid());
		EXPECT_EQ(1, applied.num("accounts"));
		std::vector<std::string> warned;
		std::vector<Json> said;
		const std::vector<Json> all = core.events();
		for (size_t i = from; i < all.size(); i++) {
			if (all[i].str("ev") == "log" &&
			    all[i].str("msg").rfind("prov: account entry", 0) == 0) {
				EXPECT_EQ("warn", all[i].str("level"));
				warned.push_back(all[i].str("msg").substr(6));
			}
			if (all[i].str("ev") == "prov.error")
				said.push_back(all[i]);
		}
		EXPECT_EQ(c.warnings, warned);
		ASSERT_EQ(1u, said.size());
		EXPECT_EQ("account", said[0].str("op"));
		EXPECT_EQ("invalid", said[0].str("code"));
		EXPECT_EQ(c.message, said[0].str("message"));
		const Json acc = core.command("account.list").obj("data")
			.obj("accounts").obj("0");
		EXPECT_EQ("prov:a", acc.str("id"));
	}
}

TEST_F(HostileService, ACodeThatExpiresAtOnceIsRefusedAndAskedForLater)
{
	clock.shorten("prov.renew", 60000);
	service.routes().script("POST", "/v1/pairing",
		{201, "{\"pairing_id\":\"p0\",\"code\":\"ZERO-0000\","
		      "\"expires_in\":0,\"poll_interval\":1}"}, 3);
	start_core();
	ASSERT_TRUE(prov_start().boolean("ok"));
	const Json pairing = wait("prov.pairing");
	ASSERT_TRUE(pairing.valid());
	EXPECT_NE("ZERO-0000", pairing.str("code"));
	EXPECT_EQ(4u, service.routes().count("POST", "/v1/pairing"));
	EXPECT_EQ((std::vector<uint64_t>{5000, 10000, 20000, 600000}),
		  delays("prov.renew", 0, 4));
	const std::vector<Json> errs = errors("pairing");
	ASSERT_EQ(1u, errs.size());
	EXPECT_NE(std::string::npos, errs[0].str("message").find("expires_in"));
	EXPECT_EQ(1u, core.events_named("prov.pairing").size());
	EXPECT_EQ(0u, service.routes().count("GET", "/v1/pairing/p0"));
}

TEST_F(HostileService, PairingPollsBackOffOnServerErrorsAndSaySoOnce)
{
	/* Waits of 40 s and less pass at once; the last one, 300 s, stays. */
	clock.shorten("prov.poll", 40000);
	service.routes().script("GET", "/v1/pairing/*", {500, ""}, 4);
	service.routes().script("GET", "/v1/pairing/*",
		{200, "{\"status\":\"pending\",\"poll_interval\":300}"}, 1);
	start_core();
	ASSERT_TRUE(prov_start().boolean("ok"));
	/* The service's pairing asks for a poll every second. */
	EXPECT_EQ((std::vector<uint64_t>{1000, 5000, 10000, 20000, 40000,
					 300000}), delays("prov.poll", 0, 6));
	EXPECT_EQ(5u, service.routes().count("GET", "/v1/pairing/*"));
	const std::vector<Json> errs = errors("pairing");
	ASSERT_EQ(1u, errs.size());
	EXPECT_EQ(500, errs[0].num("status"));
	EXPECT_EQ("pairing", core.command("prov.status").obj("data")
		  .str("state"));
}

/* An HTTP date seconds from the clock's now. */
std::string http_date(int64_t at)
{
	const time_t t = (time_t)at;
	struct tm tm = {};
	gmtime_r(&t, &tm);
	char buf[64];
	strftime(buf, sizeof(buf), "%a, %d %b %Y %H:%M:%S GMT", &tm);
	return buf;
}

TEST_F(HostileService, RetryAfterIsHonouredUpToAnHour)
{
	clock.set_now(1800000000);
	/* A poll interval that no wait of a failure can equal. */
	service.provisioning().set_poll_interval(777);
	start_core();
	enrol_by_key();
	struct Case {
		std::string retry_after;
		uint64_t wait_ms;
	} cases[] = {
		{"3600", 3600000},
		{"86400", 3600000},               /* at most an hour */
		{"2", 5000},                      /* never below the back-off */
		{http_date(1800000000 + 120), 120000},
		{http_date(1800000000 - 120), 5000},   /* already past */
		{"soon", 5000},
	};
	for (const Case &c : cases) {
		svc::Scripted busy{503, ""};
		busy.headers.push_back({"Retry-After", c.retry_after});
		service.routes().script("GET", "/v1/config", busy, 1);
		const size_t before = clock.delays("prov.config").size();
		ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
		/* The first wait other than the poll after the last success. */
		std::vector<uint64_t> d;
		for (size_t n = 1; n < 4; n++) {
			d = delays("prov.config", before, n);
			d.erase(std::remove(d.begin(), d.end(), 777000u),
				d.end());
			if (!d.empty())
				break;
		}
		ASSERT_FALSE(d.empty()) << c.retry_after;
		EXPECT_EQ(c.wait_ms, d[0]) << c.retry_after;
		/* A sync fetches at once, and a success ends the back-off. */
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
		ASSERT_TRUE(wait("prov.config", from).valid()) << c.retry_after;
	}
}

TEST_F(HostileService, ARefusedCertificateSaysWhy)
{
	start_core();
	const std::map<std::string, std::string> says = {
		{"other host", "certificate name does not match the host"},
		{"unknown CA", "certificate issuer unknown"},
		{"expired", "certificate expired"},
	};
	for (const svc::Refusal &c : svc::refusals(service.ca())) {
		svc::Service bad;
		ASSERT_TRUE(bad.start_with(c.cert)) << c.what;
		const size_t from = core.event_count();
		ASSERT_TRUE(prov_start(bad.url()).boolean("ok")) << c.what;
		const Json err = wait_with("prov.error", "op", "pairing", from);
		ASSERT_TRUE(err.valid()) << c.what;
		EXPECT_NE(std::string::npos, err.str("message").find(
			"Key was rejected by service: " + says.at(c.what)))
			<< c.what << ": " << err.text();
		EXPECT_EQ(0u, bad.routes().count("POST", "/v1/pairing"))
			<< c.what;
	}
}

} // namespace
