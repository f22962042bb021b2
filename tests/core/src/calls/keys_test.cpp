// Line keys: the layout placed for this computer, and the busy-lamp and
// speed-dial keys of contacts (the contacts store filled directly, no
// core running).
#include "calls/keylayout.h"
#include "core_harness.h"
#include "services/contacts/contacts_int.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/* The keys of the placements (a JSON array) for device "dev1". */
Json placed(const std::string &placements, bool *any = nullptr)
{
	// The array goes in as member "p" of an object because odict_get_arr finds an array by its
	// name.
	Json in("{\"p\":" + placements + "}");
	struct keys_build b = {};
	EXPECT_EQ(0, odict_alloc(&b.keys, 16));
	EXPECT_EQ(0, odict_alloc(&b.targets, 16));
	// The return value tells whether any placement applied to this device, which an empty list of
	// keys alone would not show.
	const bool taken = keys_build_placed(&b, odict_get_arr(in.get(), "p"),
					     "dev1", "");
	if (any)
		*any = taken;
	// Both arrays go into one object, so that a test can read the keys and the lamp targets from a
	// single Json. out is made before the references taken here are dropped, and it has to outlive
	// them.
	struct odict *o;
	EXPECT_EQ(0, odict_alloc(&o, 4));
	EXPECT_EQ(0, odict_add_arr(o, "keys", b.keys));
	EXPECT_EQ(0, odict_add_arr(o, "targets", b.targets));
	Json out(o);
	mem_deref(o);
	mem_deref(b.keys);
	mem_deref(b.targets);
	return out;
}

// Array elements are read with their index as the member name. i is the position in the layout,
// not the slot: with slots 1 and 3 filled, slot 3 is at index 1.
Json key(const Json &out, size_t i)
{
	return out.obj("keys").obj(std::to_string(i).c_str());
}

// The number and the device are pasted into the JSON unescaped, so they must not contain quotes or
// backslashes.
std::string speed(int slot, const std::string &number,
		  const std::string &device = "dev1")
{
	return "{\"device\":\"" + device + "\",\"slot\":" +
	       std::to_string(slot) +
	       ",\"mode\":\"speed\",\"number\":\"" + number + "\"}";
}

} // namespace

// Slots 3, 1, 3 and another device's 2 go in; slots 1 and 3 come out. The second placement of slot
// 3 ("333") loses to the earlier "300", and the foreign slot 2 leaves no empty key between them.
TEST(KeyLayout, SlotsInOrderFirstOfASlotWins)
{
	bool any = false;
	const Json out = placed("[" + speed(3, "300") + "," + speed(1, "100") +
				"," + speed(3, "333") + "," +
				speed(2, "200", "other") + "]", &any);
	EXPECT_TRUE(any);
	ASSERT_EQ(2u, out.obj("keys").count()) << out.text();
	EXPECT_EQ(1, key(out, 0).num("slot"));
	EXPECT_EQ("100", key(out, 0).str("number"));
	EXPECT_EQ(3, key(out, 1).num("slot"));
	EXPECT_EQ("300", key(out, 1).str("number"));
}

TEST(KeyLayout, OnlyThisComputersPlacementsCount)
{
	// Starts as the opposite of the expected result, so a flag that was never written fails the
	// test.
	bool any = true;
	// Four entries that must be passed over: another device, an empty device, a missing slot, and
	// a bare 7 that is not an object.
	const Json out = placed("[" + speed(1, "1", "other") + "," +
				"{\"device\":\"\",\"slot\":2,\"mode\":\"speed\","
				"\"number\":\"2\"},"
				"{\"device\":\"dev1\",\"mode\":\"speed\","
				"\"number\":\"3\"},7]", &any);
	EXPECT_FALSE(any);
	EXPECT_EQ(0u, out.obj("keys").count());
}

TEST(KeyLayout, KeysOfEachMode)
{
	// Six placements give three keys, from slots 1, 3 and 6. Slot 2 is dropped for the capital
	// letter in its orbit, slot 4 because "abc" holds nothing that can be dialled, and slot 5 for
	// its unknown mode.
	const Json out = placed(
		"[{\"device\":\"dev1\",\"slot\":1,\"mode\":\"park\","
		"\"orbit\":\"lot7\"},"
		"{\"device\":\"dev1\",\"slot\":2,\"mode\":\"park\","
		"\"orbit\":\"Lot7\"},"
		"{\"device\":\"dev1\",\"slot\":3,\"mode\":\"blf\","
		"\"number\":\"+1 (555) 20-1x\",\"label\":\"Bob\"},"
		"{\"device\":\"dev1\",\"slot\":4,\"mode\":\"speed\","
		"\"number\":\"abc\"},"
		"{\"device\":\"dev1\",\"slot\":5,\"mode\":\"door\"},"
		"{\"device\":\"dev1\",\"slot\":6,\"mode\":\"speed\","
		"\"number\":\"*98#\"}]");
	ASSERT_EQ(3u, out.obj("keys").count()) << out.text();
	const Json park = key(out, 0);
	EXPECT_EQ("park", park.str("mode"));
	// A park key placed without a label gets this default one.
	EXPECT_EQ("Park", park.str("label"));
	EXPECT_EQ("park+svstd-park-lot7", park.str("target"));
	EXPECT_EQ("unknown", park.str("state"));
	const Json blf = key(out, 1);
	EXPECT_EQ(3, blf.num("slot"));
	// Only the plus sign and the digits remain here: "+1 (555) 20-1x" loses its spaces, brackets,
	// hyphen and the x.
	EXPECT_EQ("+1555201", blf.str("number"));
	EXPECT_EQ("+1555201", blf.str("target"));
	EXPECT_EQ("Bob", blf.str("label"));
	EXPECT_EQ("unknown", blf.str("state"));
	// A speed dial without a label shows its number, in which * and # are kept. It needs no lamp,
	// hence two targets for three keys.
	EXPECT_EQ("*98#", key(out, 2).str("label"));
	/* The lamps the keys need, each once. */
	EXPECT_EQ(2u, out.obj("targets").count());
}

