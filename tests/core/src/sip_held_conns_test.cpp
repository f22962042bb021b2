// A stranger that opens connections to the core's SIP over TCP or TLS and
// holds them, sending nothing: the core (its driver program, a process of
// its own, whose descriptors and CPU time the test reads) keeps answering
// over UDP, keeps its line registered and its calls up, closes what the
// stranger holds, and never spins, also where its descriptor limit is
// low or its accept fails. The suite's names carry no "Integration": they
// are labelled "unit" so that the AddressSanitizer tree runs them too.
#include "core_process.h"
#include "kamailio.h"
#include "sip_wire.h"
#include "sipp.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace held_sip_conns {

using ms = std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

/* Long enough for a loaded machine under a sanitizer: only a hang, or a
 * connection held for ever, outlasts them. */
const ms WAIT(60000);
const ms HELD_WAIT(120000);

/* A stream socket from src (an address of 127/8, any port) connecting to
 * 127.0.0.1:port without waiting; -1 when it can't be made. */
int connect_from(const std::string &src, int port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK |
				       SOCK_CLOEXEC, 0);
	struct sockaddr_in a = {}, to = {};
	a.sin_family = to.sin_family = AF_INET;
	to.sin_port = htons((uint16_t)port);
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd < 0 || inet_pton(AF_INET, src.c_str(), &a.sin_addr) != 1 ||
	    bind(fd, (struct sockaddr *)&a, sizeof(a)) ||
	    (connect(fd, (struct sockaddr *)&to, sizeof(to)) &&
	     errno != EINPROGRESS)) {
		if (fd >= 0)
			close(fd);
		return -1;
	}
	return fd;
}

/* Whether the peer has closed fd (its end read, or an error). */
bool ended(int fd)
{
	struct pollfd p = {fd, POLLIN | POLLRDHUP, 0};
	if (poll(&p, 1, 0) != 1)
		return false;
	char c;
	const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
	return n == 0 || (n < 0 && errno != EAGAIN);
}

/* Waits until every fd of fds is connected (or failed); those connected. */
size_t wait_connected(const std::vector<int> &fds, ms timeout)
{
	const auto deadline = steady::now() + timeout;
	std::vector<bool> done(fds.size(), false);
	size_t left = fds.size(), ok = 0;
	while (left && steady::now() < deadline) {
		std::vector<struct pollfd> p;
		std::vector<size_t> at;
		for (size_t i = 0; i < fds.size(); i++)
			if (!done[i]) {
				p.push_back({fds[i], POLLOUT, 0});
				at.push_back(i);
			}
		if (poll(p.data(), p.size(), 200) <= 0)
			continue;
		for (size_t k = 0; k < p.size(); k++) {
			if (!p[k].revents)
				continue;
			int err = 0;
			socklen_t len = sizeof(err);
			(void)getsockopt(p[k].fd, SOL_SOCKET, SO_ERROR, &err, &len);
			done[at[k]] = true;
			--left;
			ok += err == 0;
		}
	}
	return ok;
}

/* The stranger: per_source connections from each of the addresses
 * 127.0.1.1 .. 127.0.1.<sources>, held open, nothing sent. */
class Stranger {
public:
	Stranger(int port, unsigned sources, unsigned per_source)
	{
		for (unsigned s = 1; s <= sources; s++)
			for (unsigned i = 0; i < per_source; i++) {
				const int fd = connect_from(
					"127.0.1." + std::to_string(s), port);
				if (fd >= 0)
					fds_.push_back(fd);
			}
		connected_ = wait_connected(fds_, WAIT);
	}
	~Stranger()
	{
		for (int fd : fds_)
			close(fd);
	}
	Stranger(const Stranger &) = delete;
	Stranger &operator=(const Stranger &) = delete;

	size_t connected() const { return connected_; }

	/* Waits until the core has closed every connection; those it has
	 * not closed by then. */
	size_t wait_closed(ms timeout)
	{
		const auto deadline = steady::now() + timeout;
		for (;;) {
			std::vector<struct pollfd> open;
			for (int fd : fds_)
				if (!ended(fd))
					open.push_back({fd, POLLIN | POLLRDHUP, 0});
			if (open.empty() || steady::now() >= deadline)
				return open.size();
			(void)poll(open.data(), open.size(), 500);
		}
	}

private:
	std::vector<int> fds_;
	size_t connected_ = 0;
};

