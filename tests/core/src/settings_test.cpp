// The layered settings through the running core: resolution of the four
// layers, "settings.set" and its refusals, persistence in
// "settings-user.json", and the provisioned life cycle of a user change.
// The provisioning client's calls are made on the core thread through a
// small command table that the tests register next to the core's.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "cmd.h"
#include "settings.h"
#include "store.h"

#include "core_harness.h"
#include "test_dirs.h"

namespace {

// Runs a core on a temporary folder and checks how a setting's value is resolved, changed, saved
// and announced. Calls a provisioning client would make go through the "test.*" commands, which
// unpack their arguments and call the settings module on the core's thread. The tests then look
// from outside: entry() prints a resolved setting as text, user_file() reads what was saved, and
// the recorded events show what was announced. This counter and the watches' text outlive a single
// test, so they are reset between tests.
std::atomic<int> pushes;

void count_push(void)
{
	++pushes;
}

/* {"layer": provisioned layer or absent, "revision": text or absent,
 * "answered": the answers applied when it was asked for (absent: now; 0
 * also for one read from disk), "emit": bool} */
int test_provision(const struct odict *args, struct odict **data,
		   const char **error)
{
	bool emit = false;
	// By default the layer counts as asked for now, after every answer applied so far; a test
	// passes 0 to make it an older one.
	int64_t answered = (int64_t)settings_answered();
	(void)odict_get_bool(args, "emit", &emit);
	(void)odict_get_i64(args, "answered", &answered);
	// Without a "layer" argument this passes null, which clears the provisioned layer.
	int err = settings_set_provisioned(odict_get_obj(args, "layer"),
					   odict_get_str(args, "revision"),
					   (uint64_t)answered);
	// Setting the layer announces nothing by itself. The event is a separate call, so that tests
	// can look at either step alone.
	if (!err && emit)
		settings_emit();
	return err;
}

int test_push_handler(const struct odict *args, struct odict **data,
		      const char **error)
{
	// The handler only counts, so a pushed change stays pending until a test answers it with
	// "test.patch".
	settings_set_push_handler(count_push);
	return 0;
}

/* Replies {"pending": [...]} when there is anything pending. */
int test_pending(const struct odict *args, struct odict **data,
		 const char **error)
{
	struct odict *list = nullptr;
	// The list stays null when nothing is pending. The reply then has no "pending" member, and
	// tests ask whether it is there.
	int err = settings_pending(&list);
	if (!err)
		err = odict_alloc(data, 4);
	if (!err && list)
		err = odict_add_arr(*data, "pending", list);
	// Gives up this function's own reference whether or not the steps above worked; mem_deref()
	// accepts null.
	mem_deref(list);
	return err;
}

int test_patch(const struct odict *args, struct odict **data,
	       const char **error)
{
	// Arguments that are absent are passed as null, so a test can send accepted keys, rejected
	// ones or a revision alone.
	settings_patch_result(odict_get_arr(args, "accepted"),
			      odict_get_arr(args, "rejected"),
			      odict_get_str(args, "revision"));
	return 0;
}

/* Two followers of the settings that write down when they were called;
 * "test.watch" {"on": bool} registers or unregisters both. */
std::mutex seen_lock;
// Written on the core's thread and read by the test, hence the lock. Each watch adds its digit, so
// the text shows both how often and in which order they were called.
std::string seen;

void first_follows(void)
{
	std::lock_guard<std::mutex> g(seen_lock);
	seen += "1";
}

void second_follows(void)
{
	std::lock_guard<std::mutex> g(seen_lock);
	seen += "2";
}

// The watches hold the list element that links them into the settings module, so they must live as
// long as they are registered; at namespace scope they do.
struct settings_watch first_watch = {LE_INIT, first_follows};
struct settings_watch second_watch = {LE_INIT, second_follows};

int test_watch(const struct odict *args, struct odict **data,
	       const char **error)
{
	bool on = false;
	(void)odict_get_bool(args, "on", &on);
	if (on) {
		// The order of registration is what the test checks: "1" must come before "2".
		settings_watch_register(&first_watch);
		settings_watch_register(&second_watch);
	}
	else {
		settings_watch_unregister(&first_watch);
		settings_watch_unregister(&second_watch);
	}
	return 0;
}

const struct svi_cmd test_cmds[] = {
	{"test.provision", test_provision},
	{"test.push_handler", test_push_handler},
	{"test.pending", test_pending},
	{"test.patch", test_patch},
	{"test.watch", test_watch},
};

struct svi_cmd_reg test_reg;

// Gives compact JSON, so that a whole value can be compared as one string. A missing member gives
// "(none)", which no JSON text can equal.
std::string print(const Json &j)
{
	char *text = nullptr;
	if (!j.valid() || json_print(&text, j.get()))
		return "(none)";
	std::string out = text;
	// json_print() allocates the text, and it has been copied by now.
	mem_deref(text);
	return out;
}

class SettingsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		pushes = 0;
		// Registered before start(), so the commands are there from the core's first one on.
		svi_cmd_register(&test_reg, test_cmds, ARRAY_SIZE(test_cmds));
	}

	void TearDown() override
	{
		// The core stops first, so no command can arrive while the table and the watches are being
		// taken away.
		core.stop();
		svi_cmd_unregister(&test_reg);
		// Done after every test, so a test that fails midway leaves no watch behind. It also runs
		// for tests that never registered them, which unregistering has to tolerate.
		settings_watch_unregister(&first_watch);
		settings_watch_unregister(&second_watch);
	}

	void start(const std::string &platform = "")
	{
		// The platform text goes in as raw JSON and must be an object. Left empty, the option is
		// absent and there is no platform layer.
		std::string opts = "{\"data_dir\":\"" + dir.path() + "\"";
		if (!platform.empty())
			opts += ",\"platform_settings\":" + platform;
		ASSERT_EQ(0, core.start(opts + "}"));
	}

	/* Runs a command that must succeed. */
	Json ok(const std::string &cmd, const std::string &args = "")
	{
		Json r = core.command(cmd, args);
		EXPECT_TRUE(r.boolean("ok")) << cmd << " " << args << ": "
					     << r.text();
		return r;
	}

	/* The resolved entry of key as compact JSON, "(none)" when absent. */
	std::string entry(const std::string &key)
	{
		return print(ok("settings.list").obj("data").obj("settings")
			     .obj(key.c_str()));
	}

	// Reads the file as it is on disk, without asking the core, so it shows what a restart would
	// find.
	std::string user_file()
	{
		return read_text_file(dir.file("settings-user.json"));
	}

	size_t changes() const
	{
		return core.events_named("settings.changed").size();
	}

	TempDir dir;
	CoreHarness core;
};

