// The sign-in client against the local identity service: the browser's
// part is played with libcurl (login page, redirect to the core's loopback
// listener), the tokens go to the provisioning client's sign-in requests.
#include "service_fixture.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Plays the browser's side of a sign-in and watches what the core does with the tokens.
// "iam.login" gives a URL, browse() follows it to the login page and on to the core's listener,
// the core trades the code at /token, and an "iam.state" event tells that it is signed in. Later
// tests make the core use its token through "prov.signin.list" and compare the Authorization
// headers that reach the service. Expiry and the limit on a pending sign-in are driven by the test
// clock, and restarts show what is kept on disk.
struct Page {
	long status = 0;
	std::string body;
};

// The write callback for libcurl, which may call it several times for one body; returning anything
// but the full byte count would make it abort the transfer.
size_t collect(char *p, size_t size, size_t n, void *arg)
{
	((std::string *)arg)->append(p, size * n);
	return size * n;
}

/* What a browser gets at url, following redirects. */
Page browse(const std::string &url, const std::string &ca_file)
{
	// A failed transfer leaves status at 0, so the callers' comparison with 200 or 404 fails
	// without a separate error path.
	Page page;
	CURL *c = curl_easy_init();
	curl_easy_setopt(c, CURLOPT_URL, url.c_str());
	curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
	curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
	// Goes to the hosts directly even when the environment names a proxy, which could not reach
	// this computer's loopback listener.
	curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
	curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
	curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
	curl_easy_setopt(c, CURLOPT_WRITEDATA, &page.body);
	// With redirects followed, this is the status of the last response, the listener's page and
	// not the redirect before it.
	if (curl_easy_perform(c) == CURLE_OK)
		curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &page.status);
	curl_easy_cleanup(c);
	return page;
}

/* The value of a query parameter of url (undecoded). */
std::string param(const std::string &url, const std::string &name)
{
	const size_t at = url.find(name + "=");
	if (at == std::string::npos)
		return "";
	const size_t start = at + name.size() + 1;
	// For the last parameter find() gives npos, and the huge length makes substr() run to the end:
	// in "a?state=xy", "state" is at 2, the value starts at 8 and is "xy".
	return url.substr(start, url.find('&', start) - start);
}

std::string pct_decode(const std::string &s)
{
	std::string out;
	for (size_t i = 0; i < s.size(); i++) {
		// Decodes only when two characters follow the percent sign: "%3A" becomes ":", while a
		// trailing "%3" is copied as it is. Two characters that are not hexadecimal make stoi
		// throw.
		if (s[i] == '%' && i + 2 < s.size()) {
			out += (char)std::stoi(s.substr(i + 1, 2), nullptr, 16);
			i += 2;
		}
		else
			out += s[i];
	}
	return out;
}

class Iam : public ServiceFixture {
protected:
	void SetUp() override
	{
		ServiceFixture::SetUp();
		start_core();
		/* The sign-in requests go to the provisioning service. */
		ASSERT_TRUE(prov_start().boolean("ok"));
	}

	/* "iam.login" through the loopback listener, the browser sent to
	 * the login page; waits until signed in. */
	void sign_in()
	{
		// Taken before the login, so that an "iam.state" event from an earlier sign-in cannot end
		// the wait below.
		const size_t from = core.event_count();
		const std::string url = login();
		const Page page = browse(url, service.ca_file());
		EXPECT_EQ(200, page.status);
		EXPECT_NE(std::string::npos, page.body.find("Connecté"));
		ASSERT_TRUE(core.wait_for([](const Json &e) {
			return e.str("ev") == "iam.state" &&
			       e.boolean("signed_in");
		}, ms(15000), from).valid());
	}

	// Starts a sign-in and returns the page to open, without visiting it. The arguments are extra
	// JSON members: with none the redirect goes to the loopback listener, with "redirect" to the
	// address given.
	std::string login(const std::string &args = "")
	{
		const Json r = core.command("iam.login", args);
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		return r.obj("data").str("url");
	}

