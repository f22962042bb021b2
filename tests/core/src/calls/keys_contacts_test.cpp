// Line keys from the contacts the service sends: the busy lamps its
// overlays mark and then the layout it places for this computer, with the
// lamps' subscriptions following the keys (one left pending, the others
// active, when their keys go away); local watches and a forget; the keys
// after a restart before any sync; bad data that gives no key.
#include "keys_fixture.h"
#include "sipp.h"

namespace {

using KeysFromContacts = KeysFixture;

TEST_F(KeysFromContacts, BusyLampsFromOverlaysThenThePlacedLayout)
{
	office::stock(service.contacts());
	Sipp server("registrar_lamps.xml", free_udp_port());
	line("sip:127.0.0.1:" + std::to_string(server.port()));
	synced();

	/* The watched phones between the line and the park, by position:
	 * Bob's primary phone (profile "sales"), Ann's extension (user);
	 * not Depot (off on this computer), nor the ghost, nor Cy (another
	 * profile). */
	ASSERT_TRUE(keys_state(office::default_keys(), false).valid());
	Json got = keys_get();
	EXPECT_FALSE(got.boolean("placed"));
	EXPECT_EQ(office::default_keys(), office::shapes(got.obj("keys")));
	ASSERT_TRUE(watching(office::default_targets()));
	for (const char *t : {"+15145550202", "park+svstd-park-default"})
		ASSERT_TRUE(lit(t).valid()) << t;
	/* The server holds 201's SUBSCRIBE unanswered: its lamp stays
	 * unknown while the others light. */
	ASSERT_LE(1u, server.wait_messages([](const SippMsg &m) {
		return m.received &&
		       m.first_line().rfind("SUBSCRIBE sip:201@", 0) == 0;
	}, 1, ms(15000)).size());
	ASSERT_TRUE(lamps({"idle", "idle", "unknown", "idle"}).valid());

	/* Placements for this computer: its keys in slot order, the lamps
	 * move to their targets; the pending and the active subscriptions
	 * of the keys that went away end. */
	const size_t from = core.event_count();
	const size_t rebuilds = clock.delays("keys.rebuild").size();
	office::place(service.contacts());
	ASSERT_TRUE(core.command("contacts.sync").boolean("ok"));
	ASSERT_TRUE(keys_state(office::placed_keys(), true, from).valid());
	got = keys_get();
	EXPECT_TRUE(got.boolean("placed"));
	EXPECT_EQ(office::placed_keys(), office::shapes(got.obj("keys")));
	EXPECT_LT(rebuilds, clock.delays("keys.rebuild").size());
	EXPECT_EQ(50u, clock.delays("keys.rebuild").back());
	ASSERT_TRUE(watching(office::placed_targets()));
	for (const std::string &t : office::placed_targets())
		EXPECT_TRUE(lit(t, from).valid()) << t;
}

TEST_F(KeysFromContacts, ALocalWatchAndAForgetRebuildTheKeys)
{
	office::stock(service.contacts());
	synced();
	/* No line: the watched phones alone, no park. */
	const std::vector<std::string> watched = {
		"slot=1 mode=blf label=Bob number=+15145550202 contact_id=c2 "
		"phone_id=p_bob target=+15145550202",
		"slot=2 mode=blf label=Ann Lee number=201 contact_id=c1 "
		"phone_id=p_ann1 target=201",
	};
	ASSERT_TRUE(keys_state(watched, false).valid());

	/* Cy watched here: last, having no position; then not. */
	std::vector<std::string> with_cy = watched;
	with_cy.push_back("slot=3 mode=blf label=Cy Poe number=5145550404 "
			  "contact_id=c4 phone_id=p_cy target=5145550404");
	size_t from = core.event_count();
	ASSERT_TRUE(core.command("contacts.watch",
				 "\"contact_id\":\"c4\"").boolean("ok"));
	ASSERT_TRUE(keys_state(with_cy, false, from).valid());
	EXPECT_EQ(50u, clock.delays("keys.rebuild").back());
	from = core.event_count();
	ASSERT_TRUE(core.command("contacts.watch", "\"contact_id\":\"c4\","
				 "\"watch\":false").boolean("ok"));
	ASSERT_TRUE(keys_state(watched, false, from).valid());

	/* Provisioning stops: the service's contacts and their keys go. */
	from = core.event_count();
	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	ASSERT_TRUE(keys_state({}, false, from).valid());
}

TEST_F(KeysFromContacts, TheKeysComeBackBeforeTheFirstSync)
{
	office::stock(service.contacts());
	office::place(service.contacts());
	synced();
	/* No line: the keys without their account. */
	const Json before = keys_state({
		"slot=1 mode=park label=Dock orbit=lot7 "
		"target=park+svstd-park-lot7",
		"slot=2 mode=blf label=Ann Lee number=+15145550102 "
		"contact_id=c1 phone_id=p_ann2 target=+15145550102",
		"slot=4 mode=speed label=Pizza number=+15145550400",
		"slot=5 mode=blf label=Depot number=5145550303 contact_id=c3 "
		"phone_id=p_dep target=5145550303",
		"slot=6 mode=line label= line=1",
	}, true);
	ASSERT_TRUE(before.valid());
	core.stop();

	/* The next start finds the service's contacts unanswered. */
	service.routes().hold("GET", "/v1/contacts");
	start_core();
	ASSERT_TRUE(prov_start().boolean("ok"));
	ASSERT_TRUE(service.routes().wait_held(1, ms(15000)));
	const Json got = keys_get();
	EXPECT_TRUE(got.boolean("placed"));
	EXPECT_EQ(office::shapes(before.obj("keys")),
		  office::shapes(got.obj("keys")));
	service.routes().clear_holds();
}

/* A fetch reply of the service ("full": everything before it goes). */
std::string page_of(const std::string &contacts, const std::string &overlays,
		  const std::string &placements = "")
{
	return "{\"full\":true,\"more\":false,\"seq\":9,\"contacts\":[" +
	       contacts + "],\"overlays\":[" + overlays + "]" +
	       (placements.empty() ? "" : ",\"placements\":[" + placements + "]") +
	       "}";
}

std::string person(const std::string &id, const std::string &phones)
{
	return "{\"id\":\"" + id + "\",\"first_name\":\"" + id +
	       "\",\"phones\":" + phones + "}";
}

std::string phone_of(const std::string &id, const std::string &number)
{
	return "{\"id\":\"" + id + "\",\"number\":\"" + number + "\"}";
}

/* Placements of this computer, each an object's members after "device". */
std::string placed_here(const std::vector<std::string> &members)
{
	std::string out;
	for (const std::string &m : members)
		out += (out.empty() ? "" : ",") +
		       std::string("{\"device\":\"dev2\",") + m + "}";
	return out;
}

TEST_F(KeysFromContacts, BadDataGivesNoKey)
{
	const std::string people =
		person("c1", "[" + phone_of("p1", "201") + "," +
			phone_of("p2", "202") + "]") + "," +
		person("c2", "[" + phone_of("q1", "301") + "]") + "," +
		person("c3", "[1,\"x\"]") + "," + person("c5", "[]") + "," +
		person("c6", "[" + phone_of("r1", "601") + "]") + "," +
		person("c7", "[" + phone_of("s1", "701") + "]");
	const std::string long_label(100, 'e');
	const struct {
		const char *what;
		std::string reply;
		std::vector<std::string> keys;
		bool placed;
	} cases[] = {
		{"overlays", page_of(people,
			"{\"contact_id\":\"c6\",\"attrs\":{\"bw\":1}},"
			"{\"scope\":\"user\",\"attrs\":{\"bw\":1}},"
			"{\"scope\":\"\",\"contact_id\":\"c6\",\"attrs\":{\"bw\":1}},"
			"{\"scope\":\"user\",\"contact_id\":\"\",\"attrs\":{\"bw\":1}},"
			"{\"scope\":7,\"contact_id\":\"c6\",\"attrs\":{\"bw\":1}},"
			"{\"scope\":\"user\",\"contact_id\":[],\"attrs\":{\"bw\":1}},"
			"{\"scope\":\"user\",\"contact_id\":\"c1\",\"phone_id\":\"p1\","
			"\"attrs\":{\"bw\":\"1\"},\"seq\":1},"
			"{\"scope\":\"user\",\"contact_id\":\"c1\",\"phone_id\":\"p2\","
			"\"attrs\":{\"bw\":1.5},\"seq\":2},"
			"{\"scope\":\"profile:\",\"contact_id\":\"c1\",\"phone_id\":\"p2\","
			"\"attrs\":{\"bw\":true},\"seq\":3},"
			"{\"scope\":\"device:dev2\",\"contact_id\":\"c1\",\"attrs\":[1],"
			"\"seq\":4},"
			"{\"scope\":\"user\",\"contact_id\":\"c2\","
			"\"attrs\":{\"bw\":-3,\"sd\":-1},\"seq\":5},"
			"{\"scope\":\"user\",\"contact_id\":\"c2\",\"phone_id\":\"zz\","
			"\"attrs\":{\"bw\":1},\"seq\":6},"
			"{\"scope\":\"user\",\"contact_id\":\"c3\",\"attrs\":{\"bw\":1},\"seq\":7},"
			"{\"scope\":\"user\",\"contact_id\":\"c5\",\"attrs\":{\"bw\":1},\"seq\":8},"
			"{\"scope\":\"user\",\"contact_id\":\"ghost\",\"attrs\":{\"bw\":1},"
			"\"seq\":9},"
			"{\"scope\":\"user\",\"contact_id\":\"c7\","
			"\"attrs\":{\"bw\":1,\"sd\":\"x\"},\"seq\":10},"
			"{\"scope\":\"user\",\"contact_id\":\"c6\","
			"\"attrs\":{\"bw\":1,\"sd\":5},\"seq\":11},"
			"5,\"x\",null"),
		 {"slot=1 mode=blf label=c6 number=601 contact_id=c6 "
		  "phone_id=r1 target=601",
		  "slot=2 mode=blf label=c2 number=301 contact_id=c2 "
		  "phone_id=q1 target=301",
		  "slot=3 mode=blf label=c7 number=701 contact_id=c7 "
		  "phone_id=s1 target=701"}, false},
		{"placements", page_of(people, "", placed_here({
			"\"slot\":\"1\",\"mode\":\"speed\",\"number\":\"101\"",
			"\"slot\":2.5,\"mode\":\"speed\",\"number\":\"102\"",
			"\"slot\":null,\"mode\":\"speed\",\"number\":\"103\"",
			"\"mode\":\"speed\",\"number\":\"104\"",
			"\"slot\":0,\"mode\":\"speed\",\"number\":\"105\"",
			"\"slot\":-4,\"mode\":\"speed\",\"number\":\"106\"",
			"\"slot\":1e300,\"mode\":\"speed\",\"number\":\"107\"",
			"\"slot\":3,\"mode\":\"door\",\"number\":\"108\"",
			"\"slot\":4,\"mode\":5,\"number\":\"109\"",
			"\"slot\":5,\"mode\":\"park\",\"orbit\":\"Lot7\"",
			"\"slot\":6,\"mode\":\"park\",\"orbit\":\"lot-7\"",
			"\"slot\":7,\"mode\":\"park\",\"orbit\":\"" +
				std::string(33, 'a') + "\"",
			"\"slot\":8,\"mode\":\"park\",\"orbit\":\"_self\"",
			"\"slot\":9,\"mode\":\"speed\",\"number\":\"abc\"",
			"\"slot\":10,\"mode\":\"blf\",\"contact_id\":\"ghost\"",
			"\"slot\":11,\"mode\":\"blf\",\"contact_id\":\"c5\"",
			"\"slot\":12,\"mode\":\"blf\",\"contact_id\":\"c3\"",
			"\"slot\":13,\"mode\":\"line\",\"line\":0",
			"\"slot\":14,\"mode\":\"line\",\"line\":\"1\"",
			"\"slot\":15,\"mode\":\"line\",\"line\":-1",
			"\"slot\":20,\"mode\":\"park\",\"orbit\":\"ok\"",
			"\"slot\":21,\"mode\":\"park\",\"orbit\":\"" +
				std::string(32, 'a') + "\"",
			"\"slot\":22,\"mode\":\"blf\",\"contact_id\":\"c1\","
			"\"phone_id\":\"\"",
			"\"slot\":23,\"mode\":\"speed\",\"number\":\"5\","
			"\"label\":\"" + long_label + "\"",
			"\"slot\":10000000000,\"mode\":\"speed\",\"number\":\"99\""}) +
			",{\"device\":1,\"slot\":30,\"mode\":\"speed\",\"number\":\"1\"}"
			",{\"device\":\"\",\"slot\":31,\"mode\":\"speed\",\"number\":\"1\"}"
			",7,\"text\",[],null"),
		 {"slot=20 mode=park label=Park orbit=ok target=park+svstd-park-ok",
		  "slot=21 mode=park label=Park orbit=" + std::string(32, 'a') +
		  " target=park+svstd-park-" + std::string(32, 'a'),
		  "slot=22 mode=blf label=c1 number=201 contact_id=c1 "
		  "phone_id=p1 target=201",
		  "slot=23 mode=speed label=" + long_label.substr(0, 79) +
		  " number=5",
		  "slot=10000000000 mode=speed label=99 number=99"}, true},
	};
	service.routes().script("GET", "/v1/contacts", {200, cases[0].reply}, 1);
	synced();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		size_t from = 0;
		if (&c != &cases[0]) {
			service.routes().script("GET", "/v1/contacts",
						{200, c.reply}, 1);
			from = core.event_count();
			ASSERT_TRUE(core.command("contacts.sync").boolean("ok"));
		}
		ASSERT_TRUE(keys_state(c.keys, c.placed, from).valid());
		const Json got = keys_get();
		EXPECT_EQ(c.keys, office::shapes(got.obj("keys")));
		EXPECT_EQ(c.placed, got.boolean("placed"));
	}
}