// The expected text of one entry, with the members in the order the core prints them, as the
// comparison is of text. v is raw JSON, so a string needs its own quotes: 600, false, false, true
// and "default" give {"v":600,"lock":false,"hide":false,"edit":true,"src":"default"}.
std::string entry_text(const std::string &v, bool lock, bool hide, bool edit,
		       const std::string &src)
{
	auto b = [](bool x) { return x ? "true" : "false"; };
	return "{\"v\":" + v + ",\"lock\":" + b(lock) + ",\"hide\":" + b(hide) +
	       ",\"edit\":" + b(edit) + ",\"src\":\"" + src + "\"}";
}

TEST_F(SettingsTest, DefaultsAreListedInOrder)
{
	start();
	Json all = ok("settings.list").obj("data").obj("settings");
	const auto keys = all.keys();
	// The count, the first and the last key pin down the list of defaults, so adding or moving one
	// means changing this test.
	ASSERT_EQ(43u, keys.size());
	EXPECT_EQ("codecs.audio.opus", keys.front());
	EXPECT_EQ("dnd.repeat_s", keys.back());
	EXPECT_EQ(entry_text("600", false, false, true, "default"),
		  entry("sip.register_expires"));
	EXPECT_EQ(entry_text("\"**097#\"", false, false, true, "default"),
		  entry("voicemail.transfer_prefix"));
	EXPECT_EQ(0u, changes()) << "the start announces nothing";
}

// One command of a case, sent in turn and required to succeed.
struct Step {
	const char *cmd;
	std::string args;
};

// A start with the given platform layer, some steps, and the one entry that is looked at
// afterwards.
struct ResolveCase {
	const char *what;
	std::string platform;
	std::vector<Step> steps;
	const char *key;
	std::string expected;
};

