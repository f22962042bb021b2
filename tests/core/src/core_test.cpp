// The core's programming interface: start, commands, stop.
#include "cmd.h"
#include "core_harness.h"
#include "svilo.h"
#include "svilo_command_id.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

void ignore_event(const char *, void *) {}

TEST(CoreApi, StartSendsReadyAndStopEnds)
{
	CoreHarness core;
	ASSERT_EQ(0, core.start("{}"));
	Json ready = core.wait_event("core.ready");
	ASSERT_TRUE(ready.valid());
	EXPECT_EQ("0.1.92", ready.str("version"));
	EXPECT_EQ(ODICT_INT, ready.type("api"));
	EXPECT_EQ(0, ready.num("api"));
	EXPECT_EQ("4.12.0", ready.str("svua"));
	EXPECT_EQ("coreaudio", ready.str("audio_driver"));
	EXPECT_STREQ("0.1.92", svilo_version());
	core.stop();
	EXPECT_EQ(ENODEV, svilo_command(R"({"id":1,"cmd":"core.quit"})"));
}

/* While the core runs, every write to a closed socket fails with EPIPE:
 * the process lives on however many there are (libre's start sets a
 * SIGPIPE handler for the first one only). */
TEST(CoreApi, WritesToAClosedSocketFailWithoutEndingTheProcess)
{
	CoreHarness core;
	ASSERT_EQ(0, core.start("{}"));
	ASSERT_TRUE(core.wait_event("core.ready").valid());
	int sv[2];
	ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
	close(sv[1]);
	for (int i = 0; i < 3; i++) {
		errno = 0;
		EXPECT_EQ(-1, write(sv[0], "x", 1));
		EXPECT_EQ(EPIPE, errno);
	}
	close(sv[0]);
}

TEST(CoreApi, EmptyOptionsStartWithDefaults)
{
	for (const char *opts : {"", "{}", "  {}  "}) {
		CoreHarness core;
		ASSERT_EQ(0, core.start(opts)) << "'" << opts << "'";
		EXPECT_TRUE(core.wait_event("core.ready").valid());
	}
}

TEST(CoreApi, RefusedStartsStartNothing)
{
	EXPECT_EQ(EINVAL, svilo_start("{}", nullptr, nullptr));
	EXPECT_EQ(EINVAL, svilo_start(R"({"sip_listen":"a\nb"})", ignore_event,
				      nullptr));
	EXPECT_EQ(E2BIG, svilo_start(
		R"({"dns_servers":["1.1.1.1","1.1.1.2","1.1.1.3","1.1.1.4","1.1.1.5"]})",
		ignore_event, nullptr));
	EXPECT_EQ(EBADMSG, svilo_start("hello", ignore_event, nullptr));
	EXPECT_EQ(ENODEV, svilo_command(R"({"id":1,"cmd":"core.quit"})"));

	/* A refused start leaves no core behind: the next one runs. */
	CoreHarness core;
	EXPECT_EQ(0, core.start("{}"));
}

TEST(CoreApi, SecondStartIsRefusedUntilStopJoinedTheCore)
{
	CoreHarness core;
	ASSERT_EQ(0, core.start("{}"));
	EXPECT_EQ(EALREADY, svilo_start("{}", ignore_event, nullptr));

	Json r = core.command("core.quit");
	ASSERT_TRUE(r.valid());
	EXPECT_TRUE(r.boolean("ok"));
	/* The core ends by itself, but only svilo_stop joins it. */
	EXPECT_EQ(EALREADY, svilo_start("{}", ignore_event, nullptr));
	core.stop();

	CoreHarness again;
	EXPECT_EQ(0, again.start("{}"));
}

TEST(CoreApi, CommandArgumentsAreChecked)
{
	EXPECT_EQ(EINVAL, svilo_command(nullptr));
	EXPECT_EQ(EINVAL, svilo_command(""));
	EXPECT_EQ(ENODEV, svilo_command("{}"));
}

TEST(CoreApi, CommandsAfterQuitGetNoReply)
{
	CoreHarness core;
	ASSERT_EQ(0, core.start("{}"));
	ASSERT_EQ(0, core.send(R"({"id":1,"cmd":"core.quit"})"));
	int accepted = 0;
	for (int id = 2; id < 2000; id++) {
		const std::string cmd = R"({"id":)" + std::to_string(id) +
					R"(,"cmd":"log.level","level":"info"})";
		const int err = core.send(cmd);
		if (err == ENODEV)
			break;
		ASSERT_EQ(0, err);
		++accepted;
	}
	core.stop();
	EXPECT_EQ(ENODEV, core.send(R"({"id":3000,"cmd":"core.quit"})"));

	std::vector<Json> results = core.events_named("result");
	ASSERT_EQ(1u, results.size()) << accepted << " accepted";
	EXPECT_EQ(1, results[0].num("id"));
}

