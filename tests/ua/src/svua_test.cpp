// Engine start-up and the engine as the core starts and stops it.
#include <gtest/gtest.h>

#include "conf.h"
#include "core_harness.h"
#include "svua.h"
#include "test_dirs.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

class SvuaTest : public ::testing::Test {
protected:
	void TearDown() override { svua_close(); }

	static bool context_empty()
	{
		return !svua_network() && !svua_contacts() &&
		       !svua_commands() && !svua_player();
	}
};

TEST_F(SvuaTest, NoRecordCreatesNothing)
{
	EXPECT_EQ(EINVAL, svua_init(nullptr));
	EXPECT_TRUE(context_empty());
}

TEST_F(SvuaTest, InitBuildsTheContextAndCloseTakesItDown)
{
	ASSERT_EQ(0, svua_init(conf_config()));
	EXPECT_NE(nullptr, svua_network());
	EXPECT_NE(nullptr, svua_contacts());
	EXPECT_NE(nullptr, svua_commands());
	EXPECT_NE(nullptr, svua_player());
	EXPECT_STREQ("4.12.0", svua_version());

	svua_close();
	EXPECT_TRUE(context_empty());
}

TEST_F(SvuaTest, InitAgainReplacesTheContextAndEmptiesTheRegistries)
{
	ASSERT_EQ(0, svua_init(conf_config()));
	struct le entry = LE_INIT;
	list_append(svua_aucodecl(), &entry, nullptr);

	/* A second start without a stop in between (the core does not stop
	 * the engine after a failed start): nothing of the first one stays
	 * registered, and the sanitizer build shows any leak. */
	ASSERT_EQ(0, svua_init(conf_config()));
	for (struct list *l : {svua_mnatl(), svua_mencl(), svua_aucodecl(),
			       svua_ausrcl(), svua_auplayl(), svua_aufiltl(),
			       svua_vidcodecl(), svua_vidsrcl(), svua_vidispl(),
			       svua_vidfiltl()})
		EXPECT_TRUE(list_isempty(l));
}

/* The core's own start and stop: its configuration text loads every
 * module it names, the module counts reach the interface as "log"
 * events, and the stop closes the application module first and then all
 * others. */
TEST(EngineStartTest, CoreLoadsAndUnloadsTheBuiltInModules)
{
	TempDir dir;
	CoreHarness core;
	ASSERT_EQ(0, core.start("{\"log_level\":\"debug\",\"data_dir\":\"" +
				dir.path() + "\"}"));
	ASSERT_TRUE(core.wait_event("core.ready").valid());

	/* The core thread loaded the modules before it reported its start
	 * and leaves the list alone until it stops. */
	std::vector<std::string> loaded;
	struct le *le;
	LIST_FOREACH(mod_list(), le)
		loaded.emplace_back(mod_export((struct mod *)le->data)->name);
	EXPECT_EQ((std::vector<std::string>{
			  "opus", "g711", "auconv", "auresamp", "aufile", "stun",
			  "turn", "ice", "srtp", "dtls_srtp", "mixminus",
			  "ausine", "mwi", "coreaudio"}),
		  loaded);

	core.stop();
	EXPECT_TRUE(list_isempty(mod_list()));

	std::vector<std::string> lines;
	for (const Json &ev : core.events_named("log")) {
		const std::string msg = ev.str("msg");
		if (msg.rfind("Populated", 0) == 0 ||
		    msg.rfind("module", 0) == 0 ||
		    msg.rfind("static module", 0) == 0)
			lines.push_back(msg);
	}
	EXPECT_EQ((std::vector<std::string>{
			  "Populated 3 audio codecs",
			  "Populated 3 audio filters",
			  "Populated 0 video codecs",
			  "Populated 0 video filters",
			  "module: unloading app mwi"}),
		  lines);
}

} // namespace