TEST_F(SettingsTest, FourLayersResolve)
{
	// Has a lock and no "edit", so the user may not change it.
	const std::string locked_off =
		R"("layer":{"dnd.mode":{"v":"off","lock":true}})";
	// The user's value wins over the provisioned one only where that is editable, and a
	// provisioned entry without "edit" is not. Hiding stays with the key even when the value is
	// the user's. A provisioned entry without a value resolves to null, while one whose text is
	// too long (1025 characters) shows the default's value but keeps its own flags and source. A
	// source name of 65 characters is replaced by "provisioned", and a member that isn't an object
	// is ignored.
	const ResolveCase cases[] = {
		{"default", "", {}, "dnd.mode",
		 entry_text("\"off\"", false, false, true, "default")},
		{"platform over default", R"({"dnd.mode":"on"})", {}, "dnd.mode",
		 entry_text("\"on\"", false, false, true, "platform")},
		{"platform key without a default", R"({"x.kiosk":true})", {},
		 "x.kiosk", entry_text("true", false, false, true, "platform")},
		{"provisioned over platform", R"({"dnd.mode":"on"})",
		 {{"test.provision",
		   R"("layer":{"dnd.mode":{"v":"timed","edit":true,"hide":true}})"}},
		 "dnd.mode", entry_text("\"timed\"", false, true, true, "provisioned")},
		{"provisioned source named", "",
		 {{"test.provision",
		   R"("layer":{"ui.theme":{"v":"dark","src":"admin"}})"}},
		 "ui.theme", entry_text("\"dark\"", false, false, false, "admin")},
		{"provisioned without a value", "",
		 {{"test.provision", R"("layer":{"ui.theme":{"edit":true}})"}},
		 "ui.theme", entry_text("null", false, false, true, "provisioned")},
		{"provisioned text over the size bound", "",
		 {{"test.provision", R"("layer":{"sip.transport":{"v":")" +
		   std::string(1025, 't') + R"(","edit":true}})"}},
		 "sip.transport",
		 entry_text("\"udp\"", false, false, true, "provisioned")},
		{"provisioned source named beyond the bound", "",
		 {{"test.provision", R"("layer":{"ui.theme":{"v":"dark","src":")" +
		   std::string(65, 's') + R"("}})"}},
		 "ui.theme", entry_text("\"dark\"", false, false, false,
					"provisioned")},
		{"provisioned member not an object", "",
		 {{"test.provision", R"("layer":{"ui.theme":"dark"})"}},
		 "ui.theme", entry_text("\"system\"", false, false, true, "default")},
		{"user over platform", R"({"dnd.mode":"on"})",
		 {{"settings.set", R"("key":"dnd.mode","value":"timed")"}},
		 "dnd.mode", entry_text("\"timed\"", false, false, true, "user")},
		{"user over editable provisioned keeps its hiding", "",
		 {{"test.provision",
		   R"("layer":{"dnd.mode":{"v":"off","edit":true,"hide":true}})"},
		  {"settings.set", R"("key":"dnd.mode","value":"on")"}},
		 "dnd.mode", entry_text("\"on\"", false, true, true, "user")},
		{"user value gives way to a non-editable provisioned one", "",
		 {{"settings.set", R"("key":"dnd.mode","value":"on")"},
		  {"test.provision", locked_off}},
		 "dnd.mode", entry_text("\"off\"", true, false, false, "provisioned")},
		{"user key without any layer", "",
		 {{"settings.set", R"("key":"x.note","value":"hi")"}},
		 "x.note", entry_text("\"hi\"", false, false, true, "user")},
		{"reset falls back to platform", R"({"dnd.mode":"on"})",
		 {{"settings.set", R"("key":"dnd.mode","value":"timed")"},
		  {"settings.set", R"("key":"dnd.mode","reset":true)"}},
		 "dnd.mode", entry_text("\"on\"", false, false, true, "platform")},
		{"pending reset leaves the provisioned value in force", "",
		 {{"test.provision",
		   R"("layer":{"dnd.mode":{"v":"timed","edit":true}})"},
		  {"settings.set", R"("key":"dnd.mode","value":"on")"},
		  {"settings.set", R"("key":"dnd.mode","reset":true)"}},
		 "dnd.mode",
		 entry_text("\"timed\"", false, false, true, "provisioned")},
		{"provisioned layer cleared", R"({"dnd.mode":"on"})",
		 {{"test.provision", locked_off}, {"test.provision", ""}},
		 "dnd.mode", entry_text("\"on\"", false, false, true, "platform")},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Each case gets an empty folder, or the user's values of the case before would be read
		// back. The core stops before its folder is removed; on the first round none is running
		// yet.
		core.stop();
		std::filesystem::remove_all(dir.path());
		std::filesystem::create_directory(dir.path());
		start(c.platform);
		for (const auto &s : c.steps)
			ok(s.cmd, s.args);
		EXPECT_EQ(c.expected, entry(c.key));
	}
}