/* CPU seconds (user and system) that process pid has used so far. */
double cpu_seconds(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string stat((std::istreambuf_iterator<char>(in)),
			 std::istreambuf_iterator<char>());
	std::istringstream rest(stat.substr(stat.rfind(')') + 2));
	std::string field;
	unsigned long long utime = 0, stime = 0;
	for (int i = 0; i < 13 && rest >> field; i++) {
		if (i == 11)
			utime = std::stoull(field);
		if (i == 12)
			stime = std::stoull(field);
	}
	return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

/* Measures a process's CPU time over a stretch of the test. */
class CpuWindow {
public:
	explicit CpuWindow(pid_t pid)
		: pid_(pid), cpu_(cpu_seconds(pid)), start_(steady::now())
	{
	}
	/* CPU seconds per second since the start. */
	double rate() const
	{
		const double wall = std::chrono::duration<double>(
			steady::now() - start_).count();
		return (cpu_seconds(pid_) - cpu_) / wall;
	}

private:
	pid_t pid_;
	double cpu_;
	steady::time_point start_;
};

/* The status code of the answer to an OPTIONS to user at port, sent on
 * wire (0: none came). Over TCP the answer must have no body, which the
 * wire would not read past: "alice" (the line) answers 200 with a
 * description of its media, anyone else 404 without. */
int options_on(SipWire &wire, bool tcp, int port,
	       const std::string &user = "alice")
{
	const std::string to = "sip:" + user + "@127.0.0.1:" +
			       std::to_string(port);
	static int n = 0;
	const std::string id = "held-opt-" + std::to_string(++n);
	wire.send_text("OPTIONS " + to + " SIP/2.0\r\n"
		       "Via: SIP/2.0/" + (tcp ? "TCP " : "UDP ") +
		       wire.local() + ";branch=z9hG4bK" + id + "\r\n"
		       "From: <sip:peer@" + wire.local() + ">;tag=" + id + "\r\n"
		       "To: <" + to + ">\r\n"
		       "Call-ID: " + id + "\r\n"
		       "CSeq: 1 OPTIONS\r\n"
		       "Max-Forwards: 70\r\n"
		       "Content-Length: 0\r\n\r\n");
	std::string answer;
	return wire.next_answer(&answer, ms(10000));
}

int options_over_udp(int port)
{
	SipWire wire(false, port);
	return options_on(wire, false, port);
}

/* The soft and hard "Max open files" of process pid. */
std::pair<std::string, std::string> nofile_of(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
	std::string line;
	while (std::getline(in, line)) {
		if (line.rfind("Max open files", 0) != 0)
			continue;
		std::istringstream f(line.substr(14));
		std::string soft, hard;
		f >> soft >> hard;
		return {soft, hard};
	}
	return {};
}

/* This process may hold the stranger's connections whatever its soft
 * limit. */
void raise_own_nofile()
{
	struct rlimit rl = {};
	if (!getrlimit(RLIMIT_NOFILE, &rl)) {
		rl.rlim_cur = rl.rlim_max;
		(void)setrlimit(RLIMIT_NOFILE, &rl);
	}
}

bool is_log(const Json &ev, const std::string &start)
{
	return ev.str("ev") == "log" && ev.str("msg").rfind(start, 0) == 0;
}

struct HoldCase {
	const char *name;
	bool tls;         /* the stranger holds the TLS port, else TCP's */
	rlim_t soft;      /* the core's soft descriptor limit at start; 0:
			   * this process's */
};

void PrintTo(const HoldCase &c, std::ostream *os)
{
	*os << c.name;
}

class SipHeldConnections : public ::testing::TestWithParam<HoldCase> {
protected:
	void SetUp() override
	{
		raise_own_nofile();
		ASSERT_EQ(0, kamailio.start());
	}

	/* Starts the core on port with UDP, TCP and TLS (TLS on the next
	 * port), the soft descriptor limit it inherits lowered to soft when
	 * that is not 0, and its line "alice" that calls reach directly. */
	void start_core(rlim_t soft)
	{
		port = free_udp_port(); /* and the next three */
		struct rlimit own = {};
		ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &own));
		if (soft) {
			struct rlimit low = own;
			low.rlim_cur = soft;
			ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
		}
		const int err = core.start_with(
			"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			"\"127.0.0.1:" + std::to_string(port) + "\","
			"\"transports\":\"udp,tcp,tls\",\"log_level\":\"debug\","
			"\"audio\":{\"driver\":\"aufile\",\"rtp_timeout\":0},"
			"\"data_dir\":\"" + dir.path() + "\"}", WAIT);
		ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &own));
		ASSERT_EQ(0, err) << core.error_output();
		const Json r = core.command("account.add",
			"\"account\":{\"id\":\"direct\",\"uri\":"
			"\"sip:alice@127.0.0.1\",\"register\":false}", WAIT);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	Json wait_state(const std::string &ev, const std::string &state,
			size_t from)
	{
		return core.wait_for([&](const Json &e) {
			return e.str("ev") == ev && e.str("state") == state;
		}, WAIT, from);
	}

	/* A line of Kamailio's user, registered. */
	void add_registered_line(const std::string &id, const std::string &user)
	{
		const size_t from = core.event_count();
		const Json r = core.command("account.add",
			"\"account\":{\"id\":\"" + id + "\",\"uri\":\"" +
			Kamailio::aor(user) + "\",\"proxy\":\"" +
			kamailio.proxy() + "\",\"auth_user\":\"" + user +
			"\",\"password\":\"secret\"}", WAIT);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		ASSERT_TRUE(wait_state("account.state", "registered",
				       from).valid()) << kamailio.log();
	}

	/* A call from a sipp peer straight to the line "alice" over UDP,
	 * answered; its id. */
	std::string answered_call()
	{
		const size_t from = core.event_count();
		callers.push_back(std::make_unique<Sipp>(
			"call_uac_hangup.xml", free_udp_port(),
			std::vector<std::string>{
				"-m", "1", "-mp", std::to_string(free_udp_port()),
				"-key", "bye_ms", "0",
				"-key", "on_hold", "0"},
			"127.0.0.1:" + std::to_string(port)));
		const Json in = wait_state("call.state", "incoming", from);
		EXPECT_TRUE(in.valid()) << callers.back()->output();
		const std::string id = in.str("call");
		EXPECT_TRUE(core.command("call.answer", "\"call\":\"" + id + "\"",
					 WAIT).boolean("ok"));
		EXPECT_TRUE(core.wait_for([&](const Json &e) {
			return e.str("ev") == "call.state" &&
			       e.str("call") == id &&
			       e.str("state") == "established";
		}, WAIT, from).valid()) << callers.back()->output();
		return id;
	}

	/* Hangs up the call: its peer gets the BYE, and the call ends. */
	void hang_up(const std::string &id, Sipp &peer)
	{
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("call.hangup", "\"call\":\"" + id + "\"",
					 WAIT).boolean("ok"));
		EXPECT_EQ(1u, peer.wait_messages(got_bye, 1, WAIT).size())
			<< peer.output();
		EXPECT_TRUE(core.wait_for([&](const Json &e) {
			return e.str("ev") == "call.state" &&
			       e.str("call") == id && e.str("state") == "ended";
		}, WAIT, from).valid());
	}

	Kamailio kamailio{{{"bob", "secret"}, {"carol", "secret"}}};
	TempDir dir;
	CoreProcess core;
	int port = 0;
	std::vector<std::unique_ptr<Sipp>> callers;
};