TEST(CoreApi, FailedStartSendsCoreFailedBeforeReturning)
{
	/* A SIP address that is not this machine's cannot be listened on:
	 * the start must fail cleanly and say so. */
	CoreHarness core;
	const int err = core.start(R"({"sip_listen":"192.0.2.1:5060"})");
	ASSERT_NE(0, err);
	std::vector<Json> failed = core.events_named("core.failed");
	ASSERT_EQ(1u, failed.size());
	EXPECT_FALSE(failed[0].str("message").empty());
	EXPECT_TRUE(core.events_named("core.ready").empty());

	CoreHarness next;
	EXPECT_EQ(0, next.start("{}"));
}

/* Events block in the handler while the gate is closed. */
struct EventGate {
	std::mutex lock;
	std::condition_variable cond;
	bool closed = false;
	bool blocked = false;

	static void on_event(const char *, void *arg)
	{
		EventGate *g = static_cast<EventGate *>(arg);
		std::unique_lock<std::mutex> lk(g->lock);
		if (!g->closed)
			return;
		g->blocked = true;
		g->cond.notify_all();
		g->cond.wait(lk, [g] { return !g->closed; });
	}
};

/* The core thread is held up and the command queue filled: the stop's
 * quit message waits for room instead of being lost, and the stop ends
 * once the core gets going again. */
TEST(CoreApi, StopWaitsForRoomInAFullQueue)
{
	EventGate gate;
	ASSERT_EQ(0, svilo_start("{}", EventGate::on_event, &gate));
	{
		std::lock_guard<std::mutex> lk(gate.lock);
		gate.closed = true;
	}
	const char cmd[] = R"({"id":1,"cmd":"no.such.command"})";
	ASSERT_EQ(0, svilo_command(cmd));
	{
		std::unique_lock<std::mutex> lk(gate.lock);
		ASSERT_TRUE(gate.cond.wait_for(lk, std::chrono::seconds(10),
					       [&] { return gate.blocked; }));
	}
	int err = 0;
	for (int i = 0; i < 1000000 && !err; i++)
		err = svilo_command(cmd);
	ASSERT_NE(0, err);
	ASSERT_NE(ENODEV, err);

	std::promise<void> stopped;
	std::thread stopper([&] {
		svilo_stop();
		stopped.set_value();
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	{
		std::lock_guard<std::mutex> lk(gate.lock);
		gate.closed = false;
	}
	gate.cond.notify_all();
	if (stopped.get_future().wait_for(std::chrono::seconds(60)) !=
	    std::future_status::ready) {
		ADD_FAILURE() << "svilo_stop never returned";
		std::quick_exit(1);
	}
	stopper.join();
}

TEST(CoreApi, StartsAndStopsRepeatedly)
{
	for (int i = 0; i < 5; i++) {
		CoreHarness core;
		ASSERT_EQ(0, core.start("{}")) << i;
		Json r = core.command("log.level", R"("level":"info")");
		ASSERT_TRUE(r.valid()) << i;
		EXPECT_TRUE(r.boolean("ok"));
	}
}

/* ---- the command channel ------------------------------------------------ */

std::atomic<int> module_calls;

int module_handler(const struct odict *args, struct odict **data,
		   const char **error)
{
	++module_calls;
	int err = odict_alloc(data, 4);
	return err ? err : odict_add_str(*data, "from", "first");
}

int second_handler(const struct odict *args, struct odict **data,
		   const char **error)
{
	*error = "second";
	return EPERM;
}

/* A reply written as text: its "q" back, a refusal before writing, or a
 * failure half-way through. */
int print_handler(const struct odict *args, struct re_printf *pf,
		  const char **error)
{
	bool refuse = false, fail = false;
	(void)odict_get_bool(args, "refuse", &refuse);
	(void)odict_get_bool(args, "fail", &fail);
	if (refuse) {
		*error = "refused";
		return EPERM;
	}
	const int err = re_hprintf(pf, "{\"q\":%H,\"rows\":[1,2]",
				   json_encode_str, odict_get_str(args, "q"));
	if (err || fail) {
		*error = "broken";
		return err ? err : EIO;
	}
	return re_hprintf(pf, "}");
}

class CommandChannel : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(0, core.start("{}")); }
	CoreHarness core;
};