TEST_F(SettingsTest, RefusedChangesAnswerTheirWordAndChangeNothing)
{
	start();
	// Both keys refuse the user, with different words: "dnd.allow" is locked, while "dnd.days"
	// merely lacks "edit".
	ok("test.provision", R"("layer":{"dnd.allow":{"v":"none","lock":true},)"
			     R"("dnd.days":{"v":"mon","hide":true}})");
	// Provisioning didn't announce anything here, and the count is taken after it in any case.
	const size_t before = changes();
	// One character over the longest key that is accepted, 64.
	const std::string long_key(65, 'k');
	// A malformed request is "invalid", a value of the wrong kind "invalid_value". The kind comes
	// from the default: register_expires is the number 600, so the text "900" is refused and not
	// converted. A key without a default takes plain values but no object or array. Texts end at
	// 1024 characters for known and unknown keys alike. A reset is refused on a locked key just as
	// a value is.
	const struct {
		std::string args;
		const char *error;
	} cases[] = {
		{R"("value":"on")", "invalid"},
		{R"("key":"","value":"on")", "invalid"},
		{R"("key":")" + long_key + R"(","value":"on")", "invalid"},
		{R"("key":5,"value":"on")", "invalid"},
		{R"("key":"dnd.mode")", "invalid"},
		{R"("key":"dnd.mode","reset":false)", "invalid"},
		{R"("key":"dnd.mode","reset":"yes")", "invalid"},
		{R"("key":"dnd.mode","value":"on","reset":true)", "invalid"},
		{R"("key":"dnd.mode","value":5)", "invalid_value"},
		{R"("key":"audio.ring","value":"yes")", "invalid_value"},
		{R"("key":"sip.register_expires","value":"900")", "invalid_value"},
		{R"("key":"x.new","value":{"a":1})", "invalid_value"},
		{R"("key":"x.new","value":[1])", "invalid_value"},
		{R"("key":"sip.transport","value":")" + std::string(1025, 't') +
		 "\"", "too_large"},
		{R"("key":"x.new","value":")" + std::string(1025, 'n') + "\"",
		 "too_large"},
		{R"("key":"dnd.allow","value":"all")", "locked"},
		{R"("key":"dnd.allow","reset":true)", "locked"},
		{R"("key":"dnd.days","value":"sun")", "not_editable"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args);
		Json r = core.command("settings.set", c.args);
		EXPECT_FALSE(r.boolean("ok"));
		EXPECT_EQ(c.error, r.str("error"));
	}
	EXPECT_EQ(before, changes());
	// No user file existed at the start, so one refused change that was saved would show here.
	EXPECT_FALSE(file_exists(dir.file("settings-user.json")));
}

TEST_F(SettingsTest, AcceptedChangesAreAnnouncedOnceAndSaved)
{
	start();
	// The values at the edges of what is accepted: a fraction where the default is a whole number,
	// null for a key without a default, a key of 64 characters and a text of 1024. A null key
	// stands for the long one, since a plain pointer can't own a built string.
	const struct {
		std::string args;
		const char *key;
		std::string v;
	} cases[] = {
		{R"("key":"sip.register_expires","value":900.5)",
		 "sip.register_expires", "900.5"},
		{R"("key":"diag.call_recording_hours","value":48)",
		 "diag.call_recording_hours", "48"},
		{R"("key":"x.note","value":"hi")", "x.note", "\"hi\""},
		{R"("key":"x.flag","value":null)", "x.flag", "null"},
		{R"("key":")" + std::string(64, 'k') + R"(","value":1)",
		 nullptr, "1"},
		{R"("key":"sms.api_url","value":")" + std::string(1024, 'u') +
		 "\"", "sms.api_url", "\"" + std::string(1024, 'u') + "\""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args);
		const size_t before = changes();
		ok("settings.set", c.args);
		// Counted right after the answer without waiting, so the announcement has to come before
		// the answer, and just once.
		EXPECT_EQ(before + 1, changes());
		const std::string key = c.key ? c.key : std::string(64, 'k');
		Json last = core.events_named("settings.changed").back();
		EXPECT_EQ(entry_text(c.v, false, false, true, "user"),
			  print(last.obj("settings").obj(key.c_str())));

		Json saved(user_file());
		Json e = saved.obj(key.c_str());
		// No provisioned layer exists, so there is nobody to report the change to and it is saved
		// as settled.
		EXPECT_FALSE(e.boolean("pending"));
		EXPECT_GT(e.num("changed_at"), 1600000000);
	}
}

