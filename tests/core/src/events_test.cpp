// Events of the core: the "log" event and its copy in the core log, with
// credentials masked in both.
#include "core_harness.h"
#include "log.h"
// re_dbg.h builds its macros from these two, so both must be defined before it is included.
#define DEBUG_MODULE "test"
#define DEBUG_LEVEL 0
#include <re_dbg.h>
#include "test_dirs.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh core that also writes its log to a file in a temporary folder, so one
// line can be checked both as an event and on disk.
class LogEvents : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, core.start(R"({"data_dir":")" + dir.path() + R"("})"));
		// The arguments are JSON members without the outer braces: "path":"<dir>/core.log".
		Json r = core.command("log.file", R"("path":")" +
				      dir.file("core.log") + "\"");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	/* Logs one line from this thread (any thread may log) and returns
	 * the "log" event that carries it. */
	Json log_line(const std::string &marker, const std::string &text)
	{
		_warning("%s %s\r\n", marker.c_str(), text.c_str());
		// Only the marker is compared, as masking or byte replacement may change the text after
		// it. A marker must therefore be unique within its test.
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "log" &&
			       ev.str("msg").rfind(marker, 0) == 0;
		});
	}

	// Declared before the core, so it is destroyed after it: the folder outlives the process state
	// that writes there.
	TempDir dir;
	CoreHarness core;
};

/* Bytes from the wire that are not UTF-8 reach the interface as valid
 * JSON, each bad byte replaced; the rest of the line is kept. */
TEST_F(LogEvents, TextThatIsNotUtf8BecomesValidJson)
{
	// Neither 0xfe nor 0xf6 can occur in UTF-8. Each becomes one U+FFFD (EF BF BD), and the
	// letters next to them stay.
	Json ev = log_line("m0", "403 Forbidd\xfen from J\xf6rg");
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ("m0 403 Forbidd\xef\xbf\xbdn from J\xef\xbf\xbdrg",
		  ev.str("msg"));
}

TEST_F(LogEvents, CarryLevelClockAndTheLineWithoutItsEnd)
{
	Json ev = log_line("m1", "hello");
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ("warn", ev.str("level"));
	EXPECT_EQ(ODICT_INT, ev.type("t"));
	EXPECT_EQ("m1 hello", ev.str("msg"));
	// The exact list, in order: a field added to the event or moved fails here.
	EXPECT_EQ((std::vector<std::string>{"ev", "level", "t", "msg"}), ev.keys());

	ASSERT_TRUE(core.command("log.level", R"("level":"debug")").boolean("ok"));
	_debug("m2 detail\n");
	Json dbg = core.wait_for([](const Json &e) {
		return e.str("msg") == "m2 detail";
	});
	EXPECT_EQ("debug", dbg.str("level"));

	// At "error" both the warning and the info line must be dropped. Absence can't be waited for,
	// so the events collected are searched afterwards.
	ASSERT_TRUE(core.command("log.level", R"("level":"error")").boolean("ok"));
	_warning("m3 silenced\n");
	_info("m3 silenced\n");
	core.command("log.level", R"("level":"info")");
	for (const Json &e : core.events_named("log"))
		EXPECT_NE("m3 silenced", e.str("msg"));
}

TEST_F(LogEvents, CredentialsNeverReachTheEventOrTheFile)
{
	// A masked value ends at its delimiter (; " , &), and what follows is kept. The Authorization
	// header is masked to the end of the line, user name included.
	struct Case {
		const char *text;
		const char *masked;
	} cases[] = {
		{"password=hunter2;x", "password=<redacted>;x"},
		{R"({"password":"hunter2","user":"bob"})",
		 R"({"password":"<redacted>","user":"bob"})"},
		{"Authorization: Digest username=\"bob\", response=\"abc\"",
		 "Authorization: <redacted>"},
		{"got Bearer abc.def.ghi, done", "got Bearer <redacted>, done"},
		{"ha1=0123456789abcdef0123456789abcdef",
		 "ha1=<redacted>"},
		{"url?token=abc&x=1", "url?token=<redacted>&x=1"},
	};
	int i = 0;
	for (const auto &c : cases) {
		const std::string marker = "case" + std::to_string(i++);
		Json ev = log_line(marker, c.text);
		ASSERT_TRUE(ev.valid()) << c.text;
		EXPECT_EQ(marker + " " + c.masked, ev.str("msg")) << c.text;
	}

	// Stopped first, so that the core no longer writes to the file while it is read.
	core.stop();
	const std::string file = read_text_file(dir.file("core.log"));
	for (const auto &c : cases)
		EXPECT_NE(std::string::npos, file.find(c.masked)) << c.masked;
	for (const char *secret : {"hunter2", "response=", "abc.def",
				   "0123456789abcdef"})
		EXPECT_EQ(std::string::npos, file.find(secret)) << secret;
}

TEST_F(LogEvents, LibreDiagnosticsJoinTheLog)
{
	// Calls libre's own printer directly, which DEBUG_LEVEL 0 above does not compile out.
	dbg_printf(DBG_WARNING, "m4 from libre password=hunter2\n");
	Json ev = core.wait_for([](const Json &e) {
		return e.str("ev") == "log" &&
		       e.str("msg").rfind("m4 from libre", 0) == 0;
	});
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ("warn", ev.str("level"));
	EXPECT_EQ("m4 from libre password=<redacted>", ev.str("msg"));
}

TEST_F(LogEvents, SipTraceToAMissingFolderCannotOpen)
{
	Json r = core.command("sip.trace", R"("enable":true,"file":")" +
			      dir.file("no/such/folder/trace.log") + "\"");
	EXPECT_FALSE(r.boolean("ok"));
	EXPECT_EQ("cannot_open", r.str("error"));

	// The failed attempt must not block a later one with a usable path.
	r = core.command("sip.trace", R"("enable":true,"file":")" +
			 dir.file("trace.log") + "\"");
	EXPECT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_TRUE(file_exists(dir.file("trace.log")));
	EXPECT_TRUE(core.command("sip.trace", R"("enable":false)").boolean("ok"));
}

} // namespace
