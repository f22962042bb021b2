// Memo notes, one per number: a note written under one form of a number
// replaces (or, empty, removes) the note of any other form of it, by the
// interface's number key; an index that holds one number's note twice
// keeps the newest. The rule alone, then through "memo.note" and a core
// started on such an index.
#include "diag/memo.h"

#include "core_harness.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

/* "number=text" of each note, in the index's order. */
std::vector<std::string> notes_of(const memo_index &ix)
{
	std::vector<std::string> out;
	for (const memo_note &n : ix.notes)
		out.push_back(n.number + "=" + n.text);
	return out;
}

struct FormsCase {
	const char *first, *second;
	bool same;
};

/* The forms of the same number, and forms of others. */
const FormsCase FORMS[] = {
	{"+1-555-0100", "+15550100", true},
	{"+1 514 555 0100", "5145550100", true},
	{"(514) 555-0100", "+1 514.555.0100", true},
	{"9 1 514 555 0100", "514-555-0100", true},
	{"*98", "98", false},
	{"*72 5145550100", "5145550100", true}, /* the last ten */
	{"\xd9\xa5\xd9\xa5\xd9\xa5 0100", "\xd9\xa5\xd9\xa5\xd9\xa5-0100", true},
	{"\xd9\xa5\xd9\xa5\xd9\xa5 0100", "555 0100", false},
	{"5145550100", "5145550101", false},
	{"Reception", "Reception", true},
	{"Reception", "reception", false},
};

TEST(MemoNotes, ASecondFormReplacesTheNoteOfTheFirst)
{
	for (const FormsCase &c : FORMS) {
		memo_index ix;
		memo_note_set(&ix, "4385550199", "other", 100);
		memo_note_set(&ix, c.first, "FIRST", 101);
		memo_note_set(&ix, c.second, "SECOND", 102);
		const std::vector<std::string> one{"4385550199=other",
						   std::string(c.second) + "=SECOND"};
		const std::vector<std::string> two{"4385550199=other",
						   std::string(c.first) + "=FIRST",
						   std::string(c.second) + "=SECOND"};
		EXPECT_EQ(c.same ? one : two, notes_of(ix)) << c.first << " | " << c.second;

		/* Cleared under the first form: no note of the number is left. */
		memo_note_set(&ix, c.first, "", 103);
		std::vector<std::string> left{"4385550199=other"};
		if (!c.same)
			left.push_back(std::string(c.second) + "=SECOND");
		EXPECT_EQ(left, notes_of(ix)) << c.first << " | " << c.second;
	}
}

TEST(MemoNotes, AnIndexHoldingANumberTwiceKeepsTheNewest)
{
	memo_index ix;
	ix.notes = {{"+1 514 555 0100", "newest", 300}, {"+15550100", "old", 100},
		    {"5145550100", "older", 200},     {"4385550199", "other", 50},
		    {"+1-555-0100", "same second, later", 100},
		    {"Reception", "front", 10}};
	memo_notes_keep_newest(&ix);
	EXPECT_EQ((std::vector<std::string>{"+1 514 555 0100=newest", "4385550199=other",
					    "+1-555-0100=same second, later",
					    "Reception=front"}),
		  notes_of(ix));
}

/* The command and the start of the core on a real index. */
class MemoNotesOfTheCore : public ::testing::Test {
protected:
	void TearDown() override { core.stop(); }

	void start()
	{
		ASSERT_EQ(0, core.start("{\"data_dir\":\"" + dir.path() + "\"}"));
	}
	/* "number=text" of each note that "memo.list" gives. */
	std::vector<std::string> listed()
	{
		const Json notes = core.command("memo.list").obj("data").obj("notes");
		std::vector<std::string> out;
		for (const std::string &k : notes.keys()) {
			const Json n = notes.obj(k.c_str());
			out.push_back(n.str("number") + "=" + n.str("text"));
		}
		return out;
	}
	bool note(const std::string &number, const std::string &text)
	{
		return core.command("memo.note", "\"number\":\"" + number +
				    "\",\"text\":\"" + text + "\"").boolean("ok");
	}

	TempDir dir;
	CoreHarness core;
};

TEST_F(MemoNotesOfTheCore, NoteCommandKeepsOneNotePerNumber)
{
	start();
	ASSERT_TRUE(note("+1-555-0100", "FIRST"));
	ASSERT_TRUE(note("+15550100", "SECOND"));
	EXPECT_EQ(std::vector<std::string>{"+15550100=SECOND"}, listed());
	ASSERT_TRUE(note("+1 514 555 0100", "plumber"));
	ASSERT_TRUE(note("5145550100", ""));
	EXPECT_EQ(std::vector<std::string>{"+15550100=SECOND"}, listed());
}

TEST_F(MemoNotesOfTheCore, StartKeepsTheNewestOfANumberStoredTwice)
{
	ASSERT_EQ(0, mkdir(dir.file("memo").c_str(), 0700));
	ASSERT_TRUE(write_text_file(dir.file("memo/index.json"),
		R"({"clips":[],"notes":[)"
		R"({"number":"+1-555-0100","text":"FIRST","at":1700000000},)"
		R"({"number":"+15550100","text":"SECOND","at":1700000100},)"
		R"({"number":"4385550199","text":"other","at":1700000050}]})"));
	start();
	EXPECT_EQ((std::vector<std::string>{"+15550100=SECOND", "4385550199=other"}),
		  listed());
}

} // namespace