TEST_F(SettingsTest, UserValuesSurviveARestart)
{
	start(R"({"ui.theme":"light"})");
	ok("settings.set", R"("key":"ui.theme","value":"dark")");
	ok("settings.set", R"("key":"dnd.mode","value":"on")");
	// With no provisioned layer a reset needs no answer from anyone, so the entry goes at once
	// instead of waiting as pending.
	ok("settings.set", R"("key":"dnd.mode","reset":true)");
	Json saved(user_file());
	EXPECT_EQ(std::vector<std::string>{"ui.theme"}, saved.keys());

	core.stop();
	start(R"({"ui.theme":"light"})");
	// The user's value is read back above the platform's "light"; the reset key is at its default
	// again.
	EXPECT_EQ(entry_text("\"dark\"", false, false, true, "user"),
		  entry("ui.theme"));
	EXPECT_EQ(entry_text("\"off\"", false, false, true, "default"),
		  entry("dnd.mode"));
}

TEST_F(SettingsTest, UnreadableUserFileStartsEmpty)
{
	// The text breaks off inside a key, so no entry can be recovered from it.
	ASSERT_TRUE(write_text_file(dir.file("settings-user.json"), "{\"ui."));
	start();
	EXPECT_EQ(entry_text("\"system\"", false, false, true, "default"),
		  entry("ui.theme"));
	/* The next change replaces the broken file. */
	ok("settings.set", R"("key":"ui.theme","value":"dark")");
	EXPECT_EQ("dark", Json(user_file()).obj("ui.theme").str("value"));
}

/* Every entry of the user's file that reads well counts; each bad one is
 * dropped and named in the log, the file as it was is kept aside, and
 * the next start reads the same. */
TEST_F(SettingsTest, ABadEntryOfTheUsersFileCostsItselfOnly)
{
	// Good entries stand first and last, so reading has to get past every bad one. In between are
	// a byte that isn't UTF-8, arrays nested 10000 deep, a text of 5 MiB, a text where a boolean
	// belongs, and a refused value beside a long note. The "x.note" line is an ordinary literal
	// because a raw one would keep \xff as four characters.
	const std::string text =
		R"({"ui.theme":{"value":"dark","changed_at":1700000000},)"
		"\"x.note\":{\"value\":\"bad\xff\"},"
		R"("x.deep":{"value":)" + std::string(10000, '[') +
		std::string(10000, ']') + "},"
		R"("sip.transport":{"value":")" +
		std::string(5 * 1024 * 1024, 't') + R"("},)"
		R"("audio.ring":{"value":"yes"},)"
		R"("ui.keypad_tones":{"value":"loud","note":")" +
		std::string(9000, 'n') + R"("},)"
		R"("dnd.mode":{"value":"schedule","changed_at":1700000001}})";
	ASSERT_TRUE(write_text_file(dir.file("settings-user.json"), text));
	// The first round reads the damaged file; the second reads what the first left and must come
	// to the same values.
	for (int run = 0; run < 2; run++) {
		SCOPED_TRACE(run ? "after a restart" : "first start");
		core.stop();
		start();
		EXPECT_EQ(entry_text("\"dark\"", false, false, true, "user"),
			  entry("ui.theme"));
		EXPECT_EQ(entry_text("\"schedule\"", false, false, true, "user"),
			  entry("dnd.mode"));
		EXPECT_EQ(entry_text("\"udp\"", false, false, true, "default"),
			  entry("sip.transport"));
		EXPECT_EQ(entry_text("true", false, false, true, "default"),
			  entry("audio.ring"));
		EXPECT_EQ(entry_text("\"soft\"", false, false, true, "default"),
			  entry("ui.keypad_tones"));
		// This key and the next have no default to fall back to, so a dropped entry leaves nothing
		// at all.
		EXPECT_EQ("(none)", entry("x.note"));
		EXPECT_EQ("(none)", entry("x.deep"));
		// The file has been rewritten by the start itself, as no setting was changed here.
		EXPECT_EQ((std::vector<std::string>{"ui.theme", "dnd.mode"}),
			  Json(user_file()).keys());
		std::vector<std::string> aside;
		// The name ends in a part that varies, so the copy is searched for by its beginning.
		for (const auto &f : std::filesystem::directory_iterator(dir.path()))
			if (f.path().filename().string().rfind(
				    "settings-user.json.unreadable-", 0) == 0)
				aside.push_back(f.path().string());
		// Still one after the second round: the rewritten file is good, so nothing more is put
		// aside.
		ASSERT_EQ(1u, aside.size());
		EXPECT_EQ(text, read_text_file(aside[0]));
	}
	/* The first start named each entry it dropped. */
	std::string logged;
	// Joined into one text, so the test depends on the keys being named and not on the wording or
	// number of messages.
	for (const Json &e : core.events_named("log"))
		logged += e.str("msg") + "\n";
	for (const char *key : {"x.note", "x.deep", "sip.transport",
				"audio.ring", "ui.keypad_tones"})
		EXPECT_NE(std::string::npos, logged.find(key)) << key;
}