TEST_F(CommandChannel, MalformedCommandsAreAnswered)
{
	struct Case {
		const char *text;
		int64_t id;
		const char *error;
	} cases[] = {
		{"not json", 0, "bad_json"},
		/* Not JSON, but under an id read before the text goes wrong:
		 * the command's own. */
		{R"({"id":4,"cmd":"log.level",})", 4, "bad_json"},
		{R"({"id":4} trailing)", 4, "bad_json"},
		{"[1]", 0, "bad_json"},
		/* Raw bytes that are no UTF-8: in a value, in a key, before
		 * the id (a surrogate), a sequence cut short, inside a nested
		 * object behind a quoted brace. */
		{"{\"id\":81,\"cmd\":\"log.level\",\"level\":\"\xff\"}", 81, "bad_json"},
		{"{\"id\":82,\"cmd\":\"log.level\",\"\xc3\x28\":1}", 82, "bad_json"},
		{"{\"cmd\":\"log.level\xed\xa0\x80\",\"id\":84}", 84, "bad_json"},
		{"{\"id\":85,\"cmd\":\"core.quit\",\"x\":\"\xf0\x9f\x98\"}", 85, "bad_json"},
		{"{\"x\":{\"a\":\"}\xc0\xaf\"},\"cmd\":\"core.quit\",\"id\":86}", 86, "bad_json"},
		/* A command cut short (where a raw NUL ended it). */
		{R"({"id":91,"cmd":"log.level","level":"in)", 91, "bad_json"},
		{R"({"cmd":"log.level","id":9)", 0, "bad_json"},
		{R"({"id":5})", 5, "unknown_command"},
		{R"({"id":6,"cmd":"no.such"})", 6, "unknown_command"},
		{R"({"id":7,"cmd":5})", 7, "unknown_command"},
		{R"({"id":"8","cmd":"no.such"})", 0, "unknown_command"},
		{R"({"id":9,"cmd":"Core.Quit"})", 9, "unknown_command"},
		/* JSON, but a NUL no handler can hold: the command's own id,
		 * and the command does not run. */
		{R"({"id":10,"cmd":"log.level","x":"a\u0000b"})", 10, "invalid"},
		{R"({"id":11,"cmd":"core.quit","x":"\u0000"})", 11, "invalid"},
		{R"({"id":12,"a\u0000":1,"cmd":"log.level"})", 12, "invalid"},
		{R"({"id":13,"cmd":"log.level","level":"\\u0000"})", 13, "failed"},
		{R"({"id":14,"cmd":"log.level","x":"\u0000",})", 14, "bad_json"},
	};
	for (const auto &c : cases) {
		const size_t from = core.event_count();
		ASSERT_EQ(0, core.send(c.text)) << c.text;
		Json r = core.wait_event("result", std::chrono::seconds(5), from);
		ASSERT_TRUE(r.valid()) << c.text;
		EXPECT_EQ(c.id, r.num("id")) << c.text;
		EXPECT_FALSE(r.boolean("ok")) << c.text;
		EXPECT_EQ(c.error, r.str("error")) << c.text;
		EXPECT_FALSE(r.str("message").empty());
		EXPECT_EQ((std::vector<std::string>{"ev", "id", "ok", "error",
						    "message"}), r.keys());
	}
}

