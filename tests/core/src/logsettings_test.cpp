// The core follows its own log settings: "logs.level" sets the engine's
// level unless the start options gave one, and "logs.sip_trace" keeps
// "sip-trace.log" beside the core log, whichever of the two comes first.
#include "core_harness.h"
#include "test_dirs.h"

#include "log.h"
#include "logfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class LogSettingsTest : public ::testing::Test {
protected:
	void TearDown() override
	{
		core.stop();
		// The level outlives the core, so it is put back for the tests that follow.
		log_level_set(LEVEL_INFO);
	}

	// An empty level leaves the option out altogether. The data folder is the same for each start
	// in a test, so stored settings carry over from one core to the next.
	void start(const std::string &level_option = "")
	{
		std::string opts = "{\"data_dir\":\"" + dir.path() + "\"";
		if (!level_option.empty())
			opts += ",\"log_level\":\"" + level_option + "\"";
		ASSERT_EQ(0, core.start(opts + "}"));
	}

	void ok(const std::string &cmd, const std::string &args)
	{
		Json r = core.command(cmd, args);
		EXPECT_TRUE(r.boolean("ok")) << cmd << " " << args << ": " << r.text();
	}

	// The value goes in as raw JSON: a string brings its own quotes ("\"debug\""), a boolean has
	// none.
	void set(const std::string &key, const std::string &json_value)
	{
		ok("settings.set", "\"key\":\"" + key + "\",\"value\":" + json_value);
	}

	/* Names the core log in dir/logs, as the interface does. */
	std::string name_core_log()
	{
		const std::string logs = dir.file("logs");
		std::filesystem::create_directories(logs);
		ok("log.file", "\"path\":\"" + logs + "/core.log\"");
		return logs;
	}

	// Declared before core, so the folder is removed only after the core is gone.
	TempDir dir;
	CoreHarness core;
};

struct LevelCase {
	const char *option;
	const char *setting;
	enum log_level level;
};

// The rows share one data folder, so each start finds the level the row before stored. Setting it
// anew before the check keeps the rows independent.
TEST_F(LogSettingsTest, LevelFollowsTheSettingUnlessTheStartGaveOne)
{
	const LevelCase cases[] = {
		{"", "\"debug\"", LEVEL_DEBUG},
		{"", "\"warn\"", LEVEL_WARN},
		{"", "\"info\"", LEVEL_INFO},
		{"error", "\"debug\"", LEVEL_ERROR},
		{"warn", "\"info\"", LEVEL_WARN},
		/* The interface's default is no developer's choice. */
		{"info", "\"debug\"", LEVEL_DEBUG},
	};
	for (const LevelCase &c : cases) {
		start(c.option);
		set("logs.level", c.setting);
		EXPECT_EQ(c.level, log_level_get())
			<< "option " << c.option << ", setting " << c.setting;
		core.stop();
	}
}

TEST_F(LogSettingsTest, StoredLevelHoldsFromTheStart)
{
	start();
	set("logs.level", "\"debug\"");
	core.stop();
	// Back to info, so that debug after the second start can only come from the stored setting.
	log_level_set(LEVEL_INFO);
	start();
	EXPECT_EQ(LEVEL_DEBUG, log_level_get());
}

TEST_F(LogSettingsTest, TraceFileFollowsTheSettingBesideTheCoreLog)
{
	start();
	const std::string logs = name_core_log();
	EXPECT_FALSE(logfile_trace_on());

	set("logs.sip_trace", "true");
	EXPECT_TRUE(logfile_trace_on());
	EXPECT_TRUE(std::filesystem::exists(logs + "/sip-trace.log"));

	set("logs.sip_trace", "false");
	EXPECT_FALSE(logfile_trace_on());
}

TEST_F(LogSettingsTest, TraceWantedBeforeTheCoreLogOpensWithIt)
{
	start();
	set("logs.sip_trace", "true");
	// The setting alone opens nothing: the trace goes beside the core log, which has no place yet.
	// Naming the core log then opens both.
	EXPECT_FALSE(logfile_trace_on());
	const std::string logs = name_core_log();
	EXPECT_TRUE(logfile_trace_on());
	EXPECT_TRUE(std::filesystem::exists(logs + "/sip-trace.log"));
}

} // namespace