TEST_F(SettingsTest, CoreDndSetsTheMode)
{
	start();
	// The switch is a user's change of "dnd.mode" like any other, so it shows the source "user"
	// and off is a stored value, not a reset.
	ok("core.dnd", R"("enable":true)");
	EXPECT_EQ(entry_text("\"on\"", false, false, true, "user"),
		  entry("dnd.mode"));
	ok("core.dnd", R"("enable":false)");
	EXPECT_EQ(entry_text("\"off\"", false, false, true, "user"),
		  entry("dnd.mode"));

	/* A change that can't be written holds, and is answered as every
	 * such change is; a locked mode is answered as locked. */
	const std::string tmp = dir.file("settings-user.json.tmp");
	// A directory under the name of the temporary file makes writing it fail, while the rest of
	// the folder stays usable.
	ASSERT_TRUE(std::filesystem::create_directories(tmp));
	Json r = core.command("core.dnd", R"("enable":true)");
	EXPECT_FALSE(r.boolean("ok"));
	EXPECT_EQ("not_saved", r.str("error")) << r.text();
	// The answer was a failure, but the new mode is in force in memory.
	EXPECT_EQ(entry_text("\"on\"", false, false, true, "user"),
		  entry("dnd.mode"));
	// Frees the name again, so that the saves that follow can work.
	std::filesystem::remove(tmp);

	ok("test.provision", R"("layer":{"dnd.mode":{"v":"off","lock":true}},"emit":true)");
	r = core.command("core.dnd", R"("enable":true)");
	EXPECT_FALSE(r.boolean("ok"));
	EXPECT_EQ("locked", r.str("error")) << r.text();
}

TEST_F(SettingsTest, ProvisionedLayerAloneAnnouncesNothing)
{
	start();
	ok("test.provision", R"("layer":{"ui.theme":{"v":"dark","edit":true}})");
	// The layer has taken effect here, but nothing is told until "emit" asks for it. That lets a
	// caller apply several steps and announce once.
	EXPECT_EQ(0u, changes());
	ok("test.provision",
	   R"("layer":{"ui.theme":{"v":"light","edit":true}},"emit":true)");
	EXPECT_EQ(1u, changes());
}