/* 1,000 connections from 20 addresses held on the TCP or the TLS port:
 * meanwhile OPTIONS over UDP are answered, the call that was up ends as
 * it should, a call placed over UDP is answered and a line registers; the
 * core closes every connection the stranger holds, but not that of a peer
 * that asked something on its own, which still gets its answers; and the
 * core's CPU stays low all along. */
TEST_P(SipHeldConnections, UdpLinesAndCallsKeepWorking)
{
	const HoldCase c = GetParam();
	ASSERT_NO_FATAL_FAILURE(start_core(c.soft));
	if (c.soft) {
		/* The soft limit is the hard one again. */
		const auto lim = nofile_of(core.pid());
		EXPECT_EQ(lim.second, lim.first);
	}
	ASSERT_NO_FATAL_FAILURE(add_registered_line("l1", "bob"));
	const std::string up = answered_call();
	ASSERT_FALSE(up.empty());
	SipWire known(true, port);
	ASSERT_EQ(404, options_on(known, true, port, "nobody"));

	Stranger stranger(c.tls ? port + 1 : port, 20, 50);
	EXPECT_EQ(1000u, stranger.connected());
	const CpuWindow cpu(core.pid());

	for (int i = 0; i < 3; i++)
		EXPECT_EQ(200, options_over_udp(port)) << i;
	/* (The core lets a connection go after 32 s of silence: the peer
	 * asks again before it has been silent that long.) */
	EXPECT_EQ(404, options_on(known, true, port, "nobody"));
	hang_up(up, *callers[0]);
	const std::string fresh = answered_call();
	ASSERT_FALSE(fresh.empty());
	hang_up(fresh, *callers[1]);
	ASSERT_NO_FATAL_FAILURE(add_registered_line("l2", "carol"));
	EXPECT_EQ(404, options_on(known, true, port, "nobody"));

	EXPECT_EQ(0u, stranger.wait_closed(HELD_WAIT));
	EXPECT_EQ(404, options_on(known, true, port, "nobody"));
	EXPECT_GT(0.5, cpu.rate());
}

