// The configuration fetch against the local service over real HTTPS: one
// at a time, whatever asks for it ("prov.sync" while a fetch is on its
// way joins that one, and the retries keep their back-off), at once on a
// sync while only a failure's retry is due, and on a push wake-up too.
#include "service_fixture.h"

#include <string>
#include <vector>

namespace {

class ConfigFetch : public ServiceFixture {
protected:
	size_t fetches()
	{
		return service.routes().count("GET", "/v1/config");
	}

	void sync_times(int n)
	{
		for (int i = 0; i < n; i++)
			ASSERT_TRUE(core.command("prov.sync").boolean("ok")) << i;
	}

	/* The waits asked for the configuration timer from index `from` of
	 * its delays on that are retries (the poll waits 15 minutes). */
	std::vector<uint64_t> retries(size_t from) const
	{
		std::vector<uint64_t> out;
		const std::vector<uint64_t> all = clock.delays("prov.config");
		for (size_t i = from; i < all.size(); i++)
			if (all[i] <= 300000)
				out.push_back(all[i]);
		return out;
	}
};

/* Two failures, then the configuration: twenty syncs beside each fetch
 * join it, and the retries keep their 5 s, then 10 s. */
TEST_F(ConfigFetch, SyncsJoinTheFetchOnItsWay)
{
	start_core();
	enrol_by_key();
	clock.shorten("prov.config", 300000);
	service.routes().script("GET", "/v1/config", {503, ""}, 2);
	service.routes().hold("GET", "/v1/config", 3);
	const size_t before = fetches();
	const size_t timers = clock.delays("prov.config").size();
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	for (size_t fetch = 1; fetch <= 3; fetch++) {
		ASSERT_TRUE(service.routes().wait_held(1, ms(15000))) << fetch;
		sync_times(20);
		EXPECT_EQ(before + fetch, fetches()) << fetch;
		service.routes().release();
	}
	ASSERT_TRUE(wait("prov.config", from).valid());
	EXPECT_EQ(before + 3, fetches());
	EXPECT_EQ((std::vector<uint64_t>{5000, 10000}), retries(timers));
}

/* After each failure, whatever failed, a sync fetches at once: the retry
 * that was due is cancelled (here it would wait a day), and each failure
 * advances the back-off. */
TEST_F(ConfigFetch, ASyncAfterAFailureFetchesAtOnce)
{
	start_core();
	enrol_by_key();
	clock.hold("prov.config");
	const svc::Scripted bad[] = {
		{503, ""}, {500, "{}"}, {200, "<html>down</html>"},
		{404, "{\"error\":{\"code\":\"not_found\"}}"},
		{200, "{\"revision\":5}"}, {429, ""},
	};
	size_t asked = fetches();
	const size_t timers = clock.delays("prov.config").size();
	for (const svc::Scripted &reply : bad) {
		SCOPED_TRACE(reply.status);
		service.routes().script("GET", "/v1/config", reply, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
		EXPECT_TRUE(service.routes().wait("GET", "/v1/config", ++asked,
						  ms(15000)));
		ASSERT_TRUE(wait_with("prov.error", "op", "config", from)
			    .valid());
	}
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(wait("prov.config", from).valid());
	EXPECT_EQ(asked + 1, fetches());
	EXPECT_EQ((std::vector<uint64_t>{5000, 10000, 20000, 40000, 80000,
					 160000}), retries(timers));
}

/* A push wakes the provisioning client whether or not the lines use
 * push: more than 10 s after its last such fetch, it fetches at once and
 * says so in the log. */
TEST_F(ConfigFetch, APushWakeFetchesWithOrWithoutAToken)
{
	start_core();
	enrol_by_key();
	const struct {
		const char *token;   /* null: none set */
		const char *error;   /* of "push.wake"; null: it succeeds */
	} cases[] = {
		{nullptr, "not_active"},
		{"t0k3n", nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.token ? "with a token" : "without a token");
		if (c.token) {
			ASSERT_TRUE(core.command("push.set", std::string(
				"\"token\":\"") + c.token + "\"").boolean("ok"));
		}
		clock.advance_ms(12000);
		const size_t before = fetches();
		const size_t from = core.event_count();
		const Json r = core.command("push.wake");
		if (c.error)
			EXPECT_EQ(c.error, r.str("error")) << r.text();
		else
			EXPECT_TRUE(r.boolean("ok")) << r.text();
		EXPECT_TRUE(core.wait_for([](const Json &ev) {
			return ev.str("ev") == "log" &&
			       ev.str("msg") == "prov: woken by a push: fetch";
		}, ms(15000), from).valid());
		EXPECT_TRUE(service.routes().wait("GET", "/v1/config",
						  before + 1, ms(15000)));
		EXPECT_TRUE(wait("prov.config", from).valid());
	}
}

} // namespace
