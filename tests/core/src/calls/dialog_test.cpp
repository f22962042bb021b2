// Busy lamps: the dialog-info scan, the lamp's ringing rule and the
// checks of "dialog.watch".
#include "../line_fixture.h"

#include "calls/dialoginfo.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Feeds dialog-info documents to the scanner and checks the table it leaves behind, then checks
// how "dialog.watch" answers good and bad arguments. The scan tests need no core: dialog() and
// doc() build the XML, take() applies it to a table that starts zeroed, and the test reads the
// table directly. Applying several documents to one table shows how full and partial ones combine.
// The command tests run a core with one line that does not register, so they judge the answers and
// not any lamp.
std::string dialog(const std::string &id, const std::string &state,
		   const std::string &direction = "recipient")
{
	return "<dialog id=\"" + id + "\" call-id=\"c-" + id +
	       "\" direction=\"" + direction + "\"><state>" + state +
	       "</state><remote><identity display=\"Bob B\">sip:bob@x"
	       "</identity></remote></dialog>";
}

std::string doc(const std::string &state, const std::string &dialogs)
{
	return "<?xml version=\"1.0\"?>\n<dialog-info xmlns=\"urn:x\" "
	       "version=\"1\" state=\"" + state + "\" entity=\"sip:b@x\">" +
	       dialogs + "</dialog-info>";
}

// The body is passed by pointer and length with no NUL after it, so the scan has to stop by
// length. The copy is freed on return, so whatever a test reads from the table afterwards must be
// stored in the table and not point into the body.
bool take(struct dialog_table *t, const std::string &body)
{
	/* A copy of exactly that length: a read past it is caught by the
	 * address sanitizer. */
	std::unique_ptr<char[]> copy(new char[body.size() ? body.size() : 1]);
	memcpy(copy.get(), body.data(), body.size());
	struct pl p = {copy.get(), body.size()};
	return dialoginfo_apply(t, &p);
}

} // namespace

TEST(DialogInfo, ReadsEveryField)
{
	struct dialog_table t = {};
	ASSERT_TRUE(take(&t, doc("full", dialog("d1", "early"))));
	ASSERT_EQ(1u, t.n);
	EXPECT_STREQ("d1", t.v[0].id);
	EXPECT_STREQ("c-d1", t.v[0].call_id);
	EXPECT_STREQ("early", t.v[0].state);
	EXPECT_STREQ("recipient", t.v[0].direction);
	EXPECT_STREQ("sip:bob@x", t.v[0].remote);
	EXPECT_STREQ("Bob B", t.v[0].remote_name);
	EXPECT_TRUE(dialog_table_ringing(&t));
}

// Runs one table through four documents. A partial one touches just the dialog it names: ending
// "a" moves "b" down to index 0, and the next one changes the state of "b" in place without adding
// an entry. A full one replaces the content, so one without dialogs leaves nothing. "Terminated"
// and "FULL" show that these two words are matched without regard to case.
TEST(DialogInfo, FullEmptiesPartialUpdates)
{
	struct dialog_table t = {};
	ASSERT_TRUE(take(&t, doc("full", dialog("a", "confirmed") +
					   dialog("b", "early"))));
	ASSERT_EQ(2u, t.n);
	ASSERT_TRUE(take(&t, doc("partial", dialog("a", "Terminated"))));
	ASSERT_EQ(1u, t.n);
	EXPECT_STREQ("b", t.v[0].id);
	ASSERT_TRUE(take(&t, doc("partial", dialog("b", "confirmed"))));
	ASSERT_EQ(1u, t.n);
	EXPECT_STREQ("confirmed", t.v[0].state);
	ASSERT_TRUE(take(&t, doc("FULL", "")));
	EXPECT_EQ(0u, t.n);
}

// The table holds 16 dialogs. Those beyond are dropped while the document still counts as taken,
// and the first ones keep their document order, so d17 is the one lost.
TEST(DialogInfo, SeventeenthDialogIsIgnored)
{
	std::string many;
	for (int i = 1; i <= 17; i++)
		many += dialog("d" + std::to_string(i), "confirmed");
	struct dialog_table t = {};
	ASSERT_TRUE(take(&t, doc("full", many)));
	ASSERT_EQ(16u, t.n);
	EXPECT_STREQ("d1", t.v[0].id);
	EXPECT_STREQ("d16", t.v[15].id);
}

TEST(DialogInfo, RingingNeedsAnotherDirectionThanInitiator)
{
	// A call rings in the states early, trying and proceeding unless the watched side started it.
	// A missing direction counts as ringing. Unlike "Terminated", the state is compared with its
	// case here, so "Early" does not ring.
	const struct {
		const char *state, *direction;
		bool ringing;
	} cases[] = {
		{"early", "recipient", true}, {"trying", "", true},
		{"proceeding", "other", true}, {"early", "initiator", false},
		{"confirmed", "recipient", false}, {"Early", "recipient", false},
	};
	for (const auto &c : cases) {
		struct dialog_table t = {};
		std::string d = "<dialog id=\"x\"";
		// An empty direction leaves the attribute out altogether, which is not the same input as
		// direction="".
		if (c.direction[0])
			d += std::string(" direction=\"") + c.direction + "\"";
		d += std::string("><state>") + c.state + "</state></dialog>";
		ASSERT_TRUE(take(&t, doc("full", d)));
		EXPECT_EQ(c.ringing, dialog_table_ringing(&t))
			<< c.state << " " << c.direction;
	}
}