INSTANTIATE_TEST_SUITE_P(Holds, SipHeldConnections, ::testing::Values(
	HoldCase{"tcp", false, 0},
	HoldCase{"tls", true, 0},
	HoldCase{"tcp_soft_limit_200", false, 200},
	HoldCase{"tls_soft_limit_200", true, 200}),
	[](const ::testing::TestParamInfo<HoldCase> &i) {
		return std::string(i.param.name);
	});

/* An accept that fails for want of a descriptor (the core's soft limit
 * lowered below what it holds) rests between tries, with the core's CPU
 * low; once descriptors are free again the waiting connection is taken
 * and answered. */
TEST(SipAcceptFailure, RestsAndTakesTheConnectionLater)
{
#ifdef __SANITIZE_ADDRESS__
	/* The sanitizers' own checks open descriptors (a pipe to test
	 * whether memory can be read, the symbolizer): in a core left with
	 * none they report faults that are not there and stop it. */
	GTEST_SKIP() << "needs a core without sanitizers";
#endif
	TempDir dir;
	CoreProcess core;
	const int port = free_udp_port();
	ASSERT_EQ(0, core.start_with(
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":\"127.0.0.1:" +
		std::to_string(port) + "\",\"transports\":\"udp,tcp\","
		"\"log_level\":\"debug\",\"audio\":{\"driver\":\"aufile\"},"
		"\"data_dir\":\"" + dir.path() + "\"}", WAIT))
		<< core.error_output();
	ASSERT_TRUE(core.command("account.add", "\"account\":{\"id\":\"l1\","
		"\"uri\":\"sip:alice@127.0.0.1\",\"register\":false}",
		WAIT).boolean("ok"));

	/* No new descriptor: the lowest numbers are all taken. */
	struct rlimit was = {}, none = {};
	ASSERT_EQ(0, prlimit(core.pid(), RLIMIT_NOFILE, nullptr, &was));
	none = was;
	none.rlim_cur = 8;
	ASSERT_EQ(0, prlimit(core.pid(), RLIMIT_NOFILE, &none, nullptr));

	const size_t from = core.event_count();
	SipWire waiting(true, port);
	ASSERT_TRUE(waiting.ok());
	const Json failed = core.wait_for([](const Json &e) {
		return is_log(e, "sip: accepting a connection on");
	}, WAIT, from);
	ASSERT_TRUE(failed.valid());
	EXPECT_NE(std::string::npos, failed.str("msg").find("Too many open files"))
		<< failed.text();

	/* Four tries, each after a longer rest. */
	const CpuWindow cpu(core.pid());
	size_t at = from;
	for (int i = 0; i < 4; i++) {
		const Json again = core.wait_for([](const Json &e) {
			return is_log(e, "sip: listening again");
		}, WAIT, at);
		ASSERT_TRUE(again.valid()) << i;
		at = core.event_count();
	}
	EXPECT_GT(0.5, cpu.rate());

	ASSERT_EQ(0, prlimit(core.pid(), RLIMIT_NOFILE, &was, nullptr));
	EXPECT_EQ(404, options_on(waiting, true, port, "nobody"));
	EXPECT_TRUE(core.wait_for([](const Json &e) {
		return is_log(e, "sip: accepting connections again");
	}, WAIT, from).valid());
}

} // namespace held_sip_conns
