// The driver's input as a careless or hostile sender may write it: lines
// far longer than any command, raw bytes that are no UTF-8, raw NUL bytes.
// Every command is answered under its own id; a line too long is passed
// over as it arrives, so that the driver's memory stays where it was, and
// the commands after it are answered as before.
#include "core_process.h"
#include "proc_stats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/* Only a hang misses these. */
constexpr std::chrono::seconds line_read_max(300);
constexpr std::chrono::seconds answer_max(20);

TEST(DriverInputIntegration, LinesTooLongArePassedOverAsTheyArrive)
{
	CoreProcess driver;
	ASSERT_EQ(0, driver.start());
	ASSERT_TRUE(driver.command("log.level", R"("level":"info")").boolean("ok"));
	const long before = proc_peak_rss_kib(driver.pid());
	ASSERT_GT(before, 0);

	uint64_t id = 100;
	for (size_t mib : {50u, 200u}) {
		ASSERT_TRUE(driver.write_long_command(++id, mib << 20)) << mib;
		const Json r = driver.result(id, line_read_max);
		ASSERT_TRUE(r.valid()) << mib;
		EXPECT_FALSE(r.boolean("ok")) << r.text();
		EXPECT_EQ("too_large", r.str("error")) << r.text();
		EXPECT_FALSE(r.str("message").empty()) << r.text();
		EXPECT_TRUE(driver.command("log.level", R"("level":"info")")
				    .boolean("ok")) << mib;
	}
	/* A line read whole would take its own size at least; the rest of
	 * the bound leaves room for what the core's own start still reads
	 * (its trust anchors: some 20 MiB under the sanitizers). */
	const long growth = proc_peak_rss_kib(driver.pid()) - before;
	EXPECT_LT(growth, 64 * 1024) << growth << " KiB more at the peak";
	EXPECT_NE(std::string::npos,
		  driver.error_output().find("command 102 not sent"))
		<< driver.error_output();
}

TEST(DriverInputIntegration, RawBytesKeepTheCommandsId)
{
	CoreProcess driver;
	ASSERT_EQ(0, driver.start());
	const std::string nul(1, '\0');
	const std::string input =
		"{\"id\":81,\"cmd\":\"log.level\",\"level\":\"\xff\"}\n"
		"{\"id\":82,\"cmd\":\"log.level\",\"\xc3\x28\":1}\n"
		"{\"cmd\":\"log.level\xed\xa0\x80\",\"id\":84}\n"
		"{\"id\":85,\"cmd\":\"core.quit\",\"x\":\"\xf0\x9f\x98\"}\n"
		/* A NUL ends the command it is in... */
		"{\"id\":91,\"cmd\":\"log.level\",\"level\":\"in" + nul + "fo\"}\n" +
		/* ...never the next one. */
		"{\"id\":92,\"cmd\":\"log.level\",\"level\":\"info\"}" + nul +
		"{\"id\":93,\"cmd\":\"log.level\",\"level\":\"warn\"}" + nul + "\n";
	ASSERT_TRUE(driver.write_input(input));

	const struct {
		uint64_t id;
		bool ok;
		const char *error;
	} cases[] = {
		{81, false, "bad_json"}, {82, false, "bad_json"},
		{84, false, "bad_json"}, {85, false, "bad_json"},
		{91, false, "bad_json"}, {92, true, ""}, {93, true, ""},
	};
	for (const auto &c : cases) {
		const Json r = driver.result(c.id, answer_max);
		ASSERT_TRUE(r.valid()) << c.id;
		EXPECT_EQ(c.ok, r.boolean("ok")) << r.text();
		EXPECT_EQ(c.error, r.str("error")) << r.text();
	}
	/* The core still runs: the quit of 85 was never read. */
	EXPECT_TRUE(driver.command("log.level", R"("level":"info")").boolean("ok"));
}

} // namespace
