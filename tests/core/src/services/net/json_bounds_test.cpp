// What one JSON text may hold: texts at each bound are read, one value
// past it they are refused before anything is decoded, and a reply's
// fault says which bound it passed.
#include "bound_texts.h"
#include "services/net/http.h"
#include "services/net/jsonfault.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

/* {"m0":0,"m1":0,...} with n members. */
std::string text_of_members(size_t n)
{
	// Each member but the first gets a comma before it, so two members give {"m0":0,"m1":0} and
	// none gives {}. The number in the name keeps every name different, so a count of n means n
	// distinct members.
	std::string s = "{";
	for (size_t i = 0; i < n; i++)
		s += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":0";
	return s + "}";
}

// One wording serves arrays and objects alike: the item, member and empty account cases below all
// expect it.
const char too_many_items[] =
	"the reply holds too many items in one array or object";

TEST(JsonBounds, TextsAtEachBoundAreReadAndOnePastIsRefused)
{
	// The bounds are tested in pairs, the largest text that passes and the same text grown by one,
	// so a bound moved either way fails a case.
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
		// Every refusal becomes the same EBADMSG here and in the decoder; only the verdict and the
		// fault's words tell the cases apart.
		EXPECT_EQ(c.verdict == JSON_VALID ? 0 : EBADMSG,
			  json_validate(text, len, NET_JSON_DEPTH));
		const char *fault = net_json_fault((const uint8_t *)text, len,
						   NET_JSON_DEPTH);
		// EXPECT_STREQ takes two nulls as equal and a null as different from any string, so this
		// also checks that a valid text has no fault.
		EXPECT_STREQ(c.fault, fault);

		struct odict *o = nullptr;
		EXPECT_EQ(c.verdict == JSON_VALID ? 0 : EBADMSG,
			  json_decode_strict(&o, 32, text, len,
					     NET_JSON_DEPTH));
		// The pointer started null, so a refused text must leave no dictionary behind. The
		// mem_deref that follows accepts null and needs no branch.
		EXPECT_EQ(c.verdict == JSON_VALID, o != nullptr);
		mem_deref(o);
	}
}

} // namespace

namespace {

/* The judging read a piece at a time, however small the pieces: the
 * verdict and the tally of the text read whole. */
TEST(JsonBounds, AJudgingInPiecesFindsWhatTheWholeDoes)
{
	// The texts cover valid nesting, loose spacing, a bare string, broken syntax, trailing text
	// and passed bounds. The last nests 20 arrays, deeper than the 16 levels both judgings are
	// given.
	const std::string texts[] = {
		"{\"a\":[1,2.5e3,\"x\\u00e9\",true,false,null,{\"b\":{}}],\"c\":[]}",
		"  [ {\"k\" : [ [ ] , { } ] } ]  ",
		"\"alone\"",
		"{\"a\":[1,2,]}",
		"{\"a\" 1}",
		"{\"a\":1} x",
		"{\"a\":[" + copies_of("0", JSON_ITEMS_MAX + 1) + "]}",
		text_of_values(JSON_VALUES_MAX + 1),
		text_of_containers(JSON_CONTAINERS_MAX + 1),
		std::string(20, '[') + std::string(20, ']'),
	};
	for (const std::string &text : texts) {
		SCOPED_TRACE(text.substr(0, 40));
		struct json_tally whole = {};
		const enum json_verdict verdict = json_judge_within(
			text.data(), text.size(), 16, &json_text_bounds, &whole);
		for (size_t piece : {1, 3, 64, 4096}) {
			struct json_judging j;
			json_judging_init(&j, text.data(), text.size(), 16,
					  &json_text_bounds);
			size_t steps = 0;
			// A step that finishes the judging returns true and is not counted, so the number of
			// calls is steps + 1.
			while (!json_judging_step(&j, piece))
				steps++;
			EXPECT_EQ(verdict, j.verdict) << piece;
			EXPECT_EQ(whole.values, j.tally.values) << piece;
			EXPECT_EQ(whole.containers, j.tally.containers) << piece;
			EXPECT_EQ(whole.items, j.tally.items) << piece;
			/* Each step read about a piece, never the whole at once. */
			if (text.size() > 4 * piece && verdict == JSON_VALID) {
				// Only valid texts are held to this, since a refused one may end early. The factor
				// 8 leaves slack for steps that read past their piece: the spaced text of 30
				// characters with piece 1 needs at least 30 / 8 = 3 calls.
				EXPECT_GE(steps + 1, text.size() / (8 * piece))
					<< piece;
			}
		}
	}
	struct json_tally t = {};
	const char small[] = "{\"a\":[0,0,0],\"b\":{}}";
	EXPECT_EQ(JSON_VALID, json_judge_within(small, strlen(small), 16, nullptr,
						 &t));
	// The six values are the outer object, the array, its three zeros and the empty object; three
	// of them are containers. Items is 3, the array's own count, not a sum with the outer object's
	// two members. The tally is filled although no bounds were passed.
	EXPECT_EQ(6u, t.values);
	EXPECT_EQ(3u, t.containers);
	EXPECT_EQ(3u, t.items);
}

/* What the program's own state files may hold: more than a stranger's
 * text, up to their own bounds. */
TEST(JsonBounds, AStateFileHoldsMoreThanAStrangersText)
{
	const struct {
		const char *what;
		std::string text;
		// Each text is judged twice, under both sets of bounds. The last case fails both ways,
		// which shows that a state file's bounds are wider but still end.
		enum json_verdict as_text, as_state;
	} cases[] = {
		{"objects and arrays past a text's bound",
		 text_of_containers(JSON_CONTAINERS_MAX + 1),
		 JSON_TOO_MANY_CONTAINERS, JSON_VALID},
		{"values past a text's bound", text_of_values(JSON_VALUES_MAX + 1),
		 JSON_TOO_MANY_VALUES, JSON_VALID},
		{"items of one array at a state file's bound",
		 "{\"a\":[" + copies_of("0", JSON_STATE_ITEMS_MAX) + "]}",
		 JSON_TOO_MANY_ITEMS, JSON_VALID},
		{"one item more",
		 "{\"a\":[" + copies_of("0", JSON_STATE_ITEMS_MAX + 1) + "]}",
		 JSON_TOO_MANY_ITEMS, JSON_TOO_MANY_ITEMS},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(c.as_text, json_judge(c.text.data(), c.text.size(), 16));
		EXPECT_EQ(c.as_state, json_judge_within(c.text.data(), c.text.size(),
							16, &json_state_bounds,
							nullptr));
	}
}

} // namespace
