// The local identity service's sign-ins across its runs: with a state
// file, a session signed in before a restart renews after it (once: the
// refresh token turns over), one signed out stays out, and a file that is
// no such state is refused and left as it was. Without one, a restart
// forgets every session.
#include "identity.h"
#include "json_text.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

/* One run of the identity service, its routes answered in-process. */
struct IdentityRun {
	svc::Identity identity;
	svc::RouteTable routes;

	explicit IdentityRun(const std::string &state = "")
	{
		identity.install(routes);
		if (!state.empty())
			kept = identity.keep_state(state);
	}

	svc::Response post(const std::string &path, const std::string &token)
	{
		svc::Request r;
		r.method = "POST";
		r.path = r.target = path;
		r.body = "{\"refresh_token\":" + svc::jstr(token) + "}";
		return routes.dispatch(r);
	}

	/* The new refresh token of a renewal; "" when refused. */
	std::string renew(const std::string &token)
	{
		const svc::Response rsp = post("/refresh", token);
		return rsp.status == 200 ? svc::jget(rsp.body, "refresh_token") : "";
	}

	bool kept = false;
};

TEST(IdentityState, ASessionOutlivesARestart)
{
	TempDir dir;
	const std::string state = dir.file("service-state.json.signins");
	std::string token;
	{
		IdentityRun first(state);
		ASSERT_TRUE(first.kept);
		token = first.renew(first.identity.issue_refresh_token());
		ASSERT_FALSE(token.empty());
	}
	struct stat st = {};
	ASSERT_EQ(0, stat(state.c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777u);

	IdentityRun second(state);
	ASSERT_TRUE(second.kept);
	const std::string next = second.renew(token);
	EXPECT_FALSE(next.empty());
	/* Turned over: the old one is spent, in this run and the next. */
	EXPECT_EQ("", second.renew(token));
	IdentityRun third(state);
	EXPECT_EQ("", third.renew(token));
	EXPECT_FALSE(third.renew(next).empty());
}

TEST(IdentityState, ASignOutOutlivesARestart)
{
	TempDir dir;
	const std::string state = dir.file("signins");
	std::string revoked, everyone;
	{
		IdentityRun first(state);
		revoked = first.identity.issue_refresh_token();
		EXPECT_EQ(200, first.post("/revoke", revoked).status);
	}
	EXPECT_EQ("", IdentityRun(state).renew(revoked));
	{
		IdentityRun second(state);
		everyone = second.identity.issue_refresh_token();
		second.identity.revoke_all();
	}
	EXPECT_EQ("", IdentityRun(state).renew(everyone));
}

TEST(IdentityState, WithoutAStateARestartForgets)
{
	std::string token;
	{
		IdentityRun first;
		token = first.identity.issue_refresh_token();
	}
	IdentityRun second;
	EXPECT_EQ(401, second.post("/refresh", token).status);
}

TEST(IdentityState, AFileOfAnotherKindIsRefusedAndKept)
{
	TempDir dir;
	for (const std::string &text : {std::string("not json"), std::string("{\"next\":3}"),
				       std::string("{\"refresh_tokens\":\"abc\"}")}) {
		const std::string state = dir.file("other");
		ASSERT_TRUE(write_text_file(state, text));
		IdentityRun run(state);
		EXPECT_FALSE(run.kept) << text;
		EXPECT_EQ(text, read_text_file(state));
	}
}

} // namespace
