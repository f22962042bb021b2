// The line keys' tests against the local service: an office whose
// contacts the service holds with overlays in three scopes (the user's,
// the profile "sales" and this computer's, "dev2"), the placements it
// sends later, the keys that each gives a line "l1" of the user alice as
// the tests compare them, and a core enrolled there.
#pragma once

#include "../services/data_fixture.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace office {

/* The contacts, their overlays and the capabilities. Ann's first phone
 * has the extension 201; Bob is watched without a phone (his primary
 * one); Depot is watched by the user but not on this computer; a ghost
 * contact is watched; Cy is watched only in another profile. */
inline void stock(svc::Contacts &c)
{
	c.add("{\"id\":\"c1\",\"book\":\"personal\",\"first_name\":\"Ann\","
	      "\"last_name\":\"Lee\",\"display_name\":null,\"phones\":["
	      "{\"id\":\"p_ann1\",\"type\":\"work\",\"number\":\"+15145550101\","
	      "\"ext\":\"201\"},{\"id\":\"p_ann2\",\"type\":\"mobile\","
	      "\"number\":\"+15145550102\",\"ext\":\"\"}],"
	      "\"primary_phone\":\"p_ann2\"}");
	c.add("{\"id\":\"c2\",\"book\":\"personal\",\"first_name\":\"Bob\","
	      "\"last_name\":\"\",\"phones\":[{\"id\":\"p_bob\","
	      "\"number\":\"+15145550202\"}],\"primary_phone\":\"p_bob\"}");
	c.add("{\"id\":\"c3\",\"book\":\"personal\",\"company\":\"Depot\","
	      "\"phones\":[{\"id\":\"p_dep\",\"number\":\"514-555-0303\"}]}");
	c.add("{\"id\":\"c4\",\"book\":\"personal\",\"first_name\":\"Cy\","
	      "\"last_name\":\"Poe\",\"phones\":[{\"id\":\"p_cy\","
	      "\"number\":\"5145550404\"}],\"primary_phone\":\"p_cy\"}");
	c.add_overlay("{\"scope\":\"user\",\"contact_id\":\"c1\","
		      "\"phone_id\":\"p_ann1\",\"attrs\":{\"bw\":1,\"sd\":2}}");
	c.add_overlay("{\"scope\":\"profile:sales\",\"contact_id\":\"c2\","
		      "\"attrs\":{\"bw\":1,\"sd\":1}}");
	c.add_overlay("{\"scope\":\"user\",\"contact_id\":\"c3\","
		      "\"attrs\":{\"bw\":1,\"sd\":3}}");
	c.add_overlay("{\"scope\":\"device:dev2\",\"contact_id\":\"c3\","
		      "\"attrs\":{\"bw\":0}}");
	c.add_overlay("{\"scope\":\"user\",\"contact_id\":\"ghost\","
		      "\"attrs\":{\"bw\":1,\"sd\":1}}");
	c.add_overlay("{\"scope\":\"profile:other\",\"contact_id\":\"c4\","
		      "\"attrs\":{\"bw\":1}}");
	c.set_capabilities("{\"profile\":\"sales\"}");
}

/* Placements for this computer (by its device id and by its endpoint
 * id "ep-key") and for another one, out of slot order, one with a phone
 * that Ann doesn't have. */
inline void place(svc::Contacts &c)
{
	c.set_placements(
		"[{\"device\":\"dev2\",\"slot\":4,\"mode\":\"speed\","
		"\"number\":\"+1 (514) 555-0400\",\"label\":\"Pizza\"},"
		"{\"device\":\"dev2\",\"slot\":2,\"mode\":\"blf\","
		"\"contact_id\":\"c1\",\"phone_id\":\"p_ann2\"},"
		"{\"device\":\"dev9\",\"slot\":1,\"mode\":\"speed\","
		"\"number\":\"111\"},"
		"{\"device\":\"ep-key\",\"slot\":1,\"mode\":\"park\","
		"\"orbit\":\"lot7\",\"label\":\"Dock\"},"
		"{\"device\":\"dev2\",\"slot\":3,\"mode\":\"blf\","
		"\"contact_id\":\"c1\",\"phone_id\":\"p_nope\"},"
		"{\"device\":\"dev2\",\"slot\":5,\"mode\":\"blf\","
		"\"contact_id\":\"c3\"},"
		"{\"device\":\"dev2\",\"slot\":6,\"mode\":\"line\",\"line\":1}]");
}

/* A key with its members in order, its lamp ("state", "calls") left
 * out: "slot=1 mode=line label=alice line=1 account=l1". */
inline std::string shape(const Json &key)
{
	std::string out;
	for (const std::string &m : key.keys()) {
		if (m == "state" || m == "calls")
			continue;
		out += (out.empty() ? "" : " ") + m + "=" +
		       (key.type(m.c_str()) == ODICT_INT
				? std::to_string(key.num(m.c_str()))
				: key.str(m.c_str()));
	}
	return out;
}

inline std::vector<std::string> shapes(const Json &keys)
{
	std::vector<std::string> out;
	for (size_t i = 0; i < keys.count(); i++)
		out.push_back(shape(keys.obj(std::to_string(i).c_str())));
	return out;
}

/* The default layout of the line l1: its line key, the watched phones
 * by their position, the park. */
