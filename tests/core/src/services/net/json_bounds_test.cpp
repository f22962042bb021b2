// What one JSON text may hold: texts at each bound are read, one value
// past it they are refused before anything is decoded, and a reply's
// fault says which bound it passed.
#include "bound_texts.h"
#include "services/net/http.h"
#include "services/net/jsonfault.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/* {"m0":0,"m1":0,...} with n members. */
std::string text_of_members(size_t n)
{
	std::string s = "{";
	for (size_t i = 0; i < n; i++)
		s += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":0";
	return s + "}";
}

const char too_many_items[] =
	"the reply holds too many items in one array or object";

TEST(JsonBounds, TextsAtEachBoundAreReadAndOnePastIsRefused)
{
	const struct {
		const char *what;
		std::string text;
		enum json_verdict verdict;
		const char *fault;   /* net_json_fault's words; null: none */
	} cases[] = {
		{"items of one array at the bound",
		 "{\"a\":[" + copies_of("0", JSON_ITEMS_MAX) + "]}", JSON_VALID,
		 nullptr},
		{"one item more",
		 "{\"a\":[" + copies_of("0", JSON_ITEMS_MAX + 1) + "]}",
		 JSON_TOO_MANY_ITEMS, too_many_items},
		{"members of one object at the bound", text_of_members(JSON_ITEMS_MAX),
		 JSON_VALID, nullptr},
		{"one member more", text_of_members(JSON_ITEMS_MAX + 1),
		 JSON_TOO_MANY_ITEMS, too_many_items},
		{"values at the bound", text_of_values(JSON_VALUES_MAX), JSON_VALID,
		 nullptr},
		{"one value more", text_of_values(JSON_VALUES_MAX + 1),
		 JSON_TOO_MANY_VALUES, "the reply holds too many values"},
		{"objects and arrays at the bound",
		 text_of_containers(JSON_CONTAINERS_MAX), JSON_VALID, nullptr},
		{"one object more", text_of_containers(JSON_CONTAINERS_MAX + 1),
		 JSON_TOO_MANY_CONTAINERS,
		 "the reply holds too many arrays and objects"},
		{"a million empty accounts (3 MB)", config_of_empty_accounts(1000000),
		 JSON_TOO_MANY_ITEMS, too_many_items},
		{"a short text that is no JSON",
		 "{\"a\":[" + copies_of("0", 10) + ",]}", JSON_MALFORMED,
		 "the reply is not JSON"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const char *text = c.text.data();
		const size_t len = c.text.size();
		EXPECT_EQ(c.verdict, json_judge(text, len, NET_JSON_DEPTH));
		EXPECT_EQ(c.verdict == JSON_VALID ? 0 : EBADMSG,
			  json_validate(text, len, NET_JSON_DEPTH));
		const char *fault = net_json_fault((const uint8_t *)text, len,
						   NET_JSON_DEPTH);
		EXPECT_STREQ(c.fault, fault);

		struct odict *o = nullptr;
		EXPECT_EQ(c.verdict == JSON_VALID ? 0 : EBADMSG,
			  json_decode_strict(&o, 32, text, len,
					     NET_JSON_DEPTH));
		EXPECT_EQ(c.verdict == JSON_VALID, o != nullptr);
		mem_deref(o);
	}
}

} // namespace
