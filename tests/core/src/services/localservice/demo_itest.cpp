// The demo as the README starts it (scripts/demo-services.sh, on ports of
// the test's own): a core activated with the demo's key gets its two lines
// registered, and they have something to call: the echo test number sends
// the audio back (and is never told as a call on another phone), Support
// answers, Bob Tremblay is busy, and a forward set by feature codes (from
// the forwarding command or the keypad) is taken and followed, the caller
// told who answers instead; the
// network test's STUN server answers; the services stop without a word
// when they have ended already, as after Ctrl+C.
#include "../../../../ua/src/audio_util.h"
#include "core_process.h"
#include "sipp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using ms = std::chrono::milliseconds;

class DemoIntegration : public ::testing::Test {
protected:
	void SetUp() override
	{
		const int sip = free_udp_port(), media = free_udp_port();
		ASSERT_GT(sip, 0);
		ASSERT_GT(media, 0);
		stun_port = sip + 3;
		/* The service's TCP port and the peer's beside the SIP port,
		 * in the block of four reserved with it. */
		env = "SVILO_DEMO_SIP_PORT=" + std::to_string(sip) +
		      " SVILO_DEMO_SERVICE_PORT=" + std::to_string(sip + 1) +
		      " SVILO_DEMO_PEER_PORT=" + std::to_string(sip + 2) +
		      " SVILO_DEMO_STUN_PORT=" + std::to_string(stun_port) +
		      " SVILO_DEMO_MEDIA_PORT=" + std::to_string(media) +
		      " SVILO_DEMO_SERVICE_PROGRAM=" SVILO_SERVICE_PROGRAM;
		/* What the core's microphone says in a call: a tone, longer
		 * than any call of these tests. */
		const auto tone = sine(1000, 8000, 8000 * 120, 8000);
		ASSERT_EQ(0, wav_write(dir.file("mic.wav"), AUFMT_S16LE, 8000, 1,
				       tone.data(), tone.size() * 2));
		ASSERT_EQ(0, demo("start")) << read_text_file(dir.file("start.log"));
		started = true;
		vars = read_env(dir.file("demo/env"));
		ASSERT_FALSE(vars["SVILO_CA_FILE"].empty());
	}

	void TearDown() override
	{
		core.stop();
		if (started) {
			EXPECT_EQ(0, demo("stop"));
		}
	}

	/* The script's command; what it writes on standard error goes to
	 * the file named. */
	int demo(const std::string &what, const std::string &errors = "start.log")
	{
		const std::string cmd = env + " " SVILO_TEST_SOURCE_DIR
			"/../scripts/demo-services.sh " + what + " " +
			dir.file("demo") + " 2>>" + dir.file(errors);
		return std::system(cmd.c_str());
	}

	/* The "export NAME=value" lines of the demo's env file. */
	static std::map<std::string, std::string> read_env(const std::string &f)
	{
		std::map<std::string, std::string> out;
		std::ifstream in(f);
		std::string line;
		while (std::getline(in, line)) {
			const size_t eq = line.find('=');
			if (line.rfind("export ", 0) == 0 && eq != std::string::npos)
				out[line.substr(7, eq - 7)] = line.substr(eq + 1);
		}
		return out;
	}

	std::string log() const
	{
		return read_text_file(dir.file("demo/sip/kamailio.log")) +
		       read_text_file(dir.file("demo/peer/errors.log"));
	}

	/* The core, activated with the demo's key as a new user's program
	 * is: the ids of its two registered lines by line number. */
	void activate()
	{
		const int port = free_udp_port();
		ASSERT_EQ(0, core.start_with(
			"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			"\"127.0.0.1:" + std::to_string(port) + "\","
			"\"transports\":\"udp\",\"log_level\":\"debug\","
			"\"stats_interval\":1,"
			"\"audio\":{\"driver\":\"aufile\",\"source\":\"" +
			dir.file("mic.wav") + "\",\"player\":\"" +
			dir.file("speaker.wav") + "\"},\"data_dir\":\"" +
			dir.file("core") + "\",\"ca_file\":\"" +
			vars["SVILO_CA_FILE"] + "\"}"));
		ASSERT_TRUE(core.command("prov.start", "\"url\":\"" +
					 vars["SVILO_PROV_URL"] + "\"")
				    .boolean("ok"));
		ASSERT_TRUE(core.wait_for([](const Json &e) {
			return e.str("ev") == "prov.pairing";
		}).valid());
		ASSERT_TRUE(core.command("prov.enroll",
					 "\"token\":\"DEMO-KEY-0001\"")
				    .boolean("ok"));
		for (int line : {1, 2}) {
			const Json reg = core.wait_for([line](const Json &e) {
				return e.str("ev") == "account.state" &&
				       e.str("state") == "registered" &&
				       e.num("line") == line;
			}, ms(30000));
			ASSERT_TRUE(reg.valid()) << "line " << line << "\n"
						 << log();
			lines[line] = reg.str("account");
			/* The demo's lines register over UDP, and say so. */
			EXPECT_EQ("udp", reg.str("transport")) << reg.text();
		}
	}