inline std::vector<std::string> default_keys()
{
	return {
		"slot=1 mode=line label=alice line=1 account=l1",
		"slot=2 mode=blf label=Bob number=+15145550202 contact_id=c2 "
		"phone_id=p_bob account=l1 target=+15145550202",
		"slot=3 mode=blf label=Ann Lee number=201 contact_id=c1 "
		"phone_id=p_ann1 account=l1 target=201",
		"slot=4 mode=park label=Park orbit=default "
		"target=park+svstd-park-default account=l1",
	};
}

/* The placed layout, in slot order. */
inline std::vector<std::string> placed_keys()
{
	return {
		"slot=1 mode=park label=Dock orbit=lot7 "
		"target=park+svstd-park-lot7 account=l1",
		"slot=2 mode=blf label=Ann Lee number=+15145550102 "
		"contact_id=c1 phone_id=p_ann2 account=l1 target=+15145550102",
		"slot=4 mode=speed label=Pizza number=+15145550400 account=l1",
		"slot=5 mode=blf label=Depot number=5145550303 contact_id=c3 "
		"phone_id=p_dep account=l1 target=5145550303",
		"slot=6 mode=line label=alice line=1 account=l1",
	};
}

/* The lamps each layout watches, in key order. */
inline std::vector<std::string> default_targets()
{
	return {"+15145550202", "201", "park+svstd-park-default"};
}

inline std::vector<std::string> placed_targets()
{
	return {"park+svstd-park-lot7", "+15145550102", "5145550303"};
}

/* The targets of the "dialog.get" reply's watches of account, in order. */
inline std::vector<std::string> watched(const Json &reply,
					const std::string &account)
{
	std::vector<std::string> out;
	const Json all = reply.obj("data").obj("accounts");
	for (size_t i = 0; i < all.count(); i++) {
		const Json w = all.obj(std::to_string(i).c_str());
		if (w.str("account") == account && w.has("target"))
			out.push_back(w.str("target"));
	}
	return out;
}

} // namespace office

/* A core enrolled at the local service with a contacts service: device
 * "dev2" (the pairing before took the number 1), endpoint "ep-key". */
class KeysFixture : public DataFixture {
protected:
	/* Starts the core unless a line started it, enrols and waits for the
	 * end of the first sync. */
	void synced()
	{
		service.provisioning().set_member("contacts_seq", "1");
		if (!started_)
			start_core();
		started_ = true;
		const size_t from = core.event_count();
		enrol_by_key();
		ASSERT_EQ("dev2", core.command("prov.status").obj("data")
					  .str("device_id"));
		ASSERT_TRUE(core.wait_for([](const Json &e) {
			return e.str("ev") == "contacts.changed" &&
			       e.boolean("synced") && !e.num("pending");
		}, ms(15000), from).valid());
	}

	/* Starts the core with the line l1 (line number 1) of alice at the
	 * server proxy ("sip:host:port"), with auth ("\"auth_user\":...")
	 * when the server asks; waits until it is registered. */
	void line(const std::string &proxy, const std::string &auth = "")
	{
		start_core();
		started_ = true;
		const Json r = core.command(
			"account.add",
			"\"account\":{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1\","
			"\"proxy\":\"" + proxy + "\",\"line\":1" +
			(auth.empty() ? "" : "," + auth) + "}");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		ASSERT_TRUE(wait_with("account.state", "state", "registered")
				    .valid());
	}

	/* The first "keys.state" from index from on with these keys. */
	Json keys_state(const std::vector<std::string> &keys, bool placed,
			size_t from = 0)
	{
		return core.wait_for([&](const Json &e) {
			return e.str("ev") == "keys.state" &&
			       e.type("keys") == ODICT_ARRAY &&
			       e.boolean("placed") == placed &&
			       office::shapes(e.obj("keys")) == keys;
		}, ms(15000), from);
	}

	/* The first "keys.state" from index from on whose keys' lamps are
	 * these, in order ("" for a key without one). */
	Json lamps(const std::vector<std::string> &states, size_t from = 0)
	{
		return core.wait_for([&](const Json &e) {
			if (e.str("ev") != "keys.state")
				return false;
			std::vector<std::string> now;
			const Json keys = e.obj("keys");
			for (size_t i = 0; i < keys.count(); i++)
				now.push_back(keys.obj(std::to_string(i).c_str())
						      .str("state"));
			return now == states;
		}, ms(15000), from);
	}

	Json keys_get() { return core.command("keys.get").obj("data"); }

	/* Waits until the lamps of l1 watch these targets (in any order). */
	bool watching(std::vector<std::string> targets)
	{
		std::sort(targets.begin(), targets.end());
		for (int i = 0; i < 1500; i++) {
			std::vector<std::string> now =
				office::watched(core.command("dialog.get"), "l1");
			std::sort(now.begin(), now.end());
			if (now == targets)
				return true;
			std::this_thread::sleep_for(ms(10));
		}
		return false;
	}

	/* The first "dialog.state" from index from on that shows target's
	 * lamp answered by the server. */
	Json lit(const std::string &target, size_t from = 0)
	{
		return core.wait_for([&target](const Json &e) {
			return e.str("ev") == "dialog.state" &&
			       e.str("target") == target &&
			       e.boolean("supported");
		}, ms(20000), from);
	}

	bool started_ = false;
};
