// Floods of one log line: what is written, what is counted, and when the
// counts are told. The clock is the test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logrepeat.h"

namespace {

struct Told {
	std::vector<std::string> lines;   /* "level text" */
	static void say(const std::string &level, const std::string &text,
			void *arg)
	{
		((Told *)arg)->lines.push_back(level + " " + text);
	}
};

TEST(LogRepeats, ABurstIsWrittenTheRestCountedUntilTheWindowEnds)
{
	LogRepeats r;
	Told told;
	int written = 0;
	for (int i = 0; i < 25; i++)
		written += r.admit("info", "hook = 1", 1000 + i, Told::say, &told);
	EXPECT_EQ(LOGREPEAT_BURST, written);
	EXPECT_TRUE(told.lines.empty());

	/* Another level is another line. */
	EXPECT_TRUE(r.admit("warn", "hook = 1", 2000, Told::say, &told));

	/* The window's end tells the count before the next line. */
	EXPECT_TRUE(r.admit("info", "other", 1000 + LOGREPEAT_WINDOW_MS,
			    Told::say, &told));
	ASSERT_EQ(1u, told.lines.size());
	EXPECT_EQ("info hook = 1 [repeated 15 more times]", told.lines[0]);
	EXPECT_TRUE(r.admit("info", "hook = 1", 1000 + LOGREPEAT_WINDOW_MS,
			    Told::say, &told));

	/* Nothing counted: nothing told. */
	r.flush(Told::say, &told);
	EXPECT_EQ(1u, told.lines.size());
}

TEST(LogRepeats, DistinctLinesAreNeverHeldBack)
{
	LogRepeats r;
	Told told;
	for (int i = 0; i < LOGREPEAT_BURST + 3; i++)
		(void)r.admit("info", "first", 0, Told::say, &told);
	/* Many other lines: each is written, and the oldest followed line
	 * gives its place up with its count told. */
	for (int i = 0; i < 3 * LOGREPEAT_LINES; i++)
		EXPECT_TRUE(r.admit("info", "line " + std::to_string(i), 1 + i,
				    Told::say, &told));
	ASSERT_EQ(1u, told.lines.size());
	EXPECT_EQ("info first [repeated 3 more times]", told.lines[0]);
	EXPECT_TRUE(r.admit("info", "first", 500, Told::say, &told));
}

TEST(LogRepeats, FlushTellsEveryCount)
{
	LogRepeats r;
	Told told;
	for (const char *text : {"a", "b"})
		for (int i = 0; i < LOGREPEAT_BURST + 2; i++)
			(void)r.admit("debug", text, 7, Told::say, &told);
	r.flush(Told::say, &told);
	EXPECT_EQ((std::vector<std::string>{"debug a [repeated 2 more times]",
					     "debug b [repeated 2 more times]"}),
		  told.lines);
	/* Forgotten: the same line is written again. */
	EXPECT_TRUE(r.admit("debug", "a", 8, Told::say, &told));
}

} // namespace