	/* A call from the line to number: its id once "call.dial" took it. */
	std::string dial(int line, const std::string &number)
	{
		const Json r = core.command(
			"call.dial", "\"account\":\"" + lines[line] +
			"\",\"to\":\"" + number + "\"");
		EXPECT_TRUE(r.boolean("ok")) << number << ": " << r.text();
		return r.obj("data").str("call");
	}

	Json wait_state(const std::string &call, const std::string &state,
			size_t from)
	{
		return core.wait_for([&](const Json &e) {
			return e.str("ev") == "call.state" &&
			       e.str("call") == call && e.str("state") == state;
		}, ms(20000), from);
	}

	/* The line calls number, which answers; then it hangs up. A number
	 * that the server forwards to another (forwarded_to): who answers
	 * is told during the call (the display update of the service's
	 * server). */
	void expect_answered(int line, const std::string &number,
			     const std::string &forwarded_to = std::string())
	{
		const size_t from = core.event_count();
		const std::string call = dial(line, number);
		ASSERT_TRUE(wait_state(call, "established", from).valid())
			<< number << "\n" << log();
		if (!forwarded_to.empty()) {
			const Json told = core.wait_for([&](const Json &e) {
				return e.str("ev") == "call.display" && e.str("call") == call;
			}, ms(20000), from);
			ASSERT_TRUE(told.valid()) << number << "\n" << log();
			EXPECT_EQ(forwarded_to, told.str("number")) << told.text();
		}
		ASSERT_TRUE(core.command("call.hangup", "\"call\":\"" + call +
					 "\"").boolean("ok"));
		ASSERT_TRUE(wait_state(call, "ended", from).valid()) << number;
	}

	/* A forward of line 1 set by feature codes, taken by the server. */
	void set_forward(const std::string &args)
	{
		const size_t from = core.event_count();
		const Json r = core.command("forward.set", "\"account\":\"" +
					    lines[1] + "\"," + args);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		EXPECT_EQ("codes", r.obj("data").str("via"));
		const Json done = core.wait_for([](const Json &e) {
			return e.str("ev") == "forward.result";
		}, ms(30000), from);
		ASSERT_TRUE(done.valid()) << args << "\n" << log();
		EXPECT_TRUE(done.boolean("ok")) << done.text();
	}

	/* The call's "call.stats" from index from on whose received
	 * packets are more than above (invalid when none came in time). */
	Json received_more(const std::string &call, int64_t above, size_t from)
	{
		return core.wait_for([&](const Json &e) {
			return e.str("ev") == "call.stats" &&
			       e.str("call") == call &&
			       e.num("rx_packets") > above;
		}, ms(20000), from);
	}

	/* Holds (hold true) or resumes the call, and waits until it is. */
	void hold(const std::string &call, bool on)
	{
		ASSERT_TRUE(core.command("call.hold", "\"call\":\"" + call +
					 "\",\"hold\":" + (on ? "true" : "false"))
				    .boolean("ok"));
		const auto deadline = std::chrono::steady_clock::now() +
				      ms(20000);
		for (;;) {
			const Json calls = core.command("call.list")
				.obj("data").obj("calls");
			if (calls.count() == 1 &&
			    calls.obj("0").boolean("on_hold") == on)
				return;
			ASSERT_LT(std::chrono::steady_clock::now(), deadline)
				<< (on ? "not held\n" : "not resumed\n") << log();
			std::this_thread::sleep_for(ms(50));
		}
	}

