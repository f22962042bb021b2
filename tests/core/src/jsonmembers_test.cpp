// The members of an object told apart a piece at a time: however small
// the pieces, the walk finds the members, and the fault, that the text
// split whole gives; and a long value is passed over across many calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jsonmembers.h"

namespace {

struct split {
	std::vector<std::string> members;   /* name=value */
	int err;
};

void collect(const struct json_member *m, void *arg)
{
	static_cast<split *>(arg)->members.push_back(
		std::string(m->name.p, m->name.l) + "=" +
		std::string(m->value.p, m->value.l));
}

/* The walk with a budget per call; calls counts those that stopped in a
 * value. */
split walked(const std::string &text, size_t budget, size_t *calls)
{
	split s = {{}, 0};
	struct json_members_walk w;
	s.err = json_members_begin(&w, text.data(), text.size());
	struct json_member m;
	*calls = 0;
	while (!s.err) {
		s.err = json_members_next(&w, &m, budget);
		if (s.err == EAGAIN) {
			++*calls;
			s.err = 0;
		}
		else if (!s.err)
			collect(&m, &s);
	}
	if (s.err == ENOENT)
		s.err = 0;
	return s;
}

} // namespace

TEST(JsonMembers, AWalkInPiecesFindsWhatTheWholeDoes)
{
	const std::string long_array = "[" + std::string(2000, ' ') + "{\"a\":[1,2]}]";
	const std::string texts[] = {
		"{}",
		"  { }  ",
		"{\"a\":1,\"b\":\"x]}\\\"{\",\"c\":[1,{\"d\":[]}],\"e\":{\"f\":\"}\"}}",
		"{\"contacts\":" + long_array + ",\"more\":true,\"seq\":7}",
		"{\"a\" : [ [ ] , { } ] , \"b\" : null }",
		"{\"a\":1,}",
		"{\"a\" 1}",
		"{\"a\":1} x",
		"{\"a\":[1,2}",
		"{\"ui\":{\"v\":\"d\":[[[{\"a\":1,}",
		"{\"a\":\"never closed",
		"[1,2]",
		"{",
	};
	for (const std::string &text : texts) {
		SCOPED_TRACE(text.substr(0, 60));
		split whole = {{}, 0};
		whole.err = json_members(text.data(), text.size(), collect, &whole);
		for (size_t budget : {1, 2, 4, 7, 64, 100000}) {
			size_t calls = 0;
			const split s = walked(text, budget, &calls);
			EXPECT_EQ(whole.err, s.err) << budget;
			EXPECT_EQ(whole.members, s.members) << budget;
			/* A long value is passed a piece at a time. */
			if (text.size() > 2000 && budget < 64) {
				EXPECT_GE(calls, 2000 / budget / 2) << budget;
			}
		}
	}
}