TEST_F(SettingsTest, PendingChangeIsPushedThenAccepted)
{
	start();
	ok("test.push_handler");
	ok("settings.set", R"("key":"ui.theme","value":"dark")");
	EXPECT_EQ(0, pushes.load()) << "no provisioned layer, nothing to push";
	// A change made without a provisioned layer doesn't become pending, so it isn't handed over
	// later either.
	EXPECT_FALSE(ok("test.pending").obj("data").has("pending"));

	ok("test.provision",
	   R"("layer":{"ui.theme":{"v":"light","edit":true},)"
	   R"("dnd.mode":{"v":"off","edit":true}})");
	EXPECT_EQ(entry_text("\"light\"", false, false, true, "provisioned"),
		  entry("ui.theme")) << "a change the service had is dropped";

	ok("settings.set", R"("key":"ui.theme","value":"dark")");
	ok("settings.set", R"("key":"dnd.mode","reset":true)");
	// Each change pushes once, and the reset counts as a change although the user had no value of
	// "dnd.mode" at that moment.
	EXPECT_EQ(2, pushes.load());
	EXPECT_TRUE(Json(user_file()).obj("ui.theme").boolean("pending"));

	// The pending changes come in the order they were made. Array elements are reached by their
	// index as a key, "0" and "1".
	Json pending = ok("test.pending").obj("data").obj("pending");
	ASSERT_EQ(2u, pending.count());
	Json first = pending.obj("0"), second = pending.obj("1");
	EXPECT_EQ("ui.theme", first.str("key"));
	EXPECT_EQ("dark", first.str("value"));
	EXPECT_GT(first.num("changed_at"), 1600000000);
	EXPECT_EQ("dnd.mode", second.str("key"));
	// A reset is reported by its flag and has no value, not even null, so it can't be mistaken for
	// setting null.
	EXPECT_TRUE(second.boolean("reset"));
	EXPECT_FALSE(second.has("value"));

	const size_t before = changes();
	// The last key was never changed here; it is ignored and doesn't spoil the others.
	ok("test.patch", R"("accepted":["ui.theme","dnd.mode","x.unknown"])");
	// Two keys were accepted, but one answer makes one announcement.
	EXPECT_EQ(before + 1, changes());
	EXPECT_FALSE(ok("test.pending").obj("data").has("pending"));
	Json saved(user_file());
	EXPECT_FALSE(saved.obj("ui.theme").boolean("pending"));
	EXPECT_FALSE(saved.has("dnd.mode")) << "an accepted reset is removed";
	EXPECT_EQ(entry_text("\"dark\"", false, false, true, "user"),
		  entry("ui.theme"));

	/* The next provisioned layer holds the accepted value. */
	ok("test.provision", R"("layer":{"ui.theme":{"v":"dark","edit":true}})");
	EXPECT_FALSE(Json(user_file()).has("ui.theme"));
	EXPECT_EQ(entry_text("\"dark\"", false, false, true, "provisioned"),
		  entry("ui.theme"));
}

TEST_F(SettingsTest, RejectedChangeIsRemovedAndAnnounced)
{
	start();
	ok("test.provision", R"("layer":{"ui.theme":{"v":"light","edit":true},)"
			     R"("dnd.mode":{"v":"off","edit":true}})");
	ok("settings.set", R"("key":"ui.theme","value":"dark")");
	ok("settings.set", R"("key":"dnd.mode","value":"on")");

	// Only the first two can be used: the third names no key and the fourth isn't an object. They
	// are skipped, so two events follow and not four.
	ok("test.patch", R"("rejected":[{"key":"ui.theme","code":"policy",)"
			 R"("effective":{"v":"blue","lock":true}},)"
			 R"({"key":"dnd.mode"},{"code":"no key"},"junk"])");
	auto rejected = core.events_named("settings.rejected");
	ASSERT_EQ(2u, rejected.size());
	EXPECT_EQ("ui.theme", rejected[0].str("key"));
	EXPECT_EQ("policy", rejected[0].str("code"));
	EXPECT_TRUE(rejected[0].obj("effective").boolean("lock"));
	EXPECT_EQ("dnd.mode", rejected[1].str("key"));
	EXPECT_FALSE(rejected[1].has("code"));
	EXPECT_FALSE(rejected[1].has("effective"));

	// "effective" takes the place of the provisioned entry, without a new layer being sent. It has
	// no "edit", so the key is no longer editable.
	EXPECT_EQ(entry_text("\"blue\"", true, false, false, "provisioned"),
		  entry("ui.theme"));
	// Without "effective" the value falls back to what the provisioned layer already had.
	EXPECT_EQ(entry_text("\"off\"", false, false, true, "provisioned"),
		  entry("dnd.mode"));
	EXPECT_EQ(0u, Json(user_file()).count());
}

/* A value the service accepted stays in force until a configuration that
 * holds it arrives: one of the revision its answer named, or one asked
 * for after that answer; not one the service may have made before. */