	TempDir dir;
	int stun_port = 0;
	std::string env;
	bool started = false;
	std::map<std::string, std::string> vars;
	CoreProcess core;
	std::map<int, std::string> lines;
};

TEST_F(DemoIntegration, TheDemoLinesHaveSomethingToCall)
{
	activate();
	ASSERT_FALSE(HasFatalFailure());

	/* The diagnostics' echo test: the audio comes back. */
	const size_t testing = core.event_count();
	Json r = core.command("diag.call_test", "\"account\":\"" + lines[1] +
			      "\",\"to\":\"svstd_echotest\",\"seconds\":0");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string tag = r.obj("data").str("tag");
	const Json echo = core.wait_for([&](const Json &e) {
		return e.str("ev") == "diag.result" && e.str("tag") == tag;
	}, ms(30000));
	ASSERT_TRUE(echo.valid()) << log();
	EXPECT_TRUE(echo.boolean("ok")) << echo.text();
	EXPECT_GT(echo.num("rx_packets"), 50) << echo.text();
	/* The server told the line of the test call (its lamp follows it),
	 * which is never one on another phone. */
	size_t told = 0;
	(void)core.wait_for([&](const Json &e) {
		if (e.str("ev") != "dialog.state" || e.has("target") ||
		    e.str("account") != lines[1])
			return false;
		++told;
		EXPECT_EQ(0u, e.obj("calls").count()) << e.text();
		return false;
	}, ms(0), testing);
	EXPECT_LE(1u, told);

	/* The network test's STUN server, which the demo's settings name,
	 * answers from the audio ports too. */
	r = core.command("settings.list");
	const std::string stun = r.obj("data").obj("settings")
		.obj("diag.stun_server").str("v");
	EXPECT_EQ("127.0.0.1:" + std::to_string(stun_port), stun) << r.text();
	r = core.command("diag.stun", "\"server\":\"" + stun + "\",\"rtp\":true");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string probe = r.obj("data").str("tag");
	const Json mapped = core.wait_for([&](const Json &e) {
		return e.str("ev") == "diag.result" && e.str("tag") == probe;
	}, ms(20000));
	ASSERT_TRUE(mapped.valid());
	EXPECT_TRUE(mapped.boolean("ok")) << mapped.text();

	/* Support answers, by its directory number. */
	expect_answered(1, "200");

	/* Bob Tremblay is busy, by extension and by his number. */
	for (const char *bob : {"102", "+15145550102"}) {
		const size_t from = core.event_count();
		const std::string call = dial(1, bob);
		const Json end = wait_state(call, "ended", from);
		ASSERT_TRUE(end.valid()) << bob << "\n" << log();
		EXPECT_EQ(486, end.num("code")) << bob;
	}

	/* Forwards by feature codes: the line's calls then go to Support,
	 * which answers the call that the other line makes to Alice Martin's
	 * extension, and the caller is told so. */
	ASSERT_TRUE(core.wait_for([&](const Json &e) {
		return e.str("ev") == "forward.state" &&
		       e.str("account") == lines[1] &&
		       !e.boolean("supported");
	}, ms(20000)).valid());
	set_forward("\"mode\":\"internal\",\"to\":\"200\"");
	expect_answered(2, "101", "200");
	set_forward("\"mode\":\"external\",\"to\":\"514-555-0102\"");
	set_forward("\"mode\":\"off\"");

	/* The same by the keypad: the line shows the code's forward, as
	 * not confirmed by the server, which follows it. */
	const auto keyed = [&](const std::string &code, const char *mode) {
		const size_t from = core.event_count();
		const std::string call = dial(1, code);
		ASSERT_TRUE(wait_state(call, "ended", from).valid()) << code << "\n" << log();
		const Json st = core.command("forward.get", "\"account\":\"" +
					     lines[1] + "\"").obj("data");
		EXPECT_EQ(mode, st.str("mode")) << code << ": " << st.text();
		EXPECT_TRUE(st.boolean("assumed")) << code << ": " << st.text();
	};
	keyed("**102#200", "internal");
	expect_answered(2, "101", "200");
	keyed("**102#", "off");

	/* Not forwarded, the call would reach this very phone: refused. */
	const size_t from = core.event_count();
	const std::string call = dial(2, "101");
	const Json end = wait_state(call, "ended", from);
	ASSERT_TRUE(end.valid()) << log();
	EXPECT_EQ(403, end.num("code"));
	EXPECT_FALSE(core.wait_for([](const Json &e) {
		return e.str("ev") == "call.state" &&
		       e.str("state") == "incoming";
	}, ms(0), from).valid());
}

