// The provisioning client against the local service over real HTTPS:
// its commands, the requests it sends, pairing, enrolment, configuration
// sync with its back-off and entity tags, revocation and cancellation.
#include "service_fixture.h"

#include <algorithm>
#include <thread>
#include <sys/stat.h>

namespace {

class Prov : public ServiceFixture {
protected:
	/* Every event text so far, for checks that a text never appears. */
	std::string all_events() const
	{
		// The newline after each text keeps a search from matching across the end of one event and
		// the start of the next.
		std::string out;
		for (const Json &e : core.events())
			out += e.text() + "\n";
		return out;
	}

	/* The JSON text of an entry's "v": a text, a boolean or a number. */
	static std::string value_text(const Json &entry)
	{
		// The result is compared with the JSON a test sent, so a text gets its quotes back: ask
		// becomes "ask" with them. Nothing is escaped, which limits this to texts without quotes
		// or backslashes, and whatever is neither text nor boolean is read as a number.
		switch (entry.type("v")) {
		case ODICT_STRING: return "\"" + entry.str("v") + "\"";
		case ODICT_BOOL:   return entry.boolean("v") ? "true" : "false";
		default:           return std::to_string(entry.num("v"));
		}
	}

	std::string device_secret() const
	{
		// Read from the file the client itself stored, so it is there only after an enrolment.
		return Json(read_text_file(data_file("prov/identity.json")))
			.str("device_secret");
	}
};

TEST_F(Prov, StartChecksAndKeepsTheUrl)
{
	start_core();
	struct Case {
		const char *url;
		const char *error;   /* null: accepted */
		const char *stored;
	} cases[] = {
		{"https://127.0.0.1:1//", nullptr, "https://127.0.0.1:1"},
		{"http://localhost:1/", nullptr, "http://localhost:1"},
		{"http://LOCALHOST", nullptr, "http://LOCALHOST"},
		{"http://127.0.0.1:1", nullptr, "http://127.0.0.1:1"},
		{"http://10.0.0.1", "invalid_url", nullptr},
		{"http://example.com", "invalid_url", nullptr},
		{"ftp://127.0.0.1", "invalid_url", nullptr},
		{"https://a b", "invalid_url", nullptr},
		{"https://", "invalid_url", nullptr},
	};
	// The client is not stopped between cases, so each accepted URL must also take the place of
	// the one before it in prov.status.
	for (const Case &c : cases) {
		const Json r = prov_start(c.url);
		EXPECT_EQ(!c.error, r.boolean("ok")) << c.url << r.text();
		if (c.error)
			EXPECT_EQ(c.error, r.str("error")) << c.url;
		else
			EXPECT_EQ(c.stored, core.command("prov.status")
				  .obj("data").str("url")) << c.url;
	}
}

TEST_F(Prov, EnrolmentRefusesBadTokensAndASecondEnrolment)
{
	start_core();
	EXPECT_EQ("not_started", core.command("prov.enroll",
		"\"token\":\"KEY-1\"").str("error"));
	enrol_by_key();
	// The service knows this key, so "already_enrolled" below is the client's own answer and not
	// the service turning down an unknown key.
	service.provisioning().add_activation_key("OTHER");
	// The client is enrolled for all of these, so the rows also show the order of its checks: a
	// malformed token is "invalid" before the enrolment is looked at. 33 characters are too many
	// and 32 are not. The backslashes pass through C++ and then JSON, and one is left in the
	// token.
	struct Case {
		std::string token;
		const char *error;
	} cases[] = {
		{std::string(33, 'k'), "invalid"},
		{"a\\\\b", "invalid"},
		{"", "invalid"},
		{"OTHER", "already_enrolled"},
		{std::string(32, 'k'), "already_enrolled"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.error, core.command("prov.enroll", "\"token\":\"" +
			  c.token + "\"").str("error")) << c.token;
}

TEST_F(Prov, RequestsCarryTheFixedHeadersAndTheDeviceCredential)
{
	start_core();
	enrol_by_key();
	// No identity exists yet when a code is asked for, so this request can carry no credential.
	const auto pairing = service.routes().requests("POST", "/v1/pairing");
	ASSERT_FALSE(pairing.empty());
	EXPECT_FALSE(pairing[0].has_header("Authorization"));
	EXPECT_EQ("{\"device\":{\"host\":\"test-host\"}}", pairing[0].body);
	EXPECT_EQ("application/json", pairing[0].header("Content-Type"));

	const auto config = service.routes().requests("GET", "/v1/config");
	ASSERT_FALSE(config.empty());
	// The first fetch, made with no configuration held and no language set, so neither header that
	// depends on them may appear.
	const svc::Request &r = config[0];
	const Json id(read_text_file(data_file("prov/identity.json")));
	EXPECT_EQ("Bearer " + id.str("device_id") + "." +
		  id.str("device_secret"), r.header("Authorization"));
	EXPECT_EQ("Sulvan Ilo/0.1.92", r.header("User-Agent"));
	EXPECT_FALSE(r.has_header("Content-Type"));
	EXPECT_FALSE(r.has_header("Accept-Language"));
	EXPECT_FALSE(r.has_header("If-None-Match"));

	ASSERT_TRUE(core.command("prov.language", "\"language\":\"fr-CA\"")
			    .boolean("ok"));
	// config is a copy taken before the language was set, so index n is the first request after it
	// and the one that must carry the language.
	const size_t n = config.size();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(service.routes().wait("GET", "/v1/config", n + 1, ms(10000)));
	EXPECT_EQ("fr-CA", service.routes().requests("GET", "/v1/config")[n]
		  .header("Accept-Language"));
}

/* A stored pairing with more than a minute left is resumed and polled at
 * once; one the service no longer knows (it expired while the clock was
 * set back) is replaced by a new code. A file of an older version, with
 * the code's lifetime, reads as well. */
TEST_F(Prov, APairingFileWithMoreThanAMinuteLeftIsResumed)
{
	// left is the seconds until the stored code expires, and lifetime is a raw JSON member added
	// to the file. 61 and 60 sit on either side of the limit. 4200 is an hour more than a 600 s
	// code can have left, as after a clock set back; it is still resumed, and only the service's
	// 410 replaces it, so that row is both resumed and renewed.
	struct Case {
		int64_t left;
		const char *lifetime;
		int poll_status;
		bool resumed;
		bool renewed;
	} cases[] = {{61, "", 200, true, false},
		     {60, "", 200, false, true},
		     {600, ",\"expires_in\":600", 200, true, false},
		     {4200, ",\"expires_in\":600", 200, true, false},
		     {4200, "", 410, true, true}};
	for (const Case &c : cases) {
		// The core is stopped before the file is written, so that it reads it at its next start
		// and cannot overwrite it meanwhile. The poll's script has no count and is cleared before
		// this case sets its own status.
		core.stop();
		service.routes().clear_scripts();
		service.routes().script("GET", "/v1/pairing/p77",
			{c.poll_status, c.poll_status == 200
				? "{\"status\":\"pending\"}"
				: "{\"error\":{\"code\":\"expired\"}}"});
		const size_t posts = service.routes().count("POST", "/v1/pairing");
		clock.set_now(1800000000);
		// The results are ignored because both directories exist from the second case on; a real
		// failure shows in the write that follows.
		mkdir(data_dir().c_str(), 0700);
		mkdir(data_file("prov").c_str(), 0700);
		ASSERT_TRUE(write_text_file(data_file("prov/pairing.json"),
			"{\"pairing_id\":\"p77\",\"code\":\"OLD-0001\","
			"\"expires_at\":" + std::to_string(1800000000 + c.left) +
			c.lifetime + ",\"signin\":false}"));
		start_core();
		const size_t from = core.event_count();
		ASSERT_TRUE(prov_start().boolean("ok"));
		const Json p = wait("prov.pairing", from);
		ASSERT_TRUE(p.valid()) << c.left;
		EXPECT_EQ(c.resumed, p.str("code") == "OLD-0001") << c.left;
		if (c.resumed) {
			// Worked out from expires_at and the fixed clock: 4200 is announced as 4200 and not
			// cut to the stored lifetime of 600.
			EXPECT_EQ(c.left, p.num("expires_in"));
			EXPECT_TRUE(service.routes().wait("GET", "/v1/pairing/p77",
							  1, ms(10000)));
		}
		if (c.renewed) {
			EXPECT_TRUE(service.routes().wait("POST", "/v1/pairing",
							  posts + 1, ms(10000)));
		}
		// The exact count also catches a resumed pairing that asks for a new code it does not
		// need.
		EXPECT_EQ(posts + (c.renewed ? 1 : 0),
			  service.routes().count("POST", "/v1/pairing"));
	}
}

/* The pairing file holds its members in their order, and nothing else. */
TEST_F(Prov, APairingIsStoredWithItsFourMembers)
{
	// With the clock fixed the expiry is known in advance: 1800000000 plus the code's 600 s is
	// 1800000600.
	clock.set_now(1800000000);
	start_core();
	ASSERT_TRUE(prov_start().boolean("ok"));
	const Json p = wait("prov.pairing");
	ASSERT_TRUE(p.valid());
	const std::string text = read_text_file(data_file("prov/pairing.json"));
	// The raw text is compared because parsing it would hide the order of the members and any
	// extra one. The id is taken from the file itself; the code comes from the event, which ties
	// the file to what the user was shown.
	EXPECT_EQ("{\"pairing_id\":\"" + Json(text).str("pairing_id") +
		  "\",\"code\":\"" + p.str("code") +
		  "\",\"expires_at\":1800000600,\"signin\":true}", text);
}

TEST_F(Prov, FailedFetchesBackOffFromFiveSecondsToFiveMinutes)
{
	start_core();
	enrol_by_key();
	// Waits of up to 300 s pass at once, which covers the whole back-off. The ordinary poll of 900
	// s is longer and stays pending, so the list of waits ends with it.
	clock.shorten("prov.config", 300000);
	service.routes().script("GET", "/v1/config", {503, ""}, 8);
	const size_t before = clock.delays("prov.config").size();
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(wait("prov.config", from, ms(30000)).valid());
	/* The waits after the first failure of this sync, up to the poll
	 * set after the event. */
	std::vector<uint64_t> d;
	const auto deadline = std::chrono::steady_clock::now() + ms(10000);
	for (;;) {
		d = clock.delays("prov.config");
		// Waits set before the first failure, such as the poll after enrolment, are dropped by
		// starting at the first 5000. Until that one exists find returns the end, d becomes empty
		// and the loop goes round again.
		d.erase(d.begin(), std::find(d.begin() + (long)before, d.end(),
					     5000));
		if (d.size() >= 9 || std::chrono::steady_clock::now() > deadline)
			break;
		std::this_thread::sleep_for(ms(10));
	}
	// Eight failures give eight waits: 5 s doubles up to 160 s, the next would be 320 s and is
	// held at 300 s, and so is the eighth. The ninth is the poll after the success.
	EXPECT_EQ((std::vector<uint64_t>{5000, 10000, 20000, 40000, 80000,
					 160000, 300000, 300000, 900000}), d);
	/* Every failed fetch is said, at the pace of the back-off. */
	const std::vector<Json> errors = core.events_named("prov.error");
	EXPECT_EQ(8u, errors.size());
	for (const Json &e : errors) {
		EXPECT_EQ("config", e.str("op"));
		EXPECT_EQ(503, e.num("status"));
	}
}

TEST_F(Prov, TheEntityTagComesFromTheEtagAndA304StillApplies)
{
	start_core();
	// The body and the header name different revisions on purpose, so that each check below shows
	// which of the two was used.
	svc::Scripted cfg{200, "{\"revision\":\"from-body\",\"accounts\":[]}",
			  "from-header"};
	service.routes().script("GET", "/v1/config", cfg);
	enrol_by_key();
	EXPECT_FALSE(service.routes().requests("GET", "/v1/config")[0]
		     .has_header("If-None-Match"));
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	const Json ev = wait("prov.config", from);
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ("from-body", ev.str("revision"));
	const auto reqs = service.routes().requests("GET", "/v1/config");
	// The tag is held bare, as prov.status shows it, and gets the quotes that HTTP requires only
	// when it is sent.
	EXPECT_EQ("\"from-header\"", reqs.back().header("If-None-Match"));
	EXPECT_EQ("from-header", core.command("prov.status").obj("data")
		  .str("revision"));
}

TEST_F(Prov, DeviceReplacedRevokesAndPairsAgain)
{
	start_core();
	service.provisioning().set_directory(
		"{\"revision\":\"d1\",\"name\":\"Co\",\"entries\":[]}");
	service.provisioning().set_accounts(
		"[{\"line_id\":\"a\",\"username\":\"alice\","
		"\"domain\":\"127.0.0.1:9\"}]");
	enrol_by_key();
	// The directory has to be there before the revocation; otherwise finding no directory file
	// afterwards would prove nothing.
	ASSERT_TRUE(wait("directory.changed").valid());
	EXPECT_EQ(1, core.command("prov.status").obj("data").num("accounts"));
	const std::string device = service.provisioning().devices().at(0);

	service.provisioning().revoke(device, "device_replaced");
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	const Json revoked = wait("prov.revoked", from);
	ASSERT_TRUE(revoked.valid());
	EXPECT_EQ("device_replaced", revoked.str("reason"));
	// from leaves out the pairing of the first enrolment, so this is the new code, asked for after
	// the identity was given up.
	EXPECT_TRUE(wait("prov.pairing", from).valid());
	for (const char *f : {"prov/identity.json", "prov/config.json",
			      "prov/directory.json"})
		EXPECT_FALSE(file_exists(data_file(f))) << f;
	EXPECT_EQ(0, core.command("prov.status").obj("data").num("accounts"));
	EXPECT_EQ(0u, core.command("account.list").obj("data")
		  .obj("accounts").count());
}

TEST_F(Prov, Another401CodeIsOnlyAnError)
{
	start_core();
	enrol_by_key();
	// The status is 401 as for a revocation, but the code is not one that ends the enrolment: the
	// identity file and the active state must outlast it.
	service.provisioning().revoke(service.provisioning().devices().at(0),
				      "expired_token");
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	const Json err = wait_with("prov.error", "op", "config", from);
	ASSERT_TRUE(err.valid());
	EXPECT_EQ(401, err.num("status"));
	EXPECT_EQ("expired_token", err.str("code"));
	EXPECT_TRUE(core.events_named("prov.revoked").empty());
	EXPECT_TRUE(file_exists(data_file("prov/identity.json")));
	EXPECT_EQ("active", core.command("prov.status").obj("data").str("state"));
}

TEST_F(Prov, StopCancelsTheRequestsInFlight)
{
	start_core();
	enrol_by_key();
	svc::Scripted slow{200, "{\"revision\":\"x\"}"};
	// The reply is a valid configuration and would raise prov.config if it were handled. Its 800
	// ms leave time to stop the client after the request has arrived, and they are well within the
	// 2 s watched below.
	slow.delay_ms = 800;
	service.routes().script("GET", "/v1/config", slow);
	const size_t n = service.routes().count("GET", "/v1/config");
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(service.routes().wait("GET", "/v1/config", n + 1, ms(10000)));
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	/* Long after the reply came: no handler ran. */
	EXPECT_FALSE(core.wait_for([](const Json &e) {
		return e.str("ev") == "prov.config" ||
		       e.str("ev") == "prov.error";
	}, ms(2000), from).valid());
	EXPECT_EQ("off", core.command("prov.status").obj("data").str("state"));
}

/* The change goes with the revision held; an answer that names that
 * revision asks for no early fetch. */
TEST_F(Prov, AUsersChangeOfAProvisionedSettingGoesToTheService)
{
	service.provisioning().set_settings(
		"{\"account.display_name\":{\"v\":\"\",\"edit\":true}}");
	start_core();
	enrol_by_key();
	const std::string etag = core.command("prov.status").obj("data")
		.str("revision");
	// The answer names the revision the client already holds, so there is nothing newer for it to
	// fetch.
	service.routes().script("PATCH", "/v1/settings", {200,
		"{\"accepted\":[\"account.display_name\"],\"rejected\":[],"
		"\"revision\":\"" + etag + "\"}"}, 1);
	const size_t fetches = service.routes().count("GET", "/v1/config");
	const size_t timers = clock.delays("prov.config").size();
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("settings.set", "\"key\":\"account.display_name"
				 "\",\"value\":\"Ada\"").boolean("ok"));
	ASSERT_TRUE(service.routes().wait("PATCH", "/v1/settings", 1, ms(10000)));
	const Json body(service.routes().requests("PATCH", "/v1/settings")
			.at(0).body);
	EXPECT_EQ(etag, body.str("base_revision"));
	ASSERT_EQ(1u, body.obj("changes").count());
	/* The answer is applied: the settings are announced again. */
	int changed = 0;
	// The change made here announces the settings once and the service's answer a second time;
	// waiting for the second makes sure the answer has been dealt with before the checks that
	// nothing else happened.
	ASSERT_TRUE(core.wait_for([&changed](const Json &e) {
		return e.str("ev") == "settings.changed" && ++changed == 2;
	}, ms(10000), from).valid());
	// Only waits set since the change are searched. An early fetch would show as a wait of 1000 ms
	// here, or as one more GET in the count below.
	const std::vector<uint64_t> d = clock.delays("prov.config");
	EXPECT_EQ(d.end(), std::find(d.begin() + (long)timers, d.end(), 1000u));
	EXPECT_EQ(fetches, service.routes().count("GET", "/v1/config"));
	EXPECT_TRUE(core.events_named("prov.error").empty());
}

/* A change the service accepted is the service's from then on: the next
 * configuration holds it, and it stays through later syncs. */
TEST_F(Prov, AnAcceptedChangeStaysThroughTheNextSyncs)
{
	start_core();
	enrol_by_key();
	// A text, a boolean and a number, one for each branch of value_text; the values are JSON as
	// sent, quotes included.
	const struct {
		const char *key, *value;
	} changes[] = {
		{"calls.caller_id_mode", "\"ask\""},
		{"audio.auto_gain", "false"},
		{"diag.call_recording_hours", "6"},
	};
	for (const auto &c : changes) {
		SCOPED_TRACE(c.key);
		// prov.status gives the entity tag and the event the body's revision, so comparing them
		// needs a service that uses one text for both, unlike the scripted reply in the entity tag
		// test.
		const std::string held = core.command("prov.status")
			.obj("data").str("revision");
		size_t from = core.event_count();
		ASSERT_TRUE(core.command("settings.set", std::string("\"key\":\"") +
					 c.key + "\",\"value\":" + c.value)
			    .boolean("ok"));
		/* The answer names the revision that holds the change. */
		ASSERT_TRUE(core.wait_for([&held](const Json &e) {
			return e.str("ev") == "prov.config" &&
			       e.str("revision") != held;
		}, ms(15000), from).valid());
		// The second round runs with nothing new at the service, which catches a value that is
		// kept by one sync and dropped by the next.
		for (int sync = 0; sync < 2; sync++) {
			from = core.event_count();
			ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
			ASSERT_TRUE(wait("prov.config", from).valid());
			const Json entry = core.command("settings.list")
				.obj("data").obj("settings").obj(c.key);
			EXPECT_EQ("provisioned", entry.str("src")) << sync;
			EXPECT_EQ(c.value, value_text(entry)) << sync;
		}
	}
	EXPECT_TRUE(core.events_named("settings.rejected").empty());
}

TEST_F(Prov, ResetForgetsTheComputerAndPairsAgain)
{
	start_core();
	EXPECT_EQ("not_started", core.command("prov.reset").str("error"));
	enrol_by_key();
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.reset").boolean("ok"));
	// The new code is waited for before the files are looked at, so the checks see the state after
	// the reset and not the middle of it.
	EXPECT_TRUE(wait("prov.pairing", from).valid());
	EXPECT_FALSE(file_exists(data_file("prov/identity.json")));
	EXPECT_FALSE(file_exists(data_file("prov/config.json")));
	EXPECT_EQ("pairing", core.command("prov.status").obj("data").str("state"));
}

TEST_F(Prov, StartAgainWithTheStoredIdentityActivatesAtOnce)
{
	start_core();
	enrol_by_key();
	core.stop();
	// Counted while the core is stopped, so that no request can slip in between the count and the
	// restart.
	const size_t posts = service.routes().count("POST", "/v1/pairing");
	start_core();
	ASSERT_TRUE(prov_start().boolean("ok"));
	EXPECT_TRUE(wait_with("prov.state", "state", "active").valid());
	EXPECT_EQ(posts, service.routes().count("POST", "/v1/pairing"));
}

TEST_F(Prov, TheDirectoryIsFetchedPerRevisionAndStored)
{
	start_core();
	service.provisioning().set_directory(
		"{\"revision\":\"d1\",\"name\":\"Co\",\"entries\":"
		"[{\"name\":\"Bob\",\"number\":\"+1 514 555 0102\"}]}");
	enrol_by_key();
	const Json changed = wait("directory.changed");
	ASSERT_TRUE(changed.valid());
	EXPECT_EQ("d1", changed.str("revision"));
	EXPECT_EQ("Co", core.command("directory.get").obj("data").str("name"));
	const size_t gets = service.routes().count("GET", "/v1/directory");
	size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(wait("prov.config", from).valid());
	// The configuration still names revision d1, so the sync must not download the directory
	// again.
	EXPECT_EQ(gets, service.routes().count("GET", "/v1/directory"));

	service.provisioning().set_directory("");
	from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	const Json gone = wait("directory.changed", from);
	ASSERT_TRUE(gone.valid());
	// The removal is told by the same event as a change; the absent revision is what marks it.
	EXPECT_FALSE(gone.has("revision"));
	EXPECT_EQ("no_directory", core.command("directory.get").str("error"));
}

TEST_F(Prov, NoSecretReachesAnEventOrTheLog)
{
	start_core();
	enrol_by_key();
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(wait("prov.config", from).valid());
	const std::string secret = device_secret();
	// find reports an empty text at position 0, so without this stop a missing secret would look
	// like a leaked one.
	ASSERT_FALSE(secret.empty());
	// Log lines are events too, so this one text covers both the events and the log.
	const std::string text = all_events();
	EXPECT_EQ(std::string::npos, text.find(secret));
	EXPECT_EQ(std::string::npos, text.find("KEY-1"));
}

TEST_F(Prov, StateFilesAreTheOwnersAlone)
{
	start_core();
	enrol_by_key();
	for (const char *f : {"prov/identity.json", "prov/config.json"}) {
		struct stat st = {};
		ASSERT_EQ(0, stat(data_file(f).c_str(), &st)) << f;
		// The mask drops the file type and keeps the permission bits. The comparison is exact: the
		// owner may read and write, and a single bit for group or others fails it.
		EXPECT_EQ(0600u, st.st_mode & 0777u) << f;
	}
}

} // namespace
