// The agents list as data: the status read from presence documents, how a
// presence status is applied to the list (pending changes, inferred
// statuses, configuration changes) and a status change made here.
#include "services/agent/agent_int.h"

#include "store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

/* The status read from body ("" when none), "~" appended when inferred.
 * The body sits in a heap buffer of exactly its size. */
std::string read_status(const std::string &body)
{
	// An empty body still gets one byte, so buf holds a real pointer while pl.l stays 0. No
	// terminator follows the text, so a read beyond pl.l leaves the allocation, where a memory
	// checker can report it.
	std::unique_ptr<char[]> buf(new char[body.size() ? body.size() : 1]);
	memcpy(buf.get(), body.data(), body.size());
	struct pl pl;
	pl.p = buf.get();
	pl.l = body.size();
	struct agent_presence p;
	// p starts uninitialised and is looked at only after the reader has reported success.
	if (!agent_presence_read(&pl, &p))
		return "";
	return std::string(p.status) + (p.derived ? "~" : "");
}

// status uses the notation of read_status: "Available~" is an inferred Available, "" means that
// nothing could be read.
struct NoteCase {
	const char *body;
	const char *status;
};

// A known note is taken whatever its case, and a namespace prefix or a missing end tag does not
// matter. "Lunch" is no known status, so the basic state decides and open gives "Available~". A
// closed basic state outweighs even an exact note: "On Break" with closed gives "Logged Out~".
// "<notes>" must not pass for "<note>".
const NoteCase note_cases[] = {
	{"<presence><note>on break</note></presence>", "On Break"},
	{"<presence><dm:note>Available (on demand)</dm:note></presence>",
	 "Available (On Demand)"},
	{"<note>LOGGED OUT</note><basic>open</basic>", "Logged Out"},
	{"<note>Active</note>", "Available~"},
	{"<note>idle</note><basic>open</basic>", "Logged Out~"},
	{"<note>Lunch</note><basic>open</basic>", "Available~"},
	{"<note xml:lang=\"en\">On Break</note><basic>closed</basic>",
	 "Logged Out~"},
	{"<notes>On Break</notes>", ""},
	{"<x:note>On Break", "On Break"},
	{"<note>On Break", "On Break"},
	{"<basic>closed</basic>", "Logged Out~"},
	{"<note", ""},
	{"<", ""},
	{"", ""},
};

TEST(AgentPresence, ReadsTheNoteOrTheBasicState)
{
	for (const NoteCase &c : note_cases)
		EXPECT_EQ(c.status, read_status(c.body)) << c.body;
}

class AgentList : public ::testing::Test {
protected:
	void TearDown() override
	{
		mem_deref(list_);
		mem_deref(out_);
	}

	// Overwrites list_ without releasing it, so a test that calls this again has to drop the old
	// list first.
	void set_list(const std::string &json)
	{
		const std::string doc = "{\"a\":" + json + "}";
		struct odict *o = nullptr;
		ASSERT_EQ(0, json_decode_strict(&o, 16, doc.c_str(), doc.size(),
					       8));
		// The array belongs to the decoded document. The extra reference has to be taken before o
		// is released, or list_ would point to freed memory.
		list_ = (struct odict *)mem_ref(
			(void *)odict_get_arr(o, "a"));
		mem_deref(o);
		ASSERT_NE(nullptr, list_);
	}

	/* The list after extension 101 was seen with status. */
	std::string apply(const char *status, bool derived, bool from_presence,
			  bool *changed)
	{
		struct agent_presence p;
		str_ncpy(p.status, status, sizeof(p.status));
		p.derived = derived;
		const struct agent_seen seen = {"101", &p};
		// Drops the result of an earlier call; mem_deref returns NULL, so out_ is empty again
		// before it is filled.
		out_ = (struct odict *)mem_deref(out_);
		EXPECT_EQ(0, agent_list_apply(&out_, list_, &seen, 1,
					      from_presence, changed));
		return text(out_);
	}

	/* The JSON text of an agents array. */
	static std::string text(const struct odict *arr)
	{
		// json_print gets an object, so the array is wrapped as member "a" and the wrapping is cut
		// off again: of {"a":[1]} (9 characters) substr(5, 3) leaves [1]. If printing gave
		// nothing, the 6-character substitute yields an empty string instead of an out-of-range
		// substr.
		struct odict *o = nullptr;
		char *t = nullptr;
		EXPECT_EQ(0, odict_alloc(&o, 2));
		EXPECT_EQ(0, odict_add_arr(o, "a", arr));
		EXPECT_EQ(0, json_print(&t, o));
		std::string s = t ? t : "{\"a\":}";
		mem_deref(t);
		mem_deref(o);
		return s.substr(5, s.size() - 6);
	}