/* Cut and broken documents: no crash, no read past the body, and what
 * the table then holds. */
TEST(DialogInfo, TruncatedAndMalformedBodies)
{
	const std::string full = doc("full", dialog("d1", "early"));
	// Tries each cut from the empty body up to the whole document. The document has a single
	// dialog, so no cut may yield more than one.
	for (size_t n = 0; n <= full.size(); n++) {
		struct dialog_table t = {};
		(void)take(&t, full.substr(0, n));
		ASSERT_LE(t.n, 1u);
	}
	// The body is taken as soon as "<dialog-info" is found, even when nothing follows it. A dialog
	// is stored once its id is complete and not empty: a cut inside the state, the display name or
	// the direction keeps it, while an id without its closing quote drops it.
	const struct {
		const char *body;
		bool taken;
		size_t n;
	} cases[] = {
		{"", false, 0},
		{"<dialog-inf", false, 0},
		{"<dialog-info", true, 0},
		{"no document at all here", false, 0},
		{"<dialog-info><dialog id=\"", true, 0},
		{"<dialog-info><dialog id=\"\"><state>early</state></dialog>",
		 true, 0},
		{"<dialog-info><dialog id=\"a><state>early", true, 0},
		{"<dialog-info><dialog id=\"a\"><state>early", true, 1},
		{"<dialog-info><dialog id=\"a\"><state>early</", true, 1},
		{"<dialog-info><dialog id=\"a\"><remote><identity display=\"",
		 true, 1},
		{"<dialog-info><dialog id=\"a\" direction=\"", true, 1},
		{"<dialog-info state=\"full", true, 0},
		{"<dialog-info><dialog x>", true, 0},
	};
	for (const auto &c : cases) {
		struct dialog_table t = {};
		EXPECT_EQ(c.taken, take(&t, c.body)) << c.body;
		EXPECT_EQ(c.n, t.n) << c.body;
	}
}

// An overlong value is shortened to 63 characters and terminated, and its dialog is kept instead
// of being refused.
TEST(DialogInfo, LongValuesAreCut)
{
	const std::string id(200, 'i');
	struct dialog_table t = {};
	ASSERT_TRUE(take(&t, doc("full", dialog(id, "early"))));
	ASSERT_EQ(1u, t.n);
	EXPECT_EQ(63u, strlen(t.v[0].id));
}

class DialogWatch : public LineFixture {
protected:
	void SetUp() override
	{
		start_core();
		Json r = add("{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1\","
			     "\"register\":false}");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	Json watch(const std::string &account, const std::string &targets)
	{
		return core.command("dialog.watch", "\"account\":\"" + account +
					    "\",\"targets\":" + targets);
	}
};

TEST_F(DialogWatch, ChecksTargets)
{
	// Targets 100 to 163 make 64 entries, the most that is accepted. t65 has to be built before
	// t64 gets its closing bracket, since it extends the still open list.
	std::string t64 = "[", t65;
	for (int i = 0; i < 64; i++)
		t64 += (i ? ",\"" : "\"") + std::to_string(100 + i) + "\"";
	t65 = t64 + ",\"999\"]";
	t64 += "]";
	// An empty error stands for success. Refused are capitals, blanks, an empty name, a name of 64
	// characters, an entry that is no string, a value that is no list and a list of 65. The
	// accepted rows sit on the limits: 63 characters, 64 targets and an empty list.
	const struct {
		std::string account, targets, error;
	} cases[] = {
		{"l1", "[\"Bob\"]", "invalid"},
		{"l1", "[\"" + std::string(64, 'a') + "\"]", "invalid"},
		{"l1", "[\"\"]", "invalid"},
		{"l1", "[\"a b\"]", "invalid"},
		{"l1", "[1]", "invalid"},
		{"l1", "\"bob\"", "invalid"},
		{"l1", t65, "invalid"},
		{"nope", "[\"bob\"]", "no_account"},
		{"l1", "[\"" + std::string(63, 'a') + "\",\"*9+#-_.z\"]", ""},
		{"l1", t64, ""},
		{"l1", "[]", ""},
	};
	for (const auto &c : cases) {
		Json r = watch(c.account, c.targets);
		EXPECT_EQ(c.error.empty(), r.boolean("ok")) << c.targets;
		EXPECT_EQ(c.error, r.str("error")) << c.targets;
	}
	// A missing account is answered like an unknown one, and a missing list like a malformed one.
	Json r = core.command("dialog.watch", "\"targets\":[\"bob\"]");
	EXPECT_EQ("no_account", r.str("error"));
	r = core.command("dialog.watch", "\"account\":\"l1\"");
	EXPECT_EQ("invalid", r.str("error"));
}

// Accepting the list does not start a watch: the line was added with "register" false, so
// "dialog.get" reports no account at all.
TEST_F(DialogWatch, UnregisteredLineHasNoWatches)
{
	ASSERT_TRUE(watch("l1", "[\"bob\"]").boolean("ok"));
	Json r = core.command("dialog.get");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(0u, r.obj("data").obj("accounts").count());
}