	/* Asks for a token through "prov.signin.list"; the softphones
	 * request it caused. */
	svc::Request token_use()
	{
		// The count before the command is also the index of the request it causes: after two
		// earlier ones, this waits for a third and returns at(2).
		const size_t n = service.routes().count("GET", "/v1/signin/softphones");
		EXPECT_TRUE(core.command("prov.signin.list").boolean("ok"));
		EXPECT_TRUE(service.routes().wait("GET", "/v1/signin/softphones",
						  n + 1, ms(15000)));
		return service.routes().requests("GET", "/v1/signin/softphones")
			.at(n);
	}

	size_t refreshes()
	{
		return service.routes().count("POST", "/refresh");
	}
};

TEST_F(Iam, SignsInThroughTheLoopbackListenerWithPkce)
{
	service.identity().set_email("ada@example.com");
	sign_in();
	const Json st = core.command("iam.state").obj("data");
	EXPECT_TRUE(st.boolean("signed_in"));
	EXPECT_FALSE(st.boolean("pending"));
	EXPECT_EQ("ada@example.com", st.str("email"));
	const svc::Request tok = service.routes().requests("POST", "/token").at(0);
	EXPECT_EQ("application/x-www-form-urlencoded", tok.header("Content-Type"));
	EXPECT_EQ("Sulvan Ilo/0.1.92", tok.header("User-Agent"));
}

TEST_F(Iam, ACallbackWithAnotherStateKeepsTheSignInPending)
{
	const std::string url = login();
	const std::string redirect = pct_decode(param(url, "return_to"));
	ASSERT_EQ(0u, redirect.rfind("http://127.0.0.1:", 0)) << redirect;

	// The path is right and the state wrong: the listener answers with an ordinary page, but one
	// that says the sign-in is not finished.
	const Page wrong = browse(redirect + "?code=abc&state=not-ours",
				  service.ca_file());
	EXPECT_EQ(200, wrong.status);
	EXPECT_NE(std::string::npos, wrong.body.find("non terminée"));
	// The opposite case: the state is right but the last part of the path is replaced, so the
	// listener has no such page.
	EXPECT_EQ(404, browse(redirect.substr(0, redirect.rfind('/')) +
			      "/other?code=abc&state=" + param(url, "state"),
			      service.ca_file()).status);
	EXPECT_TRUE(core.command("iam.state").obj("data").boolean("pending"));
	// Neither visit may spend a code: the exchange starts only for a matching redirect.
	EXPECT_EQ(0u, service.routes().count("POST", "/token"));

	/* The right redirect still completes it. */
	EXPECT_EQ(200, browse(url, service.ca_file()).status);
	EXPECT_TRUE(core.wait_for([](const Json &e) {
		return e.str("ev") == "iam.state" && e.boolean("signed_in");
	}, ms(15000)).valid());
}

TEST_F(Iam, AnErrorRedirectEndsTheSignIn)
{
	// This redirect does not lead to the listener, so the test hands the URL to the core itself
	// with "iam.callback".
	const std::string url = login("\"redirect\":\"svilo://oauth\"");
	const Json r = core.command("iam.callback",
		"\"url\":\"svilo://oauth?error=access%20denied&state=" +
		param(url, "state") + "\"");
	EXPECT_EQ("failed", r.str("error"));
	const Json failed = core.wait_event("iam.failed");
	// The code reaches the event percent-decoded: "access%20denied" was sent.
	EXPECT_EQ("access denied", failed.str("code"));
	EXPECT_FALSE(core.command("iam.state").obj("data").boolean("pending"));
	// The error has used up the sign-in, so a later callback finds none to complete, whatever it
	// carries.
	EXPECT_EQ("not_pending", core.command("iam.callback",
		"\"url\":\"svilo://oauth?code=x\"").str("error"));
}

/* Any program of this computer can reach the listener: an error without
 * the sign-in's state is not the sign-in server's, and ends nothing. */
