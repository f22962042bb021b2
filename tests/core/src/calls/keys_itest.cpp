// Line keys of a registered line with an established call, on a server
// without busy lamps: the default layout, the presses that need a lamp,
// and no event for an unchanged layout. And the lamps of the keys that
// the service's contacts give, at a real SIP server.
#include "../call_fixture.h"
#include "kamailio.h"
#include "keys_fixture.h"

namespace {

class KeysIntegration : public CallFixture {};

bool is_keys_state(const Json &ev)
{
	return ev.str("ev") == "keys.state";
}

TEST_F(KeysIntegration, DefaultLayoutAndPressesWithoutLamps)
{
	start_core();
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "600"});
	Json r = core.command("account.add",
			      "\"account\":{\"id\":\"l1\",\"uri\":\"sip:201@"
			      "127.0.0.1:" + std::to_string(registrar.port()) +
			      "\",\"auth_user\":\"alice\",\"password\":"
			      "\"secret\",\"line\":1}");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ASSERT_TRUE(core.wait_for([](const Json &ev) {
		return is_keys_state(ev) &&
		       Json(ev.obj("keys").obj("0")).str("state") == "unknown";
	}, ms(15000)).valid()) << registrar.output();

	r = core.command("keys.get");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const Json keys = r.obj("data").obj("keys");
	EXPECT_FALSE(r.obj("data").boolean("placed"));
	ASSERT_EQ(2u, keys.count()) << r.text();
	const Json line = keys.obj("0"), park = keys.obj("1");
	EXPECT_EQ(1, line.num("slot"));
	EXPECT_EQ("line", line.str("mode"));
	EXPECT_EQ("201", line.str("label"));
	EXPECT_EQ("l1", line.str("account"));
	EXPECT_EQ(2, park.num("slot"));
	EXPECT_EQ("default", park.str("orbit"));
	EXPECT_EQ("park+svstd-park-default", park.str("target"));
	EXPECT_EQ("unknown", park.str("state"));

	/* The same layout again: no event. */
	const size_t sent = core.events_named("keys.state").size();
	ASSERT_TRUE(core.command("keys.get").boolean("ok"));
	EXPECT_EQ(sent, core.events_named("keys.state").size());

	Sipp *peer = callee();
	const std::string call = dial(CallFixture::peer(peer->port()));
	ASSERT_TRUE(wait_state(call, "established").valid()) << peer->output();

	const struct {
		std::string args, error, action;
	} presses[] = {
		{"\"slot\":2,\"call\":\"" + call + "\"", "park_unavailable", ""},
		{"\"slot\":2", "empty", ""},
		{"\"slot\":9", "not_found", ""},
		{"\"slot\":2,\"call\":\"nope\"", "no_call", ""},
		{"\"slot\":1", "", "line"},
	};
	for (const auto &p : presses) {
		r = core.command("keys.press", p.args);
		EXPECT_EQ(p.error, r.str("error")) << p.args;
		EXPECT_EQ(p.action, r.obj("data").str("action")) << p.args;
	}
	/* The refused park left the call as it was. */
	EXPECT_EQ(1u, core.command("call.list").obj("data").obj("calls")
			      .count());
}

} // namespace

namespace {

class KeysKamailioIntegration : public KeysFixture {
protected:
	void SetUp() override
	{
		KeysFixture::SetUp();
		ASSERT_EQ(0, server.start()) << server.log();
	}

	Kamailio server{{{"alice", "secret"}}};
};

/* The busy lamps of the watched phones, then those of the placed keys:
 * each key's target subscribed at the server, which answers with its
 * dialog state. */
TEST_F(KeysKamailioIntegration, TheLampsFollowTheKeys)
{
	office::stock(service.contacts());
	line(server.proxy(), "\"auth_user\":\"alice\",\"password\":\"secret\"");
	synced();
	ASSERT_TRUE(keys_state(office::default_keys(), false).valid());
	for (const std::string &t : office::default_targets())
		ASSERT_TRUE(lit(t).valid()) << t << server.log();
	EXPECT_TRUE(watching(office::default_targets()));

	const size_t from = core.event_count();
	office::place(service.contacts());
	ASSERT_TRUE(core.command("contacts.sync").boolean("ok"));
	ASSERT_TRUE(keys_state(office::placed_keys(), true, from).valid());
	for (const std::string &t : office::placed_targets())
		EXPECT_TRUE(lit(t, from).valid()) << t << server.log();
	EXPECT_TRUE(watching(office::placed_targets()));
	/* Lit, the lamps show on the keys (the speed dial has none). */
	EXPECT_TRUE(lamps({"idle", "idle", "", "idle", "idle"}, from).valid());
}

} // namespace