/* The id of a command read as far as its text is JSON. */
TEST(CommandId, ReadAsFarAsTheTextHolds)
{
	const struct {
		std::string text;
		uint64_t id;
	} cases[] = {
		{R"({"id":7,"cmd":"x"})", 7},
		{" \t\r\n{ \"id\" :\n 7 }", 7},
		{R"({"cmd":"x","id":9223372036854775807,)", 9223372036854775807u},
		/* Members before the id passed over whatever they hold: a
		 * quoted quote or brace, nested objects and arrays, words. */
		{R"({"a":"\"}","b":{"c":[1,{"d":"]"}]},"e":true,"f":-1.5e3,"id":3,)", 3},
		{"{\"a\":\"\xff\xfe\x01\",\"id\":4,\"b\":\"\xc0\"}", 4},
		/* Only the outer object's own "id", and the first one. */
		{R"({"x":{"id":5},"id":6,)", 6},
		{R"({"id":8,"id":9})", 8},
		/* No id that can be read: none, not a plain whole number,
		 * cut short, or after the text went wrong. */
		{"", 0},
		{"[{\"id\":1}]", 0},
		{R"({"id":"5"})", 0},
		{R"({"id":0})", 0},
		{R"({"id":-5})", 0},
		{R"({"id":012})", 0},
		{R"({"id":5.0})", 0},
		{R"({"id":5e1})", 0},
		{R"({"id":9223372036854775808})", 0},
		{R"({"id":18446744073709551617})", 0},
		{R"({"id":12)", 0},
		{R"({"i\d":12,)", 0},
		{R"({"a":1 "id":2})", 0},
		{R"({"a":"cut)", 0},
		{R"({"a":{"b":1,"id":2)", 0},
		{R"({id:2})", 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.id, svilo_command_id(c.text.data(), c.text.size()))
			<< c.text;
	EXPECT_EQ(0u, svilo_command_id(nullptr, 0));
}

/* The text's length bounds what is read: a head of a longer text, as the
 * driver keeps of a line too long, gives the id it holds. */
TEST(CommandId, OnlyTheGivenBytesAreRead)
{
	const std::string text = R"({"id":42,"cmd":"log.level"})";
	EXPECT_EQ(42u, svilo_command_id(text.data(), 9));
	EXPECT_EQ(0u, svilo_command_id(text.data(), 8));
	EXPECT_EQ(0u, svilo_command_id(text.data(), 0));
}

TEST_F(CommandChannel, LogLevelWordsIgnoreCase)
{
	for (const char *w : {"debug", "INFO", "Warn", "error"}) {
		Json r = core.command("log.level",
				      std::string(R"("level":")") + w + "\"");
		EXPECT_TRUE(r.boolean("ok")) << w;
		EXPECT_EQ((std::vector<std::string>{"ev", "id", "ok"}), r.keys());
	}
	for (const char *args : {R"("level":"verbose")", "", R"("level":2)"}) {
		Json r = core.command("log.level", args);
		EXPECT_FALSE(r.boolean("ok")) << args;
		EXPECT_EQ("failed", r.str("error")) << args;
	}
}

TEST_F(CommandChannel, ReplyFollowsTheEventsItsHandlerSent)
{
	const size_t from = core.event_count();
	Json r = core.command("settings.set", R"("key":"ui.theme","value":"dark")");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	std::vector<Json> evs = core.events();
	size_t changed = 0, result = 0;
	for (size_t i = from; i < evs.size(); i++) {
		if (evs[i].str("ev") == "settings.changed" && !changed)
			changed = i;
		if (evs[i].str("ev") == "result" && evs[i].num("id") == r.num("id"))
			result = i;
	}
	ASSERT_NE(0u, changed);
	EXPECT_LT(changed, result);
}

class ModuleCommands : public ::testing::Test {
protected:
	static constexpr struct svi_cmd first[] = {
		{"log.level", module_handler},
		{"test.echo", module_handler},
	};
	static constexpr struct svi_cmd second[] = {
		{"test.echo", second_handler},
		{"test.other", second_handler},
		{"test.print", nullptr, print_handler},
	};
	struct svi_cmd_reg reg1 {}, reg2 {};

	void SetUp() override
	{
		module_calls = 0;
		/* Registered before the core runs: the registry is otherwise
		 * the core thread's alone. */
		svi_cmd_register(&reg1, first, 2);
		svi_cmd_register(&reg2, second, 3);
		ASSERT_EQ(0, core.start("{}"));
	}
	void TearDown() override
	{
		core.stop();
		svi_cmd_unregister(&reg1);
		svi_cmd_unregister(&reg2);
		svi_cmd_unregister(&reg2); /* twice does nothing */
	}
	CoreHarness core;
};

TEST_F(ModuleCommands, CoreTableWinsThenFirstRegistered)
{
	Json r = core.command("log.level", R"("level":"info")");
	EXPECT_TRUE(r.boolean("ok"));
	EXPECT_FALSE(r.has("data"));
	EXPECT_EQ(0, module_calls);

	r = core.command("test.echo");
	EXPECT_TRUE(r.boolean("ok"));
	EXPECT_EQ("first", r.obj("data").str("from"));
	EXPECT_EQ(1, module_calls);

	r = core.command("test.other");
	EXPECT_FALSE(r.boolean("ok"));
	EXPECT_EQ("second", r.str("error"));
	EXPECT_FALSE(r.has("data"));
}

/* A reply written as text reads as one built as a tree; a refusal or a
 * failure while writing is answered with the error alone. */
TEST_F(ModuleCommands, APrintedReplyIsAResultLikeAnyOther)
{
	Json r = core.command("test.print", R"("q":"a \"b\"\n")");
	EXPECT_EQ("{\"ev\":\"result\",\"id\":" + std::to_string(r.num("id")) +
		  R"(,"ok":true,"data":{"q":"a \"b\"\n","rows":[1,2]}})", r.text());

	struct {
		const char *args, *error;
	} const refusals[] = {
		{R"("refuse":true)", "refused"},
		{R"("fail":true)", "broken"},
	};
	for (const auto &c : refusals) {
		r = core.command("test.print", c.args);
		EXPECT_FALSE(r.boolean("ok")) << c.args;
		EXPECT_EQ(c.error, r.str("error")) << c.args;
		EXPECT_FALSE(r.has("data")) << c.args;
	}
}

} // namespace