	struct odict *list_ = nullptr;
	struct odict *out_ = nullptr;
};

struct ApplyCase {
	const char *agent;       /* members after "id" and "extension" */
	const char *seen;
	bool derived;
	bool from_presence;
	const char *after;       /* same members after; null: unchanged */
};

// A pending status holds until the same status is seen: "On Break" pending ignores "Available",
// while "On Break" seen keeps the status and removes the pending mark, which counts as a change.
// An inferred status is weaker: "Available" does not replace "Available (On Demand)", and it
// replaces "On Break" only when from_presence is set.
const ApplyCase apply_cases[] = {
	/* exact statuses */
	{"\"status\":\"Available\"", "On Break", false, true,
	 "\"status\":\"On Break\""},
	{"\"status\":\"On Break\"", "On Break", false, true, nullptr},
	{"\"status\":\"On Break\",\"pending\":true", "Available", false, true,
	 nullptr},
	{"\"status\":\"On Break\",\"pending\":true", "On Break", false, true,
	 "\"status\":\"On Break\""},
	{"\"status\":\"Available\"", "Logged Out", false, false,
	 "\"status\":\"Logged Out\""},
	/* inferred statuses */
	{"\"status\":\"Available (On Demand)\"", "Available", true, true,
	 nullptr},
	{"\"status\":\"On Break\"", "Available", true, true,
	 "\"status\":\"Available\""},
	{"\"status\":\"On Break\"", "Available", true, false, nullptr},
	{"\"status\":\"On Break\",\"pending\":true", "Available", true, true,
	 nullptr},
	{"\"status\":\"Available\",\"pending\":true", "Available", true, true,
	 "\"status\":\"Available\""},
	{"\"status\":\"Logged Out\"", "Logged Out", true, true, nullptr},
};

TEST_F(AgentList, PresenceIsAppliedToTheAgentOfItsExtension)
{
	for (const ApplyCase &c : apply_cases) {
		const std::string head = "{\"id\":\"a1\",\"extension\":\"101\",";
		// The second agent has another extension and a nested array; it has to come out unaltered,
		// in its place and with its members in order.
		const std::string other =
			"{\"id\":\"a2\",\"extension\":\"102\","
			"\"status\":\"Available\",\"queue\":[1,2]}";
		list_ = (struct odict *)mem_deref(list_);
		set_list("[" + head + c.agent + "}," + other + "]");
		// Starts as true, so a row that expects no change also proves that the call writes false.
		bool changed = true;
		const std::string got = apply(c.seen, c.derived,
					      c.from_presence, &changed);
		const std::string want = "[" + head +
			(c.after ? c.after : c.agent) + "}," + other + "]";
		EXPECT_EQ(want, got) << c.agent << " / " << c.seen;
		EXPECT_EQ(c.after != nullptr, changed)
			<< c.agent << " / " << c.seen;
	}
}

TEST_F(AgentList, AChangeMadeHereIsPendingAndKeepsTheOtherMembers)
{
	set_list("[{\"id\":\"a1\",\"status\":\"Available\",\"skill\":3},"
		 "{\"id\":\"a2\",\"status\":\"Logged Out\"}]");
	ASSERT_EQ(0, agent_list_set(&out_, list_, "a2", "On Break"));
	EXPECT_EQ("[{\"id\":\"a1\",\"status\":\"Available\",\"skill\":3},"
		  "{\"id\":\"a2\",\"status\":\"On Break\",\"pending\":true}]",
		  text(out_));
	// An unknown id must leave the output pointer as it was, so there is nothing to release here.
	struct odict *none = nullptr;
	EXPECT_EQ(ENOENT, agent_list_set(&none, list_, "a3", "On Break"));
	EXPECT_EQ(nullptr, none);
}

TEST_F(AgentList, ExtensionsAreFoundInObjectsOnly)
{
	// The bare string "101" equals the extension searched for but is not an agent object, so it
	// must not match. A null list has no extensions.
	set_list("[\"101\",{\"id\":\"a1\",\"extension\":\"102\"}]");
	EXPECT_TRUE(agent_list_has_extension(list_, "102"));
	EXPECT_FALSE(agent_list_has_extension(list_, "101"));
	EXPECT_FALSE(agent_list_has_extension(nullptr, "102"));
}

} // namespace
