// The copy of a pl into a buffer: always a terminated string, whatever
// the pl holds, and false when the text was cut.
#include "compat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(PlCopyText, AlwaysLeavesATerminatedString)
{
	const char text[] = "abcdef";
	const struct {
		const char *what;
		struct pl pl;
		size_t size;
		const char *copied;
		bool whole;
	} cases[] = {
		{"unset", {nullptr, 0}, 8, "", true},
		{"unset with a length", {nullptr, 3}, 8, "", true},
		{"empty", {text, 0}, 8, "", true},
		{"short", {text, 3}, 8, "abc", true},
		{"as long as it holds", {text, 6}, 7, "abcdef", true},
		{"one too long", {text, 6}, 6, "abcde", false},
		{"into one byte", {text, 6}, 1, "", false},
		{"empty into one byte", {text, 0}, 1, "", true},
	};
	for (const auto &c : cases) {
		char buf[8];
		memset(buf, 'X', sizeof(buf));
		EXPECT_EQ(c.whole, pl_copy_text(&c.pl, buf, c.size)) << c.what;
		EXPECT_EQ(std::string(c.copied), std::string(buf)) << c.what;
	}
}

TEST(PlCopyText, NoPlIsAnEmptyTextAndNoBufferIsLeftAlone)
{
	char buf[4] = "XYZ";
	EXPECT_TRUE(pl_copy_text(nullptr, buf, sizeof(buf)));
	EXPECT_STREQ("", buf);
	const struct pl pl = PL("abc");
	EXPECT_FALSE(pl_copy_text(&pl, nullptr, 4));
	char keep[4] = "XYZ";
	EXPECT_FALSE(pl_copy_text(&pl, keep, 0));
	EXPECT_STREQ("XYZ", keep);
}

} // namespace
