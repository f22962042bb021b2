// The engine's levelled log: level filter, handler list, long lines and
// formatting failures.
#include <gtest/gtest.h>

#include "log_capture.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Sends lines through the engine's log calls and reads back what reached a registered handler. The
// fixture's capture lives for one test: it drops the level to debug, collects lines, and restores
// the previous level when destroyed, so a test may change the level freely. The handler test
// builds its own capture, since another handler has to be registered before it.
class LogTest : public ::testing::Test {
protected:
	LogCapture cap;
};

TEST_F(LogTest, MinimumLevelFiltersLines)
{
	const struct {
		enum log_level min;
		bool debug, info, warning;
	} cases[] = {
		{LEVEL_DEBUG, true, true, true},
		{LEVEL_INFO, false, true, true},
		{LEVEL_WARN, false, false, true},
		{LEVEL_ERROR, false, false, false},
	};
	for (const auto &c : cases) {
		// Without this, lines from the previous level would still satisfy has().
		cap.clear();
		log_level_set(c.min);
		EXPECT_EQ(c.min, log_level_get());
		_debug("d\n");
		_info("i\n");
		_warning("w\n");
		EXPECT_EQ(c.debug, cap.has("d\n", LEVEL_DEBUG)) << c.min;
		EXPECT_EQ(c.info, cap.has("i\n", LEVEL_INFO)) << c.min;
		EXPECT_EQ(c.warning, cap.has("w\n", LEVEL_WARN)) << c.min;
	}
}

TEST_F(LogTest, LongLineIsCutToTheBuffer)
{
	// 10000 characters give one line holding the first 8191; the rest does not arrive as a second
	// line.
	const std::string text(10000, 'x');
	_info("%s", text.c_str());
	const auto lines = cap.texts();
	ASSERT_EQ(1u, lines.size());
	EXPECT_EQ(text.substr(0, 8191), lines[0]);
}

TEST_F(LogTest, LibrePrintfExtensions)
{
	const struct pl slice = PL("slice");
	_info("%r %m\n", &slice, ENOENT);
	EXPECT_EQ((std::vector<std::string>{
			  "slice No such file or directory\n"}),
		  cap.texts());
}

int failing_printer(struct re_printf *pf, void *arg)
{
	return EIO;
}

TEST_F(LogTest, FormattingFailureDropsTheLine)
{
	// %H calls the printer, whose EIO fails the whole line, so even the leading "a" is not
	// delivered.
	_warning("a%Hb\n", failing_printer, nullptr);
	EXPECT_TRUE(cap.lines().empty());
}

/* A handler that removes itself after its first line, registered before
 * the capture: the capture still gets every line. */
std::vector<std::string> once_seen;
struct log once_log;

void once_handler(uint32_t level, const char *msg)
{
	once_seen.emplace_back(msg);
	// This runs while the log is calling its handlers, so removing the current entry must not end
	// the walk before the capture's handler.
	log_unregister_handler(&once_log);
}

TEST(LogHandlerTest, HandlerMayUnregisterItself)
{
	once_seen.clear();
	once_log = {};
	once_log.h = once_handler;
	log_register_handler(&once_log);
	LogCapture cap;

	_info("one\n");
	_info("two\n");
	EXPECT_EQ((std::vector<std::string>{"one\n"}), once_seen);
	EXPECT_EQ((std::vector<std::string>{"one\n", "two\n"}), cap.texts());
}

} // namespace