/* The peer answers each offer by its own direction: after a hold and
 * its resume, Support sends the audio back again, as before the hold. */
TEST_F(DemoIntegration, TheAudioComesBackAfterAHold)
{
	activate();
	ASSERT_FALSE(HasFatalFailure());
	size_t from = core.event_count();
	const std::string call = dial(1, "200");
	ASSERT_TRUE(wait_state(call, "established", from).valid()) << log();
	ASSERT_TRUE(received_more(call, 50, from).valid()) << log();

	for (int round = 0; round < 2; ++round) {
		SCOPED_TRACE(round);
		hold(call, true);
		ASSERT_FALSE(HasFatalFailure());
		hold(call, false);
		ASSERT_FALSE(HasFatalFailure());
		/* Counted from the first statistics after the resume. */
		from = core.event_count();
		const Json resumed = received_more(call, 0, from);
		ASSERT_TRUE(resumed.valid()) << log();
		const Json again = received_more(
			call, resumed.num("rx_packets") + 50, from);
		EXPECT_TRUE(again.valid()) << resumed.text() << "\n" << log();
	}
	ASSERT_TRUE(core.command("call.hangup", "\"call\":\"" + call + "\"")
			    .boolean("ok"));
	EXPECT_TRUE(wait_state(call, "ended", from).valid());
}

/* Ctrl+C in the terminal of `scripts/dev.sh run` (or the end of the
 * session) ends the services before the script stops them: the stop then
 * has nothing to say. */
TEST_F(DemoIntegration, StopAfterTheServicesEndedIsQuiet)
{
	std::vector<pid_t> pids;
	for (const char *name : {"service", "sip", "peer", "stun"}) {
		const std::string pid =
			read_text_file(dir.file(std::string("demo/") + name + ".pid"));
		ASSERT_FALSE(pid.empty()) << name;
		pids.push_back((pid_t)std::stol(pid));
	}
	for (pid_t pid : pids)
		ASSERT_EQ(0, ::kill(pid, SIGTERM));
	for (pid_t pid : pids) {
		const auto deadline = std::chrono::steady_clock::now() + ms(30000);
		while (::kill(pid, 0) == 0 &&
		       std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(ms(20));
		ASSERT_NE(0, ::kill(pid, 0)) << pid << " still runs";
	}
	EXPECT_EQ(0, demo("stop", "stop.log"));
	started = false;
	EXPECT_EQ("", read_text_file(dir.file("stop.log")));
}

/* A second `scripts/dev.sh run` while one runs hands its request to the
 * running program before it sets up or builds anything: no CMake. */
TEST(DevRunIntegration, SecondRunHandsOverBeforeBuilding)
{
	TempDir runtime, tools;
	const std::string demo = runtime.file("sv-ilo-demo-" + std::to_string(getuid()));
	ASSERT_EQ(0, mkdir(demo.c_str(), 0700));
	ASSERT_TRUE(write_text_file(demo + "/env", "export SVILO_DEMO_HELD=1\n"));
	/* The first run's lock, held here. */
	const int lock = open((demo + "/lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	ASSERT_GE(lock, 0);
	ASSERT_EQ(0, flock(lock, LOCK_EX | LOCK_NB));
	/* A CMake that notes it was called, in front of the real one. */
	ASSERT_TRUE(write_text_file(tools.file("cmake"),
				    "#!/bin/sh\ntouch '" + tools.file("called") + "'\nexit 1\n"));
	ASSERT_EQ(0, chmod(tools.file("cmake").c_str(), 0755));

	const std::string cmd = "XDG_RUNTIME_DIR=" + runtime.path() +
		" PATH=" + tools.path() + ":$PATH QT_QPA_PLATFORM=offscreen "
		SVILO_TEST_SOURCE_DIR "/../scripts/dev.sh run --version > " +
		tools.file("out") + " 2>&1";
	(void)std::system(cmd.c_str());
	close(lock);
	const std::string out = read_text_file(tools.file("out"));
	EXPECT_NE(std::string::npos, out.find("the program already runs")) << out;
	EXPECT_FALSE(file_exists(tools.file("called"))) << out;
}

} // namespace
