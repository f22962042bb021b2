// The engine's command registry, with the built-in table that engine
// start-up registers.
#include <gtest/gtest.h>

#include "commands.h"
#include "conf.h"
#include "log_capture.h"
#include "svua.h"

#include <cerrno>
#include <iterator>

namespace {

// The tests need only a non-null pointer here: a row with a handler takes part in the conflict
// check, a row without one does not.
int handler(struct re_printf *pf, void *arg)
{
	return 0;
}

class CommandsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, svua_init(conf_config()));
		// The registry belongs to the engine, so TearDown closes the engine and does not release
		// this pointer.
		commands = svua_commands();
		ASSERT_NE(nullptr, commands);
		// The capture exists before the engine starts, so whatever start-up logs has to go before
		// a test can expect an empty log.
		log.clear();
	}

	void TearDown() override { svua_close(); }

	struct commands *commands = nullptr;
	LogCapture log;
};

TEST_F(CommandsTest, ConflictsWithTheBuiltInTable)
{
	static const struct cmd key_q[] = {{"exit", 'q', 0, "", handler}};
	// A key of 0 means no short key, so only the name can clash here, and it meets "quit" although
	// the case differs.
	static const struct cmd name_quit[] = {{"QUIT", 0, 0, "", handler}};
	static const struct cmd slash[] = {{"find", '/', 0, "", handler}};
	// Neither row clashes with the built-in table, so nothing is logged. The likeness of the two
	// names is not tested here, since rows of one table are not compared.
	static const struct cmd conference[] = {
		{"conference", 'z', 0, "Start conference", handler},
		{"conference_debug", 'Z', 0, "Debug conference", handler},
	};
	const struct {
		const struct cmd *cmdv;
		size_t cmdc;
		int err;
		const char *warning;
	} cases[] = {
		{key_q, 1, EALREADY,
		 "short command 'q' already registered as \"quit\"\n"},
		{name_quit, 1, EINVAL,
		 "cmd: long command 'QUIT' already registered\n"},
		{slash, 1, EINVAL,
		 "cmd: cannot register command with short key '/'\n"},
		{conference, std::size(conference), 0, nullptr},
	};
	for (const auto &c : cases) {
		log.clear();
		EXPECT_EQ(c.err, cmd_register(commands, c.cmdv, c.cmdc))
			<< c.cmdv[0].name;
		if (c.warning) {
			EXPECT_TRUE(log.has(c.warning, LEVEL_WARN))
				<< c.cmdv[0].name;
		}
		else {
			EXPECT_TRUE(log.lines().empty()) << c.cmdv[0].name;
		}
	}
}

TEST_F(CommandsTest, SameTableTwiceIsRefusedSilently)
{
	static const struct cmd table[] = {{"conference", 'z', 0, "", handler}};
	ASSERT_EQ(0, cmd_register(commands, table, 1));
	// A key clash returns the same code but also logs a warning. The silence shows that the
	// repeated table is recognised as such, not through its row 'z'.
	EXPECT_EQ(EALREADY, cmd_register(commands, table, 1));
	EXPECT_TRUE(log.lines().empty());
}

TEST_F(CommandsTest, RowsWithoutHandlerNeverConflict)
{
	static const struct cmd silent[] = {{"talk", 't', 0, "", nullptr}};
	static const struct cmd active[] = {{"TALK", 't', 0, "", handler}};
	ASSERT_EQ(0, cmd_register(commands, silent, 1));
	EXPECT_EQ(0, cmd_register(commands, active, 1));
}

TEST_F(CommandsTest, RowsOfOneTableAreNotCheckedAgainstEachOther)
{
	static const struct cmd twice[] = {
		{"talk", 't', 0, "", handler},
		{"talk", 't', 0, "", handler},
	};
	EXPECT_EQ(0, cmd_register(commands, twice, std::size(twice)));
}

TEST_F(CommandsTest, RefusedTableLeavesTheRegistryUnchanged)
{
	// The first row is acceptable and the second clashes with the built-in "quit". If the first
	// were kept after the refusal, registering the later table with the same name and key would
	// fail.
	static const struct cmd refused[] = {
		{"talk", 't', 0, "", handler},
		{"quit", 0, 0, "", handler},
	};
	static const struct cmd later[] = {{"talk", 't', 0, "", handler}};
	ASSERT_EQ(EINVAL, cmd_register(commands, refused, std::size(refused)));
	EXPECT_EQ(0, cmd_register(commands, later, 1));
}

TEST_F(CommandsTest, UnregisteredTableCanRegisterAgain)
{
	static const struct cmd table[] = {{"conference", 'z', 0, "", handler}};
	static const struct cmd other[] = {{"other", 'o', 0, "", handler}};
	ASSERT_EQ(0, cmd_register(commands, table, 1));

	cmd_unregister(commands, other);   /* not registered: no effect */
	cmd_unregister(commands, nullptr);
	cmd_unregister(nullptr, table);
	// EALREADY shows that the three calls above left the table registered.
	EXPECT_EQ(EALREADY, cmd_register(commands, table, 1));

	cmd_unregister(commands, table);
	EXPECT_EQ(0, cmd_register(commands, table, 1));
}

TEST_F(CommandsTest, BadArguments)
{
	static const struct cmd table[] = {{"conference", 'z', 0, "", handler}};
	EXPECT_EQ(EINVAL, cmd_init(nullptr));
	EXPECT_EQ(EINVAL, cmd_register(nullptr, table, 1));
	EXPECT_EQ(EINVAL, cmd_register(commands, nullptr, 1));
	EXPECT_EQ(EINVAL, cmd_register(commands, table, 0));
}

TEST(CommandsRegistryTest, ReleasingTheRegistryReleasesItsTables)
{
	static const struct cmd table[] = {{"conference", 'z', 0, "", handler}};
	// This registry is made and owned by the test, without the engine, so mem_deref releases it
	// while a table is still registered.
	struct commands *commands = nullptr;
	ASSERT_EQ(0, cmd_init(&commands));
	ASSERT_EQ(0, cmd_register(commands, table, 1));
	mem_deref(commands); /* a leak here shows in the sanitizer build */
}

} // namespace
