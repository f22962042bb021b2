// The user's changes of provisioned settings against configurations that
// cross them on the way: the local service keeps what it accepted (as the
// hosted service does), and a held reply lets a configuration that the
// service made before it took a change arrive after the change was
// accepted.
#include "service_fixture.h"

#include <thread>

namespace {

class SettingsSync : public ServiceFixture {
protected:
	void SetUp() override
	{
		ServiceFixture::SetUp();
		ASSERT_TRUE(service.provisioning().keep_state(
			dir.path() + "/service-state.json"));
		service.provisioning().set_settings(
			"{\"dnd.mode\":{\"v\":\"on\",\"edit\":true}}");
	}

	/* The resolved entry of key. */
	Json setting(const char *key)
	{
		return core.command("settings.list").obj("data")
			.obj("settings").obj(key);
	}

	/* Waits until the configuration timer was set to ms after the
	 * delays it had at index from. */
	bool timer_set(size_t from, uint64_t ms_asked)
	{
		const auto deadline = std::chrono::steady_clock::now() +
				      ms(15000);
		while (std::chrono::steady_clock::now() < deadline) {
			const auto d = clock.delays("prov.config");
			for (size_t i = from; i < d.size(); i++)
				if (d[i] == ms_asked)
					return true;
			std::this_thread::sleep_for(ms(5));
		}
		return false;
	}

	/* A fetch that the service answers as it stands now, and whose reply
	 * is held (with the replies to the next holds - 1 fetches); then the
	 * user's change of "dnd.mode" to "schedule", which the service
	 * accepts under a new revision. Returns the index of the first event
	 * after the fetch. */
	size_t change_behind_a_held_configuration(int holds = 1)
	{
		EXPECT_EQ("on", setting("dnd.mode").str("v"));
		service.routes().hold("GET", "/v1/config", holds);
		EXPECT_TRUE(core.command("prov.sync").boolean("ok"));
		EXPECT_TRUE(service.routes().wait_held(1, ms(15000)));
		held_revision = service.provisioning().revision();

		const size_t from = core.event_count();
		const size_t timers = clock.delays("prov.config").size();
		EXPECT_TRUE(core.command("settings.set", "\"key\":\"dnd.mode\","
					 "\"value\":\"schedule\"").boolean("ok"));
		/* The push's reply names a new revision: the fetch for it is
		 * due in a second. */
		EXPECT_TRUE(timer_set(timers, 1000));
		EXPECT_NE(held_revision, service.provisioning().revision());
		return from;
	}

	/* No event from index from on tells the interface of another mode
	 * than "schedule". */
	void expect_no_flip(size_t from)
	{
		const auto all = core.events();
		for (size_t i = from; i < all.size(); i++) {
			const Json &e = all[i];
			const std::string mode =
				e.str("ev") == "settings.changed"
					? e.obj("settings").obj("dnd.mode").str("v")
				: e.str("ev") == "dnd.state" ? e.str("mode")
							     : "schedule";
			EXPECT_EQ("schedule", mode) << e.str("ev");
		}
	}