/* 200 watched phones on a line: the line key and the 127 of the first
 * positions fill the layout, in their order, without the park. Their
 * lamps are more than a line watches: they stay unknown, and the log
 * says so. */
TEST_F(KeysFromContacts, AtMost128KeysOfWatchedPhonesByPosition)
{
	std::string people, overlays;
	for (int i = 0; i < 200; i++) {
		const std::string id = "g" + std::to_string(i);
		people += (i ? "," : "") +
			  person(id, "[" + phone_of("p" + id, std::to_string(1000 + i)) +
				 "]");
		overlays += (i ? "," : "") + std::string("{\"scope\":\"user\","
			    "\"contact_id\":\"") + id + "\",\"attrs\":{\"bw\":1,"
			    "\"sd\":" + std::to_string(200 - i) + "},\"seq\":" +
			    std::to_string(i + 1) + "}";
	}
	service.routes().script("GET", "/v1/contacts",
				{200, page_of(people, overlays)}, 1);
	Sipp server("registrar_lamps.xml", free_udp_port());
	line("sip:127.0.0.1:" + std::to_string(server.port()));
	/* The layout before the sync: the line key and the park. */
	ASSERT_TRUE(watching({"park+svstd-park-default"}));
	synced();
	ASSERT_TRUE(logged("keys: cannot watch the lamps on l1", 0).valid());
	const Json keys = keys_get().obj("keys");
	ASSERT_EQ(128u, keys.count());
	EXPECT_EQ("line", keys.obj("0").str("mode"));
	for (size_t i = 1; i < keys.count(); i++) {
		const Json k = keys.obj(std::to_string(i).c_str());
		EXPECT_EQ(int64_t(i + 1), k.num("slot"));
		EXPECT_EQ("blf", k.str("mode"));
		EXPECT_EQ("g" + std::to_string(200 - i), k.str("contact_id"));
		EXPECT_EQ("unknown", k.str("state"));
	}
	/* The line still watches the lamps of the layout before. */
	EXPECT_EQ(std::vector<std::string>{"park+svstd-park-default"},
		  office::watched(core.command("dialog.get"), "l1"));
}

} // namespace