TEST_F(Iam, AnErrorRedirectWithoutOurStateIsIgnored)
{
	const std::string url = login();
	const std::string redirect = pct_decode(param(url, "return_to"));
	const std::string state = param(url, "state");
	// State absent, wrong and empty: an empty value must not pass for a match any more than a
	// missing one.
	for (const std::string query : {"error=access_denied",
					"error=access_denied&state=not-ours",
					"state=&error=access_denied"}) {
		const Page page = browse(redirect + "?" + query,
					 service.ca_file());
		EXPECT_NE(std::string::npos, page.body.find("non terminée"))
			<< query;
		EXPECT_TRUE(core.command("iam.state").obj("data")
			    .boolean("pending")) << query;
	}
	EXPECT_TRUE(core.events_named("iam.failed").empty());

	/* The server's own error, with the state, ends it. */
	browse(redirect + "?error=access_denied&state=" + state,
	       service.ca_file());
	EXPECT_EQ("access_denied", core.wait_event("iam.failed").str("code"));
	EXPECT_FALSE(core.command("iam.state").obj("data").boolean("pending"));
}

TEST_F(Iam, ATokenIsRefreshedOnlyWithAMinuteOrLessLeft)
{
	// Set before signing in, so that the first token is issued with it. An equal header afterwards
	// means the same token was used again, a different one that it was replaced.
	service.identity().set_lifetime(120);
	sign_in();
	const std::string first = token_use().header("Authorization");
	EXPECT_EQ(0u, refreshes());

	clock.advance_ms(59000);          /* 61 s left: reused */
	EXPECT_EQ(first, token_use().header("Authorization"));
	EXPECT_EQ(0u, refreshes());

	clock.advance_ms(1000);           /* 60 s left: refreshed */
	EXPECT_NE(first, token_use().header("Authorization"));
	EXPECT_EQ(1u, refreshes());
}