	std::string held_revision;
};

TEST_F(SettingsSync, ALateConfigurationNeverUndoesAnAcceptedChange)
{
	start_core();
	enrol_by_key();
	const size_t from = change_behind_a_held_configuration();
	const std::string accepted = service.provisioning().revision();

	service.routes().release();
	ASSERT_TRUE(wait_with("prov.config", "revision", held_revision, from)
		    .valid());
	expect_no_flip(from);
	/* The fetch the push asked for still comes, with the service's
	 * configuration that holds the change. */
	ASSERT_TRUE(wait_with("prov.config", "revision", accepted, from)
		    .valid());
	expect_no_flip(from);
	const Json mode = setting("dnd.mode");
	EXPECT_EQ("schedule", mode.str("v"));
	EXPECT_EQ("provisioned", mode.str("src"));
	EXPECT_FALSE(Json(read_text_file(data_file("settings-user.json")))
		     .has("dnd.mode"));
}

/* One fetch at a time: the fetch that the push's answer asks for, due at
 * once here, waits for the one on its way. That one's older configuration
 * comes first and undoes nothing; the newer one follows. */
TEST_F(SettingsSync, TheFetchForAnAcceptedChangeWaitsForTheOneOnItsWay)
{
	start_core();
	enrol_by_key();
	clock.replace_delay("prov.config", 1, 1000);
	const size_t from = change_behind_a_held_configuration();
	const std::string accepted = service.provisioning().revision();
	const size_t fetched = service.routes().count("GET", "/v1/config");
	service.routes().release();
	ASSERT_TRUE(wait_with("prov.config", "revision", held_revision, from)
		    .valid());
	ASSERT_TRUE(wait_with("prov.config", "revision", accepted, from)
		    .valid());
	expect_no_flip(from);
	EXPECT_EQ(fetched + 1, service.routes().count("GET", "/v1/config"));
	EXPECT_EQ(accepted, core.command("prov.status").obj("data")
		  .str("revision"));
}

TEST_F(SettingsSync, AfterARestartTheStoredOlderConfigurationKeepsTheChange)
{
	start_core();
	enrol_by_key();
	/* The fetch the push asks for is held too, and never answered before
	 * the core stops: the stored configuration is the older one. */
	const size_t from = change_behind_a_held_configuration(2);
	const std::string accepted = service.provisioning().revision();
	service.routes().release();
	ASSERT_TRUE(wait_with("prov.config", "revision", held_revision, from)
		    .valid());
	expect_no_flip(from);
	ASSERT_TRUE(service.routes().wait_held(1, ms(15000)));
	core.stop();
	service.routes().release();

	service.routes().hold("GET", "/v1/config");
	start_core();
	const size_t restart = core.event_count();
	ASSERT_TRUE(prov_start().boolean("ok"));
	ASSERT_TRUE(wait_with("prov.config", "revision", held_revision, restart)
		    .valid());
	EXPECT_EQ("schedule", setting("dnd.mode").str("v"));
	ASSERT_TRUE(service.routes().wait_held(1, ms(15000)));
	service.routes().release();
	ASSERT_TRUE(wait_with("prov.config", "revision", accepted, restart)
		    .valid());
	expect_no_flip(restart);
	EXPECT_EQ("provisioned", setting("dnd.mode").str("src"));
}

} // namespace

namespace {

TEST_F(SettingsSync, EveryFailedPushIsReportedAndItsChangesWait)
{
	start_core();
	enrol_by_key();
	service.routes().script("PATCH", "/v1/settings",
				{503, "{\"error\":{\"code\":\"busy\"}}"}, 2);
	const std::string held = service.provisioning().revision();
	const size_t from = core.event_count();
	for (const char *mode : {"off", "schedule"}) {
		const size_t before = core.event_count();
		ASSERT_TRUE(core.command("settings.set", std::string(
			"\"key\":\"dnd.mode\",\"value\":\"") + mode + "\"")
			.boolean("ok"));
		const Json err = wait_with("prov.error", "op", "settings",
					   before);
		ASSERT_TRUE(err.valid()) << mode;
		EXPECT_EQ(503, err.num("status"));
		EXPECT_EQ("busy", err.str("code"));
	}
	EXPECT_EQ(2u, core.events_named("prov.error").size());

	/* The next push carries the change that waited. */
	ASSERT_TRUE(core.command("settings.set", "\"key\":\"dnd.allow\","
				 "\"value\":\"favorites\"").boolean("ok"));
	ASSERT_TRUE(service.routes().wait("PATCH", "/v1/settings", 3,
					  ms(15000)));
	const Json body(service.routes().requests("PATCH", "/v1/settings")
			.back().body);
	EXPECT_EQ(2u, body.obj("changes").count());
	/* Its answer names the service's new revision, which comes. */
	ASSERT_TRUE(core.wait_for([&](const Json &e) {
		return e.str("ev") == "prov.config" && e.str("revision") != held;
	}, ms(15000), from).valid());
	EXPECT_EQ("schedule", setting("dnd.mode").str("v"));
	EXPECT_EQ("favorites", setting("dnd.allow").str("v"));
}

} // namespace