namespace {

// An empty phone leaves the member "phone_id" out, so the choice of the phone falls to the code
// under test.
std::string blf_of(const std::string &contact, const std::string &phone)
{
	return "{\"device\":\"dev1\",\"slot\":1,\"mode\":\"blf\","
	       "\"contact_id\":\"" + contact + "\"" +
	       (phone.empty() ? "" : ",\"phone_id\":\"" + phone + "\"") + "}";
}

} // namespace

TEST(KeyLayout, ContactKeysTakeTheirPhoneAndName)
{
	// Each of these characters takes two bytes in UTF-8, so the name has 100 characters but 200
	// bytes.
	std::string long_name;
	for (int i = 0; i < 100; i++)
		long_name += "\u00e9";
	const std::string people[] = {
		"{\"id\":\"ann\",\"first_name\":\"Ann\",\"last_name\":\"Lee\","
		"\"display_name\":\"Annie\",\"primary_phone\":\"p2\",\"phones\":["
		"{\"id\":\"p1\",\"number\":\"+1 514 555-0101\",\"ext\":\"201\"},"
		"{\"id\":\"p2\",\"number\":\"(514) 555-0102\",\"ext\":\"\"}]}",
		"{\"id\":\"bo\",\"first_name\":\"Bo\",\"primary_phone\":\"gone\","
		"\"phones\":[{\"number\":\"300\"},{\"id\":\"b2\",\"number\":\"301\"}]}",
		"{\"id\":\"li\",\"last_name\":\"Li\",\"phones\":[{\"number\":\"400\"}]}",
		"{\"id\":\"co\",\"company\":\"Acme\",\"phones\":[{\"ext\":\"#9\"}]}",
		"{\"id\":\"no\",\"phones\":[{\"number\":\"600\"}]}",
		"{\"id\":\"nophone\",\"first_name\":\"N\"}",
		"{\"id\":\"long\",\"display_name\":\"" + long_name +
		"\",\"phones\":[{\"number\":\"7\"}]}",
	};
	for (const std::string &p : people) {
		Json c(p);
		ASSERT_TRUE(c.valid()) << p;
		// The store gets a reference of its own, since c gives up its one at the end of each pass
		// while the contact must stay for the cases below.
		contacts_put((struct odict *)mem_ref((void *)c.get()));
	}
	// An empty number means that no key is expected. A phone asked for by an unknown id ("p9")
	// gives no key, whereas a primary phone that doesn't exist ("gone") falls back to the first
	// phone. An extension goes before the number: Ann's p1 gives 201.
	const struct {
		std::string contact, phone, label, number, phone_id;
	} cases[] = {
		{"ann", "p1", "Annie", "201", "p1"},        /* the extension */
		{"ann", "", "Annie", "5145550102", "p2"},   /* the primary */
		{"ann", "p9", "", "", ""},                  /* no such phone */
		{"bo", "", "Bo", "300", ""},                /* the first, no id */
		{"bo", "b2", "Bo", "301", "b2"},
		{"li", "", "Li", "400", ""},
		{"co", "", "Acme", "#9", ""},
		{"no", "", "600", "600", ""},               /* named by its number */
		{"nophone", "", "", "", ""},
		{"ghost", "", "", "", ""},
	};
	for (const auto &c : cases) {
		const Json out = placed("[" + blf_of(c.contact, c.phone) + "]");
		SCOPED_TRACE(c.contact + "/" + c.phone);
		if (c.number.empty()) {
			EXPECT_EQ(0u, out.obj("keys").count()) << out.text();
			continue;
		}
		ASSERT_EQ(1u, out.obj("keys").count()) << out.text();
		const Json k = key(out, 0);
		EXPECT_EQ(c.label, k.str("label"));
		EXPECT_EQ(c.number, k.str("number"));
		EXPECT_EQ(c.number, k.str("target"));
		EXPECT_EQ(c.contact, k.str("contact_id"));
		EXPECT_EQ(c.phone_id, k.str("phone_id"));
		// str() gives an empty string for a missing member too, so has() is needed to show that
		// the key leaves "phone_id" out instead of sending it empty.
		EXPECT_EQ(!c.phone_id.empty(), k.has("phone_id"));
	}
	/* A long name is cut after 79 characters, never inside one. */
	const std::string label = key(placed("[" + blf_of("long", "") + "]"),
				      0).str("label");
	// 79 characters of two bytes make 158 bytes. The next two checks see that the first and the
	// last character are whole.
	EXPECT_EQ(79u * 2, label.size());
	EXPECT_EQ(0, label.compare(0, 2, "\xc3\xa9"));
	EXPECT_EQ(0, label.compare(label.size() - 2, 2, "\xc3\xa9"));
	// The store outlives the test, so the contacts are taken out before other tests in the same
	// process use it.
	contacts_drop_all();
}