TEST_F(Iam, TwoWaitersShareOneRefresh)
{
	sign_in();
	clock.advance_ms(3600 * 1000);
	const size_t n = service.routes().count("GET", "/v1/signin/softphones");
	ASSERT_TRUE(core.command("prov.signin.list").boolean("ok"));
	// Sent without waiting for the first list, so that both need a new token at about the same
	// time; a refresh for each would show as a count of 2.
	ASSERT_TRUE(core.command("prov.signin.list").boolean("ok"));
	ASSERT_TRUE(service.routes().wait("GET", "/v1/signin/softphones", n + 2,
					  ms(15000)));
	EXPECT_EQ(1u, refreshes());
	const auto uses = service.routes().requests("GET", "/v1/signin/softphones");
	// The two new requests are at n and n + 1, and the same header shows that both used the token
	// of the one refresh.
	EXPECT_EQ(uses[n].header("Authorization"),
		  uses[n + 1].header("Authorization"));
	/* Both callers got their list. */
	const auto deadline = std::chrono::steady_clock::now() + ms(15000);
	// Polls the number of events, as waiting for a single one could not tell that the second
	// caller was served too. On a timeout the loop just ends and the check below fails.
	while (core.events_named("prov.signin.softphones").size() < 2 &&
	       std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(ms(10));
	EXPECT_EQ(2u, core.events_named("prov.signin.softphones").size());
}

TEST_F(Iam, ARefusedRefreshSignsOut)
{
	sign_in();
	service.identity().revoke_all();
	// Revoking alone would go unnoticed while the held token has time left; the hour makes the
	// core ask for a refresh, which is then refused.
	clock.advance_ms(3600 * 1000);
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.signin.list").boolean("ok"));
	// Both events are searched from the same index, so the test does not depend on which of them
	// comes first.
	const Json err = wait_with("prov.error", "op", "signin", from);
	EXPECT_EQ("signed_out", err.str("code"));
	EXPECT_EQ("refresh", wait("iam.failed", from).str("code"));
	EXPECT_FALSE(core.command("iam.state").obj("data").boolean("signed_in"));
}

TEST_F(Iam, TheSignInFileIsTheOwnersAlone)
{
	sign_in();
	struct stat st = {};
	ASSERT_EQ(0, stat(data_file("iam.json").c_str(), &st));
	// The mask drops the file type bits and leaves the permissions: read and write for the owner,
	// nothing for group and others.
	EXPECT_EQ(0600u, st.st_mode & 0777u);
	const Json saved(read_text_file(data_file("iam.json")));
	EXPECT_FALSE(saved.str("refresh_token").empty());
	// The verifier belongs to a sign-in under way and must be gone from the file once that has
	// completed.
	EXPECT_FALSE(saved.has("pending_verifier"));
}

TEST_F(Iam, SignInToEnrolAComputer)
{
	sign_in();
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.signin.list").boolean("ok"));
	const Json list = wait("prov.signin.softphones", from);
	ASSERT_EQ(1u, list.obj("softphones").count());
	ASSERT_TRUE(core.command("prov.signin.enroll",
				 "\"endpoint_id\":\"ep-1\"").boolean("ok"));
	const Json active = wait_with("prov.state", "state", "active", from);
	EXPECT_EQ("ep-1", active.str("endpoint_id"));
}

TEST_F(Iam, ASignInWithAGivenRedirectOutlivesARestart)
{
	// With a redirect of its own the sign-in does not depend on a listener, so it can be completed
	// after a restart and is kept.
	login("\"redirect\":\"svilo://oauth\"");
	core.stop();
	clock.set_now(clock.now() + 300);
	// Must come before the start, which sets the timer again. The wait is cut short for the test,
	// while delays() still lists the lengths asked for: 600 s, then 600 - 300 = 300 s.
	clock.shorten("iam.pending");
	start_core();
	/* Restored: it ends when its ten minutes are over. */
	EXPECT_EQ("timeout", wait("iam.failed").str("code"));
	/* The whole wait at login, what was left of it after the restart. */
	EXPECT_EQ((std::vector<uint64_t>{600000, 300000}),
		  clock.delays("iam.pending"));
	EXPECT_FALSE(core.command("iam.state").obj("data").boolean("pending"));
}

/* A restart after the clock was set back: the sign-in waits at most its
 * ten minutes from the restart, never the step on top of them. */
TEST_F(Iam, ASignInRestoredAfterTheClockWentBackWaitsItsTimeOnly)
{
	// Ten minutes and a year back. Counting to the saved end alone would give 600 + 600 = 1200 s
	// in the first round; the wait must stay at 600 s in both.
	for (const int64_t back_s : {600L, 365L * 86400}) {
		login("\"redirect\":\"svilo://oauth\"");
		core.stop();
		clock.set_now(clock.now() - back_s);
		start_core();
		EXPECT_TRUE(core.command("iam.state").obj("data")
				    .boolean("pending")) << back_s;
		EXPECT_EQ(600000u, clock.delays("iam.pending").back()) << back_s;
		// Clears the sign-in for the next round, then starts provisioning again as SetUp does,
		// since the core was restarted.
		ASSERT_TRUE(core.command("iam.logout").boolean("ok"));
		ASSERT_TRUE(prov_start().boolean("ok"));
	}
}

TEST_F(Iam, ALoopbackSignInIsNotRestored)
{
	// No redirect is given, so this sign-in relies on the listener, which ended with the core;
	// unlike the one above, it must not come back as pending.
	login();
	core.stop();
	start_core();
	EXPECT_FALSE(core.command("iam.state").obj("data").boolean("pending"));
}

TEST_F(Iam, LogoutRevokesAndForgets)
{
	sign_in();
	ASSERT_TRUE(core.command("iam.logout").boolean("ok"));
	// The command's reply does not show that the service was told, so the revocation is waited for
	// separately.
	EXPECT_TRUE(service.routes().wait("POST", "/revoke", 1, ms(10000)));
	EXPECT_FALSE(core.command("iam.state").obj("data").boolean("signed_in"));
	EXPECT_EQ("", Json(read_text_file(data_file("iam.json")))
		  .str("refresh_token"));
}

} // namespace