TEST_F(SettingsTest, AnAcceptedValueOutlivesAnOlderConfiguration)
{
	// What the service had before the user's change; it is sent first in every case and once more
	// after the restart.
	const std::string before =
		R"("layer":{"dnd.mode":{"v":"on","edit":true}})";
	// The answer names revision r5. An r4 layer asked for earlier can't know of the change, so the
	// user's "schedule" stays. The r5 layer holds it and takes over. An r6 layer asked for
	// afterwards wins even with another value, "off". An older layer that makes the key
	// non-editable wins as well, as the user's value has no right to stand there.
	const struct {
		const char *what;
		std::string args;   /* of the configuration that comes */
		std::string expected;
	} cases[] = {
		{"asked for before the answer (or read from disk)",
		 before + R"(,"revision":"r4","answered":0)",
		 entry_text("\"schedule\"", false, false, true, "user")},
		{"of the revision the answer named",
		 R"("layer":{"dnd.mode":{"v":"schedule","edit":true}},)"
		 R"("revision":"r5","answered":0)",
		 entry_text("\"schedule\"", false, false, true, "provisioned")},
		{"asked for after the answer",
		 R"("layer":{"dnd.mode":{"v":"off","edit":true}},)"
		 R"("revision":"r6")",
		 entry_text("\"off\"", false, false, true, "provisioned")},
		{"older, with the key made non-editable",
		 R"("layer":{"dnd.mode":{"v":"on","lock":true}},)"
		 R"("revision":"r4","answered":0)",
		 entry_text("\"on\"", true, false, false, "provisioned")},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		core.stop();
		std::filesystem::remove_all(dir.path());
		std::filesystem::create_directory(dir.path());
		start();
		/* The configuration the service had before the change, asked
		 * for now: a fetch in flight while the change is pushed. */
		ok("test.provision", before + R"(,"revision":"r4")");
		ok("settings.set", R"("key":"dnd.mode","value":"schedule")");
		// Settles the change and also counts as an answer applied, which is what makes a layer
		// with "answered" 0 an older one.
		ok("test.patch", R"("accepted":["dnd.mode"],"revision":"r5")");
		ok("test.provision", c.args);
		EXPECT_EQ(c.expected, entry("dnd.mode"));
		/* What the first start kept, the next one keeps. */
		core.stop();
		start();
		// The old layer again, as if read from disk at the start. Where the user's entry was kept
		// it must still hold against it, so the wait for a newer layer is saved with the entry.
		ok("test.provision", before + R"(,"revision":"r4","answered":0)");
		// Taken from the expected text: the source "user" means the entry survived. Otherwise
		// nothing is left to stand against the old layer's "on".
		const bool kept = c.expected.find("\"user\"") != std::string::npos;
		EXPECT_EQ(kept ? "schedule" : "on",
			  Json(entry("dnd.mode")).str("v"));
	}
}

TEST_F(SettingsTest, NewProvisionedLayerKeepsOnlyEditablePendingChanges)
{
	start();
	ok("test.provision", R"("layer":{"ui.theme":{"v":"light","edit":true},)"
			     R"("dnd.mode":{"v":"off","edit":true}})");
	ok("settings.set", R"("key":"ui.theme","value":"dark")");
	ok("settings.set", R"("key":"dnd.mode","value":"on")");

	// The same values again, but "dnd.mode" has lost its "edit". Its pending change can no longer
	// be accepted and is dropped, while that of "ui.theme" goes on waiting.
	ok("test.provision", R"("layer":{"ui.theme":{"v":"light","edit":true},)"
			     R"("dnd.mode":{"v":"off"}})");
	Json saved(user_file());
	EXPECT_EQ(std::vector<std::string>{"ui.theme"}, saved.keys());
	EXPECT_EQ(entry_text("\"dark\"", false, false, true, "user"),
		  entry("ui.theme"));
	EXPECT_EQ(entry_text("\"off\"", false, false, false, "provisioned"),
		  entry("dnd.mode"));
}

} // namespace

namespace {

/* A module follows the settings by registering a watch: every change is
 * announced to the watches in their order, and to none once they are
 * gone. */
TEST_F(SettingsTest, WatchesFollowEveryChangeInTheirOrder)
{
	start();
	ok("test.watch", "\"on\":true");
	ok("settings.set", "\"key\":\"dnd.mode\",\"value\":\"on\"");
	// An empty layer changes no value the watches know of, yet announcing it calls them all the
	// same.
	ok("test.provision", "\"layer\":{},\"emit\":true");
	ok("test.watch", "\"on\":false");
	ok("settings.set", "\"key\":\"dnd.mode\",\"value\":\"off\"");
	std::lock_guard<std::mutex> g(seen_lock);
	// One "12" for the first set and one for the announced layer. The last set came after
	// unregistering and adds nothing.
	EXPECT_EQ("1212", seen);
	// The text outlives the test, so it is emptied for a repeated run in the same process.
	seen.clear();
}

} // namespace
