// Strangers on the SIP transports of a core in this process: peers that
// stream CRLF keep-alives and never read what comes back (on connections
// the core took in, and on the one its line opened to its server),
// connections that asked one thing and then say nothing, and messages
// over UDP larger than 8 KB. The core's memory stays bounded and comes
// back, silent connections are closed and leave room for others, and big
// datagrams are read whole. The test command also runs this suite under
// valgrind's memcheck (label "memcheck"): its waits are long enough for
// that, since only a hang misses them.
#include "../../ua/src/loopback_socket.h"
#include "compat_siphold.h"
#include "line_fixture.h"
#include "proc_stats.h"
#include "sip_wire.h"
#include "sipp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace hostile_transport {

using ms = std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

const ms WAIT(60000);
/* A connection the core should close: within its 32 s of silence on a
 * slow run; only one it keeps for ever outlasts this. */
const ms CLOSE_WAIT(150000);

constexpr long MIB = 1024;   /* in KiB */
constexpr long GROWTH_PER_CONNECTION_KIB = 32 * MIB;

/* A stream socket from src (an address of 127/8) connected to
 * 127.0.0.1:port; -1 when it can't be made. rcvbuf: its receive buffer,
 * 0 for the system's. */
int connect_from(const std::string &src, int port, int rcvbuf = 0)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in a = {}, to = {};
	a.sin_family = to.sin_family = AF_INET;
	to.sin_port = htons((uint16_t)port);
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd >= 0 && rcvbuf)
		(void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf,
				 sizeof(rcvbuf));
	if (fd < 0 || inet_pton(AF_INET, src.c_str(), &a.sin_addr) != 1 ||
	    bind(fd, (struct sockaddr *)&a, sizeof(a)) ||
	    connect(fd, (struct sockaddr *)&to, sizeof(to))) {
		if (fd >= 0)
			close(fd);
		return -1;
	}
	return fd;
}

/* The "host:port" of fd's own end. */
std::string local_of(int fd)
{
	struct sockaddr_in a = {};
	socklen_t len = sizeof(a);
	(void)getsockname(fd, (struct sockaddr *)&a, &len);
	char ip[INET_ADDRSTRLEN] = "";
	(void)inet_ntop(AF_INET, &a.sin_addr, ip, sizeof(ip));
	return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

/* Whether the core has closed fd: its end came, or the connection was
 * reset. What the core sent before is not read. */
bool closed_by_core(int fd)
{
	struct pollfd p = {fd, POLLRDHUP, 0};
	return poll(&p, 1, 0) == 1 &&
	       (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

/* Waits until the core has closed every fd of fds, up to timeout; how
 * many it has not closed by then. */
size_t wait_closed(const std::vector<int> &fds, ms timeout)
{
	const auto deadline = steady::now() + timeout;
	for (;;) {
		std::vector<struct pollfd> open;
		for (int fd : fds)
			if (!closed_by_core(fd))
				open.push_back({fd, POLLRDHUP, 0});
		if (open.empty() || steady::now() >= deadline)
			return open.size();
		(void)poll(open.data(), open.size(), 500);
	}
}

/* An OPTIONS from the end local of a connection (TCP) or of UDP. */
std::string options(const std::string &local, bool tcp, int port,
		    const std::string &pad = "")
{
	static int n = 0;
	const std::string id = "transport-opt-" + std::to_string(++n);
	const std::string to = "sip:alice@127.0.0.1:" + std::to_string(port);
	return "OPTIONS " + to + " SIP/2.0\r\n"
	       "Via: SIP/2.0/" + (tcp ? "TCP " : "UDP ") + local +
	       ";branch=z9hG4bK" + id + "\r\n"
	       "From: <sip:peer@" + local + ">;tag=" + id + "\r\n"
	       "To: <" + to + ">\r\n"
	       "Call-ID: " + id + "\r\n"
	       "CSeq: 1 OPTIONS\r\n"
	       "Max-Forwards: 70\r\n" + pad +
	       "Content-Length: 0\r\n\r\n";
}

bool send_all(int fd, const std::string &text)
{
	return send(fd, text.data(), text.size(), MSG_NOSIGNAL) ==
	       (ssize_t)text.size();
}

/* The status codes of the first n answers that come on fd (fewer when
 * they stop coming). */
std::vector<int> answers(int fd, size_t n, ms timeout)
{
	std::vector<int> codes;
	std::string in;
	const auto deadline = steady::now() + timeout;
	while (codes.size() < n && steady::now() < deadline) {
		size_t end;
		while (codes.size() < n &&
		       (end = in.find("\r\n\r\n")) != std::string::npos) {
			const std::string head = in.substr(0, end + 4);
			in.erase(0, end + 4);
			const size_t cl = head.find("\r\nContent-Length: ");
			const size_t body = cl == std::string::npos ? 0 :
				(size_t)atoi(head.c_str() + cl + 18);
			if (in.size() < body) {
				in.insert(0, head);
				break;
			}
			in.erase(0, body);
			if (head.rfind("SIP/2.0 ", 0) == 0)
				codes.push_back(atoi(head.c_str() + 8));
		}
		struct pollfd p = {fd, POLLIN, 0};
		if (codes.size() < n && poll(&p, 1, 200) == 1) {
			char buf[65536];
			const ssize_t got = recv(fd, buf, sizeof(buf), 0);
			if (got <= 0)
				break;
			in.append(buf, (size_t)got);
		}
	}
	return codes;
}

/* The head of the first message on fd that starts with start, reading
 * into buf (what follows stays there); "" when none came in time. */
std::string next_head(int fd, const std::string &start, std::string &buf,
		      ms timeout)
{
	const auto deadline = steady::now() + timeout;
	for (;;) {
		const size_t at = buf.find(start);
		const size_t end = at == std::string::npos ? at :
			buf.find("\r\n\r\n", at);
		if (end != std::string::npos) {
			const std::string head = buf.substr(at, end + 4 - at);
			buf.erase(0, end + 4);
			return head;
		}
		struct pollfd p = {fd, POLLIN, 0};
		if (steady::now() >= deadline)
			return "";
		if (poll(&p, 1, 200) != 1)
			continue;
		char chunk[8192];
		const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
		if (n <= 0)
			return "";
		buf.append(chunk, (size_t)n);
	}
}

/* The line of the header name in a message's head, line end included
 * ("" when there is none). */
std::string header_line(const std::string &head, const std::string &name)
{
	const size_t at = head.find("\r\n" + name + ": ");
	if (at == std::string::npos)
		return "";
	return head.substr(at + 2, head.find("\r\n", at + 2) - at);
}

/* The answer status to a request's head, with its Via, From, To (tagged
 * when tag is given), Call-ID and CSeq and no body. */
std::string reply(const std::string &req, const std::string &status,
		  const std::string &tag = "", const std::string &more = "")
{
	std::string r = "SIP/2.0 " + status + "\r\n";
	for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
		std::string line = header_line(req, name);
		if (!tag.empty() && std::string(name) == "To")
			line.insert(line.size() - 2, ";tag=" + tag);
		r += line;
	}
	return r + more + "Content-Length: 0\r\n\r\n";
}

/* Streams CRLF keep-alives on each of fds, never reading, each from a
 * thread of its own, until the core closes that connection (a send
 * fails) or the flood ends. */
class PingFlood {
public:
	explicit PingFlood(const std::vector<int> &fds)
	{
		for (int fd : fds) {
			const struct timeval tv = {0, 200000};
			(void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv,
					 sizeof(tv));
			threads_.emplace_back([this, fd] { stream(fd); });
		}
	}
	~PingFlood()
	{
		stop_ = true;
		for (auto &t : threads_)
			t.join();
	}
	PingFlood(const PingFlood &) = delete;
	PingFlood &operator=(const PingFlood &) = delete;

	size_t streaming() const { return threads_.size() - done_; }
	/* Waits until the core has closed every connection (true) or
	 * stopping() holds (false). */
	bool ends_unless(const std::function<bool()> &stopping) const
	{
		while (!stopping() && streaming())
			(void)poll(nullptr, 0, 50);
		return !streaming();
	}

private:
	void stream(int fd)
	{
		std::string pings;
		for (int i = 0; i < 16384; i++)
			pings += "\r\n\r\n";
		while (!stop_) {
			const ssize_t n = send(fd, pings.data(), pings.size(),
					       MSG_NOSIGNAL);
			if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK &&
			    errno != EINTR)
				break;
		}
		++done_;
	}

	std::atomic<bool> stop_{false};
	std::atomic<size_t> done_{0};
	std::vector<std::thread> threads_;
};

/* A registrar over TCP for a line of the core: it answers the first
 * REGISTER on the first connection 200, and then streams keep-alives
 * on that connection, never reading, until the core closes it. */
class FloodingRegistrar : public LoopbackServer {
public:
	FloodingRegistrar() { start(SOCK_STREAM, [this] { serve(); }); }
	~FloodingRegistrar()
	{
		stop();
		if (conn_ >= 0)
			close(conn_);
	}

	bool flooding() const { return flooding_; }
	bool flood_ended() const { return ended_; }

private:
	void serve()
	{
		struct pollfd p = {fd(), POLLIN, 0};
		while (!stopping() && conn_ < 0)
			if (poll(&p, 1, 200) == 1)
				conn_ = accept4(fd(), nullptr, nullptr,
						SOCK_CLOEXEC);
		std::string in;
		while (!stopping() && in.find("\r\n\r\n") == std::string::npos) {
			struct pollfd c = {conn_, POLLIN, 0};
			char buf[4096];
			if (poll(&c, 1, 200) != 1)
				continue;
			const ssize_t n = recv(conn_, buf, sizeof(buf), 0);
			if (n <= 0)
				return;
			in.append(buf, (size_t)n);
		}
		if (stopping() || !send_all(conn_, reply(in, "200 OK", "registrar",
						 header_line(in, "Contact") +
						 "Expires: 3600\r\n")))
			return;
		flooding_ = true;
		PingFlood flood({conn_});
		ended_ = flood.ends_unless([this] { return stopping(); });
	}

	int conn_ = -1;
	std::atomic<bool> flooding_{false};
	std::atomic<bool> ended_{false};
};

/* A core with the line "alice" that calls reach directly, over UDP and
 * TCP on port; calls last as long as a slow run needs (no RTP comes). */
class HostileTransport : public LineFixture {
protected:
	void SetUp() override
	{
		port = free_udp_port();
		ASSERT_NO_FATAL_FAILURE(start_core(port, "", "udp,tcp",
			",\"player\":\"" + dir.file("speaker.wav") +
			"\",\"rtp_timeout\":0"));
		const Json r = core.command("account.add",
			"\"account\":{\"id\":\"l1\",\"uri\":"
			"\"sip:alice@127.0.0.1\",\"register\":false}", WAIT);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	/* The status of the answer to an OPTIONS on a new connection from
	 * src (0: none came, or no connection). */
	int ask_over_tcp(const std::string &src) const
	{
		const int fd = connect_from(src, port);
		if (fd < 0)
			return 0;
		std::vector<int> codes;
		if (send_all(fd, options(local_of(fd), true, port)))
			codes = answers(fd, 1, WAIT);
		close(fd);
		return codes.empty() ? 0 : codes.front();
	}

	/* Dials the line's call to callee, which answers the INVITE (in
	 * *invite) with the final status, tag and more as reply() takes
	 * them: the "call.state" that says the call ended (invalid when
	 * none came). */
	Json dial_ended_by(SipWire &callee, std::string *invite,
			   const std::string &status, const std::string &tag,
			   const std::string &more)
	{
		const size_t from = core.event_count();
		const Json r = core.command("call.dial",
			"\"to\":\"sip:bob@" + callee.local() + "\"", WAIT);
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		EXPECT_TRUE(callee.next_message(invite, WAIT));
		EXPECT_EQ(0u, invite->rfind("INVITE ", 0)) << *invite;
		const std::string id = r.obj("data").str("call");
		if (id.empty() ||
		    !callee.send_text(reply(*invite, status, tag, more)))
			return Json();
		return core.wait_for([&id](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == id && ev.str("state") == "ended";
		}, WAIT, from);
	}

	int port = 0;
};

/* Where the keep-alives come from. */
struct FloodCase {
	const char *name;
	unsigned connections;   /* taken in by the core */
	bool own;               /* the one the core's line opened */
};

void PrintTo(const FloodCase &c, std::ostream *os)
{
	*os << c.name;
}

class KeepAliveFlood : public HostileTransport,
		       public ::testing::WithParamInterface<FloodCase> {};

/* A peer that streams CRLF keep-alives and never reads what comes back
 * has each connection closed while the core holds at most 32 MB more for
 * it, and the core gives that back. The connections it took in asked
 * one thing first, so that only what is sent on them ends them. */
TEST_P(KeepAliveFlood, EndsTheConnectionAndGivesTheMemoryBack)
{
	const FloodCase c = GetParam();
	const long before = proc_held_kib();
	long peak = before;
	const auto watch = [&peak] { peak = std::max(peak, proc_held_kib()); };

	std::vector<int> fds;
	std::unique_ptr<PingFlood> flood;
	std::unique_ptr<FloodingRegistrar> registrar;
	if (c.own) {
		registrar = std::make_unique<FloodingRegistrar>();
		ASSERT_NE(0, registrar->port());
		const Json r = core.command("account.add",
			"\"account\":{\"id\":\"own\",\"uri\":\"sip:bob@127.0.0.1:" +
			std::to_string(registrar->port()) +
			";transport=tcp\"}", WAIT);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		const auto deadline = steady::now() + CLOSE_WAIT;
		while (!registrar->flood_ended() && steady::now() < deadline) {
			watch();
			(void)poll(nullptr, 0, 50);
		}
		EXPECT_TRUE(registrar->flooding());
		EXPECT_TRUE(registrar->flood_ended());
	}
	else {
		for (unsigned i = 0; i < c.connections; i++) {
			const int fd = connect_from("127.0.0.1", port, 4096);
			ASSERT_LE(0, fd);
			fds.push_back(fd);
			ASSERT_TRUE(send_all(fd, options(local_of(fd), true,
							 port)));
			ASSERT_EQ(std::vector<int>{200}, answers(fd, 1, WAIT));
		}
		flood = std::make_unique<PingFlood>(fds);
		const auto deadline = steady::now() + CLOSE_WAIT;
		while (flood->streaming() && steady::now() < deadline) {
			watch();
			(void)poll(nullptr, 0, 50);
		}
		EXPECT_EQ(0u, flood->streaming());
		EXPECT_EQ(0u, wait_closed(fds, WAIT));
	}
	watch();
	const unsigned n = c.own ? 1 : c.connections;
	EXPECT_GE(GROWTH_PER_CONNECTION_KIB * n, peak - before)
		<< "KiB before " << before << ", at most " << peak;

	/* What it held is given back as the connections go. */
	flood.reset();
	for (int fd : fds)
		close(fd);
	if (c.own)
		(void)core.command("account.remove", "\"account\":\"own\"",
				    WAIT);
	registrar.reset();
	EXPECT_GE(GROWTH_PER_CONNECTION_KIB, proc_held_kib() - before)
		<< "KiB before " << before << ", at most " << peak;

	/* The core still answers over TCP. */
	EXPECT_EQ(200, ask_over_tcp("127.0.0.1"));
}

INSTANTIATE_TEST_SUITE_P(Pings, KeepAliveFlood, ::testing::Values(
	FloodCase{"OneTakenIn", 1, false},
	FloodCase{"TenTakenIn", 10, false},
	FloodCase{"TheLinesOwn", 0, true}),
	[](const ::testing::TestParamInfo<FloodCase> &i) {
		return std::string(i.param.name);
	});

/* Requests sent one behind the other without waiting (pipelined) are
 * all answered, as many as the peer reads. */
TEST_F(HostileTransport, PipelinedOptionsAreAllAnswered)
{
	const size_t count = 100;
	const int fd = connect_from("127.0.0.1", port);
	ASSERT_LE(0, fd);
	std::string all;
	for (size_t i = 0; i < count; i++)
		all += options(local_of(fd), true, port);
	ASSERT_TRUE(send_all(fd, all));
	const std::vector<int> codes = answers(fd, count, CLOSE_WAIT);
	EXPECT_EQ(count, codes.size());
	EXPECT_EQ(std::vector<int>(count, 200), codes);
	close(fd);
}

/* Connections that asked one thing and then say nothing. */
struct SilentCase {
	const char *name;
	unsigned hosts;         /* 127.0.1.1 .. 127.0.1.<hosts> */
	unsigned per_host;
};

void PrintTo(const SilentCase &c, std::ostream *os)
{
	*os << c.name;
}

class SilentConnections : public HostileTransport,
			  public ::testing::WithParamInterface<SilentCase> {};

/* Each connection sends one OPTIONS, reads its answer and then nothing:
 * the core closes it after its 32 s of silence. Where they took every
 * place the core has for connections from others, a new peer is
 * answered once they are gone. */
TEST_P(SilentConnections, AreClosedAndLeaveRoomForOthers)
{
	const SilentCase c = GetParam();
	std::vector<int> fds;
	for (unsigned h = 1; h <= c.hosts; h++)
		for (unsigned i = 0; i < c.per_host; i++) {
			const int fd = connect_from(
				"127.0.1." + std::to_string(h), port);
			ASSERT_LE(0, fd);
			fds.push_back(fd);
			ASSERT_TRUE(send_all(fd, options(local_of(fd), true,
							 port)));
		}
	for (int fd : fds)
		EXPECT_EQ(std::vector<int>{200}, answers(fd, 1, WAIT));

	EXPECT_EQ(0u, wait_closed(fds, CLOSE_WAIT));
	const auto logs = core.events_named("log");
	EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const Json &l) {
		return l.str("msg").find("closed: no message for 32000 ms") !=
		       std::string::npos;
	}));
	for (int fd : fds)
		close(fd);

	EXPECT_EQ(200, ask_over_tcp("127.0.2.1"));
}

INSTANTIATE_TEST_SUITE_P(OneRequest, SilentConnections, ::testing::Values(
	SilentCase{"One", 1, 1},
	SilentCase{"AHundredFromTenHosts", 10, 10}),
	[](const ::testing::TestParamInfo<SilentCase> &i) {
		return std::string(i.param.name);
	});

/* A call that came in over a connection keeps it open however long it
 * stays silent (a peer behind NAT is reached over it only); once the
 * call has ended, its silence closes the connection. Another connection
 * that asked one thing at the same time is the clock. */
TEST_F(HostileTransport, ACallKeepsItsConnectionOpen)
{
	const int conn = connect_from("127.0.0.1", port);
	ASSERT_LE(0, conn);
	const std::string me = local_of(conn);
	const std::string to = "sip:alice@127.0.0.1:" + std::to_string(port);
	const std::string offer =
		"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
		"c=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0\r\n"
		"a=rtpmap:0 PCMU/8000\r\n";
	const std::string dialog =
		"From: <sip:bob@" + me + ">;tag=keeper\r\n"
		"Call-ID: transport-keeper\r\n";
	const size_t from = core.event_count();
	ASSERT_TRUE(send_all(conn, "INVITE " + to + " SIP/2.0\r\n"
		"Via: SIP/2.0/TCP " + me + ";branch=z9hG4bKkeeper1\r\n" +
		dialog + "To: <" + to + ">\r\n"
		"CSeq: 1 INVITE\r\n"
		"Contact: <sip:bob@" + me + ";transport=tcp>\r\n"
		"Max-Forwards: 70\r\n"
		"Content-Type: application/sdp\r\n"
		"Content-Length: " + std::to_string(offer.size()) + "\r\n\r\n" +
		offer));
	const Json in = core.wait_for([](const Json &ev) {
		return ev.str("ev") == "call.state" &&
		       ev.str("state") == "incoming";
	}, WAIT, from);
	ASSERT_TRUE(in.valid());
	const std::string call = in.str("call");
	ASSERT_TRUE(core.command("call.answer", "\"call\":\"" + call + "\"",
				  WAIT).boolean("ok"));

	/* The 200's To (with the core's tag) for the ACK. */
	std::string buf;
	const std::string ok = next_head(conn, "SIP/2.0 200", buf, WAIT);
	const std::string to_line = header_line(ok, "To");
	ASSERT_FALSE(to_line.empty()) << ok;
	ASSERT_TRUE(send_all(conn, "ACK " + to + " SIP/2.0\r\n"
		"Via: SIP/2.0/TCP " + me + ";branch=z9hG4bKkeeper2\r\n" +
		dialog + to_line + "CSeq: 1 ACK\r\n"
		"Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n"));
	ASSERT_TRUE(core.wait_for([&call](const Json &ev) {
		return ev.str("ev") == "call.state" &&
		       ev.str("call") == call &&
		       ev.str("state") == "established";
	}, WAIT, from).valid());

	const int clock = connect_from("127.0.0.1", port);
	ASSERT_LE(0, clock);
	ASSERT_TRUE(send_all(clock, options(local_of(clock), true, port)));
	EXPECT_EQ(std::vector<int>{200}, answers(clock, 1, WAIT));
	EXPECT_EQ(0u, wait_closed({clock}, CLOSE_WAIT));
	close(clock);
	EXPECT_FALSE(closed_by_core(conn));

	/* The hang-up's BYE comes over the connection; once answered, the
	 * silence that follows closes it. */
	ASSERT_TRUE(core.command("call.hangup", "\"call\":\"" + call + "\"",
				  WAIT).boolean("ok"));
	const std::string bye = next_head(conn, "BYE ", buf, WAIT);
	ASSERT_FALSE(bye.empty());
	ASSERT_TRUE(send_all(conn, reply(bye, "200 OK")));
	EXPECT_EQ(0u, wait_closed({conn}, CLOSE_WAIT));
	close(conn);
}

/* Requests over UDP larger than the 8 KB that libre reads of a datagram
 * by itself are read whole and answered. */
struct DatagramCase {
	const char *name;
	const char *method;
	size_t size;            /* about; of the whole request */
	int code;               /* of the answer */
};

void PrintTo(const DatagramCase &c, std::ostream *os)
{
	*os << c.name;
}

class BigDatagrams : public HostileTransport,
		     public ::testing::WithParamInterface<DatagramCase> {};

TEST_P(BigDatagrams, AreAnswered)
{
	const DatagramCase c = GetParam();
	SipWire wire(false, port);
	ASSERT_TRUE(wire.ok());
	std::string pad = "X-Pad: " + std::string(c.size - 400, 'p') + "\r\n";
	std::string req = options(wire.local(), false, port, pad);
	if (std::string(c.method) != "OPTIONS") {
		replace_all(req, "OPTIONS", c.method);
		replace_all(req, "Max-Forwards",
			    "Refer-To: <sip:nobody@127.0.0.1:9>\r\n"
			    "Max-Forwards");
	}
	ASSERT_TRUE(wire.send_text(req));
	std::string answer;
	EXPECT_EQ(c.code, wire.next_answer(&answer, WAIT)) << answer;
}

INSTANTIATE_TEST_SUITE_P(Udp, BigDatagrams, ::testing::Values(
	DatagramCase{"Options7KB", "OPTIONS", 7000, 200},
	DatagramCase{"Options9KB", "OPTIONS", 9000, 200},
	DatagramCase{"Options60KB", "OPTIONS", 60000, 200},
	DatagramCase{"OutOfDialogRefer60KB", "REFER", 60000, 501}),
	[](const ::testing::TestParamInfo<DatagramCase> &i) {
		return std::string(i.param.name);
	});

/* A refusal of 9 KB by UDP (its headers long) ends the dial with it at
 * once, and is acknowledged. */
TEST_F(HostileTransport, ABigFinalAnswerByUdpEndsTheDial)
{
	SipWire callee(false, port);
	ASSERT_TRUE(callee.ok());
	std::string more;
	for (int i = 0; i < 90; i++)
		more += "X-Reason-" + std::to_string(i) + ": " +
			std::string(90, 'b') + "\r\n";
	std::string invite;
	const Json ended = dial_ended_by(callee, &invite, "486 Busy Here",
					 "busy", more);
	ASSERT_TRUE(ended.valid());
	EXPECT_EQ(486, ended.num("code"));
	std::string ack;
	while (callee.next_message(&ack, WAIT) && ack.rfind("ACK ", 0) != 0)
		;
	EXPECT_EQ(0u, ack.rfind("ACK ", 0)) << ack;
}

/* The final answer (its head) that comes on fd, the provisional ones
 * passed over; "" when none came. */
std::string final_head(int fd, std::string &buf, ms timeout)
{
	for (;;) {
		const std::string head = next_head(fd, "SIP/2.0 ", buf, timeout);
		if (head.empty() || atoi(head.c_str() + 8) >= 200)
			return head;
	}
}

/* A call to the line from a peer over UDP, ringing or answered: what a
 * request in its dialog carries. */
struct PeerCall {
	std::string id;          /* the core's, and the Call-ID */
	std::string from;        /* the peer's side, tagged */
	std::string to;          /* the line's side, tagged */
};

/* The INVITE sent from local (TCP) with that Call-ID, From and To
 * (the To tagged or not). */
std::string invite_over_tcp(const std::string &local, int port,
			    const std::string &callid, const std::string &from,
			    const std::string &to, int cseq)
{
	static int n = 0;
	const std::string ruri = "sip:alice@127.0.0.1:" + std::to_string(port);
	const std::string offer =
		"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
		"c=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0\r\n"
		"a=rtpmap:0 PCMU/8000\r\n";
	return "INVITE " + ruri + " SIP/2.0\r\n"
	       "Via: SIP/2.0/TCP " + local + ";branch=z9hG4bKrefused" +
	       std::to_string(++n) + "\r\n"
	       "From: " + from + "\r\n"
	       "To: " + to + "\r\n"
	       "Call-ID: " + callid + "\r\n"
	       "CSeq: " + std::to_string(cseq) + " INVITE\r\n"
	       "Contact: <sip:peer@" + local + ";transport=tcp>\r\n"
	       "Max-Forwards: 70\r\n"
	       "Content-Type: application/sdp\r\n"
	       "Content-Length: " + std::to_string(offer.size()) + "\r\n\r\n" +
	       offer;
}

/* INVITEs that the core refuses, each over a connection of its own,
 * that name a call in progress by its Call-ID. */
struct RefusedCase {
	const char *name;
	bool answered;          /* the call is up, else it rings */
	bool wrong_to_tag;      /* a re-INVITE of another dialog (481), else
				 * a merged request (482) */
	int code;
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
	*os << c.name;
}

class RefusedInvites : public HostileTransport,
		       public ::testing::WithParamInterface<RefusedCase> {
protected:
	/* A call to the line from wire, answered when answer; *call. */
	void call_in(SipWire &wire, bool answer, PeerCall *call)
	{
		const std::string to = "<sip:alice@127.0.0.1:" +
				       std::to_string(port) + ">";
		call->from = "<sip:bob@" + wire.local() + ">;tag=caller";
		std::string req = invite_over_tcp(wire.local(), port,
						  "refused-target", call->from,
						  to, 1);
		replace_all(req, "SIP/2.0/TCP", "SIP/2.0/UDP");
		replace_all(req, ";transport=tcp", "");
		const size_t from = core.event_count();
		ASSERT_TRUE(wire.send_text(req));
		const Json in = core.wait_for([](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("state") == "incoming";
		}, WAIT, from);
		ASSERT_TRUE(in.valid());
		call->id = in.str("call");
		std::string ringing;
		ASSERT_EQ(180, wire.next_answer(&ringing, WAIT)) << ringing;
		call->to = header_line(ringing, "To");
		call->to = call->to.substr(4, call->to.size() - 6);
		if (!answer)
			return;
		ASSERT_TRUE(core.command("call.answer", "\"call\":\"" +
					 call->id + "\"", WAIT).boolean("ok"));
		std::string ok;
		ASSERT_EQ(200, wire.next_answer(&ok, WAIT)) << ok;
		std::string ack = req.substr(0, req.find("Content-Type"));
		replace_all(ack, "INVITE sip", "ACK sip");
		replace_all(ack, "1 INVITE", "1 ACK");
		replace_all(ack, "branch=z9hG4bK", "branch=z9hG4bKack");
		replace_all(ack, "To: " + to, "To: " + call->to);
		ASSERT_TRUE(wire.send_text(ack + "Content-Length: 0\r\n\r\n"));
		ASSERT_TRUE(core.wait_for([call](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == call->id &&
			       ev.str("state") == "established";
		}, WAIT, from).valid());
	}

	/* The state of the call of that id in the core's list ("" when it
	 * is not there). */
	std::string state_of(const std::string &id)
	{
		const Json calls = core.command("call.list", "", WAIT)
			.obj("data").obj("calls");
		for (size_t i = 0; i < calls.count(); i++) {
			const Json c = calls.obj(std::to_string(i).c_str());
			if (c.str("call") == id)
				return c.str("state");
		}
		return "";
	}
};

/* 100 connections from 10 hosts, each with one INVITE that names the
 * call in progress and is refused: none of them carries that call, so
 * each is closed after its 32 s of silence while the call goes on, and
 * a new peer is answered then. */
TEST_P(RefusedInvites, HoldNoConnection)
{
	const RefusedCase c = GetParam();
	SipWire wire(false, port);
	ASSERT_TRUE(wire.ok());
	PeerCall call;
	ASSERT_NO_FATAL_FAILURE(call_in(wire, c.answered, &call));
	const std::string state = c.answered ? "established" : "incoming";

	std::vector<int> fds;
	for (unsigned h = 1; h <= 10; h++)
		for (unsigned i = 0; i < 10; i++) {
			const int fd = connect_from(
				"127.0.1." + std::to_string(h), port);
			ASSERT_LE(0, fd);
			fds.push_back(fd);
			const std::string me = local_of(fd);
			const std::string to = "<sip:alice@127.0.0.1:" +
					       std::to_string(port) + ">";
			ASSERT_TRUE(send_all(fd, c.wrong_to_tag
				? invite_over_tcp(me, port, "refused-target",
						  call.from, to + ";tag=wrong",
						  2)
				: invite_over_tcp(me, port, "refused-target",
						  "<sip:eve@" + me + ">;tag=m" +
						  std::to_string(fds.size()),
						  to, 1)));
		}
	for (int fd : fds) {
		std::string buf;
		const std::string answer = final_head(fd, buf, WAIT);
		EXPECT_EQ(c.code, atoi(answer.c_str() + 8)) << answer;
	}

	EXPECT_EQ(0u, wait_closed(fds, CLOSE_WAIT));
	for (int fd : fds)
		close(fd);
	EXPECT_EQ(200, ask_over_tcp("127.0.2.1"));
	EXPECT_EQ(state, state_of(call.id));
	ASSERT_TRUE(core.command("call.hangup", "\"call\":\"" + call.id + "\"",
				 WAIT).boolean("ok"));
}

INSTANTIATE_TEST_SUITE_P(Named, RefusedInvites, ::testing::Values(
	RefusedCase{"MergedWhileRinging", false, false, 482},
	RefusedCase{"MergedWhileUp", true, false, 482},
	RefusedCase{"OtherDialogWhileUp", true, true, 481}),
	[](const ::testing::TestParamInfo<RefusedCase> &i) {
		return std::string(i.param.name);
	});

/* The number of descriptors this process holds. */
size_t fds_open()
{
	size_t n = 0;
	if (DIR *d = opendir("/proc/self/fd")) {
		while (readdir(d))
			++n;
		closedir(d);
	}
	return n;
}

/* Hosts that a late 200's Contact names over TCP: each listens on a port
 * of its own, answers every BYE 200, and counts the connections it
 * takes and those the core closed. */
class ForkHosts {
public:
	/* answer: whether a BYE gets its 200 (else nothing ever). */
	explicit ForkHosts(size_t count, bool answer = true) : answer_(answer)
	{
		for (size_t i = 0; i < count; i++) {
			int port = 0;
			const int fd = loopback_socket(SOCK_STREAM, &port);
			if (fd < 0)
				continue;
			listeners_.push_back(fd);
			ports_.push_back(port);
		}
		thread_ = std::thread([this] { serve(); });
	}
	~ForkHosts()
	{
		stop_ = true;
		thread_.join();
		for (const auto &c : conns_)
			close(c.fd);
		for (int fd : listeners_)
			close(fd);
	}
	ForkHosts(const ForkHosts &) = delete;
	ForkHosts &operator=(const ForkHosts &) = delete;

	const std::vector<int> &ports() const { return ports_; }
	size_t taken() const { return taken_; }
	size_t acks() const { return acks_; }
	size_t byes() const { return byes_; }
	size_t closed() const { return closed_; }
	/* The most connections that were open at once. */
	size_t peak() const { return peak_; }

private:
	struct Conn {
		int fd;
		std::string in;
	};

	void serve()
	{
		while (!stop_) {
			std::vector<struct pollfd> p;
			for (int fd : listeners_)
				p.push_back({fd, POLLIN, 0});
			for (const auto &c : conns_)
				p.push_back({c.fd, POLLIN, 0});
			if (poll(p.data(), p.size(), 100) <= 0)
				continue;
			/* What ended first: a connection the core closed
			 * before it opened another counts closed then. */
			for (size_t i = listeners_.size(); i < p.size(); i++)
				if (p[i].revents)
					read_from(p[i].fd);
			for (size_t i = 0; i < listeners_.size(); i++)
				if (p[i].revents & POLLIN)
					take(listeners_[i]);
			for (auto it = conns_.begin(); it != conns_.end();)
				if (it->fd < 0)
					it = conns_.erase(it);
				else
					++it;
		}
	}

	void take(int listener)
	{
		const int fd = accept4(listener, nullptr, nullptr,
				       SOCK_CLOEXEC);
		if (fd < 0)
			return;
		conns_.push_back({fd, ""});
		++taken_;
		peak_ = std::max<size_t>(peak_, taken_ - closed_);
	}

	void read_from(int fd)
	{
		for (auto &c : conns_) {
			if (c.fd != fd)
				continue;
			char buf[8192];
			const ssize_t n = recv(fd, buf, sizeof(buf), 0);
			if (n <= 0) {
				close(fd);
				c.fd = -1;
				++closed_;
				return;
			}
			c.in.append(buf, (size_t)n);
			size_t end;
			while ((end = c.in.find("\r\n\r\n")) != std::string::npos) {
				const std::string head = c.in.substr(0, end + 4);
				c.in.erase(0, end + 4);
				acks_ += head.rfind("ACK ", 0) == 0;
				if (head.rfind("BYE ", 0) == 0) {
					++byes_;
					if (answer_)
						(void)send_all(fd, reply(head,
								"200 OK"));
				}
			}
			return;
		}
	}

	const bool answer_;
	std::vector<int> listeners_;
	std::vector<int> ports_;
	std::vector<Conn> conns_;
	std::atomic<bool> stop_{false};
	std::atomic<size_t> taken_{0};
	std::atomic<size_t> peak_{0};
	std::atomic<size_t> acks_{0};
	std::atomic<size_t> byes_{0};
	std::atomic<size_t> closed_{0};
	std::thread thread_;
};

/* A host that takes datagrams and never answers: it counts them and the
 * dialogs (To tags) they are of, until a datagram "END" comes. */
class SilentHost : public LoopbackServer {
public:
	SilentHost()
	{
		start(SOCK_DGRAM, [this] {
			while (!stopping()) {
				struct pollfd p = {fd(), POLLIN, 0};
				char buf[65536];
				const ssize_t n = poll(&p, 1, 100) == 1
					? recv(fd(), buf, sizeof(buf), 0) : 0;
				if (n <= 0)
					continue;
				const std::string msg(buf, (size_t)n);
				if (msg == "END") {
					ended_ = true;
					continue;
				}
				++got_;
				const std::string to = header_line(msg, "To");
				std::lock_guard<std::mutex> lk(mutex_);
				tags_.insert(to.substr(to.find("tag=") + 1));
			}
		});
		if (ready())
			address_ = "127.0.0.1:" + std::to_string(port());
	}
	~SilentHost() { stop(); }

	/* Its "127.0.0.1:port" ("" when it has none). */
	const std::string &address() const { return address_; }
	size_t received() const { return got_; }
	bool ended() const { return ended_; }
	size_t dialogs() const
	{
		std::lock_guard<std::mutex> lk(mutex_);
		return tags_.size();
	}

	/* Sends it "END" from elsewhere. */
	bool end() const
	{
		SipWire w(false, port());
		return w.send_text("END");
	}

private:
	std::string address_;
	mutable std::mutex mutex_;
	std::set<std::string> tags_;
	std::atomic<bool> ended_{false};
	std::atomic<size_t> got_{0};
};

/* After a redirect ended the dial, many other forks answer 200. */
struct LateForkCase {
	const char *name;
	unsigned forks;
	bool tcp;               /* each Contact a listening host over TCP,
				 * else one silent host over UDP */
};

void PrintTo(const LateForkCase &c, std::ostream *os)
{
	*os << c.name;
}

class LateForks : public HostileTransport,
		  public ::testing::WithParamInterface<LateForkCase> {
protected:
	/* The number of log lines that start with text. */
	size_t logged(const std::string &text) const
	{
		const auto logs = core.events_named("log");
		return (size_t)std::count_if(logs.begin(), logs.end(),
			[&text](const Json &l) {
				return l.str("msg").rfind(text, 0) == 0;
			});
	}

	size_t wait_logged(const std::string &text, size_t n)
	{
		const auto deadline = steady::now() + CLOSE_WAIT;
		while (logged(text) < n && steady::now() < deadline)
			(void)poll(nullptr, 0, 100);
		return logged(text);
	}
};

/* Only a handful of the forks are acknowledged and ended; the rest are
 * ignored, which is said once. A connection opened to end one is closed
 * once its BYE is answered: the core holds no more descriptors than
 * before. Over UDP, a host that never answers gets the ACKs and the BYEs
 * (sent again until they time out) of that handful only. */
TEST_P(LateForks, AreBoundedAndLeaveNothingOpen)
{
	const LateForkCase c = GetParam();
	std::unique_ptr<ForkHosts> hosts;
	std::unique_ptr<SilentHost> silent;
	if (c.tcp) {
		hosts = std::make_unique<ForkHosts>(c.forks);
		ASSERT_EQ(c.forks, hosts->ports().size());
	}
	else {
		silent = std::make_unique<SilentHost>();
		ASSERT_FALSE(silent->address().empty());
	}
	const size_t fds_before = fds_open();

	SipWire callee(false, port);
	ASSERT_TRUE(callee.ok());
	std::string invite;
	ASSERT_TRUE(dial_ended_by(callee, &invite, "302 Moved Temporarily",
		"moved", "Contact: <sip:carol@127.0.0.1:9>\r\n").valid());

	for (unsigned i = 0; i < c.forks; i++) {
		const std::string contact = c.tcp
			? "127.0.0.1:" + std::to_string(hosts->ports()[i]) +
			  ";transport=tcp"
			: silent->address();
		ASSERT_TRUE(callee.send_text(reply(invite, "200 OK",
			"fork" + std::to_string(i),
			"Contact: <sip:bob@" + contact + ">\r\n")));
	}

	const std::string ignored = "call: more than 4 other forks answered";
	EXPECT_EQ(1u, wait_logged(ignored, 1));
	if (c.tcp) {
		/* Every connection the core opened, its BYE answered, is
		 * closed by the core. */
		const auto deadline = steady::now() + CLOSE_WAIT;
		while ((hosts->byes() < 4 ||
			hosts->closed() < hosts->taken()) &&
		       steady::now() < deadline)
			(void)poll(nullptr, 0, 100);
		EXPECT_EQ(4u, hosts->byes());
		EXPECT_EQ(4u, hosts->taken());
		EXPECT_EQ(hosts->taken(), hosts->closed());
		EXPECT_GE(fds_before + 20, fds_open());
	}
	else {
		/* Once the core answered what came after the 200s, all it
		 * sent for them is on its way to the silent host, ahead of
		 * the end that the test sends it. (What the burst of 200s
		 * overflowed is lost: ask again.) */
		std::string answer;
		int code = 0;
		const auto asked = steady::now() + WAIT;
		while (code != 200 && steady::now() < asked) {
			ASSERT_TRUE(callee.send_text(options(callee.local(),
							     false, port)));
			code = callee.next_answer(&answer, ms(2000));
		}
		EXPECT_EQ(200, code) << answer;
		ASSERT_TRUE(silent->end());
		const auto deadline = steady::now() + WAIT;
		while (!silent->ended() && steady::now() < deadline)
			(void)poll(nullptr, 0, 50);
		EXPECT_TRUE(silent->ended());
		EXPECT_EQ(4u, silent->dialogs());
		/* Each of those dialogs' ACK and BYE, which goes again
		 * (11 times at most) until it times out. */
		EXPECT_LE(8u, silent->received());
		EXPECT_GE(4u * 12, silent->received());
	}
	EXPECT_EQ(1u, logged(ignored));
}

/* Five dials, each ended by a redirect and then answered 200 by four other
 * forks over TCP whose hosts take the ACK and the BYE and never answer:
 * at most 16 connections are open at once to end them, the rest wait. A
 * sixth dial's late fork is still acknowledged and ended, once the BYEs
 * that were never answered gave up their connections. */
TEST_F(HostileTransport, ALateForkPastTheBoundOfConnectionsIsStillEnded)
{
	const unsigned dials = 5, forks = 4;
	ForkHosts silent(dials * forks, false), last(1);
	ASSERT_EQ(dials * forks, silent.ports().size());
	ASSERT_EQ(1u, last.ports().size());
	/* A dial whose callee redirects it, and then forks answer 200 from
	 * those hosts. */
	const auto answered_late = [this](const std::vector<int> &hosts) {
		SipWire callee(false, port);
		ASSERT_TRUE(callee.ok());
		std::string invite;
		ASSERT_TRUE(dial_ended_by(callee, &invite,
			"302 Moved Temporarily", "moved",
			"Contact: <sip:carol@127.0.0.1:9>\r\n").valid());
		for (size_t i = 0; i < hosts.size(); i++)
			ASSERT_TRUE(callee.send_text(reply(invite, "200 OK",
				"fork" + std::to_string(i), "Contact: <sip:bob@"
				"127.0.0.1:" + std::to_string(hosts[i]) +
				";transport=tcp>\r\n")));
	};
	for (unsigned d = 0; d < dials; d++)
		answered_late(std::vector<int>(
			silent.ports().begin() + d * forks,
			silent.ports().begin() + (d + 1) * forks));
	/* The bound is reached before the last fork answers. */
	auto deadline = steady::now() + CLOSE_WAIT;
	while (silent.byes() < SIPHOLD_MAX && steady::now() < deadline)
		(void)poll(nullptr, 0, 50);
	EXPECT_LE((size_t)SIPHOLD_MAX, silent.byes());

	answered_late(last.ports());
	deadline = steady::now() + CLOSE_WAIT;
	while ((last.acks() < 1 || last.byes() < 1 ||
		last.closed() < last.taken()) && steady::now() < deadline)
		(void)poll(nullptr, 0, 100);
	EXPECT_LE(1u, last.acks());
	EXPECT_EQ(1u, last.byes());
	EXPECT_EQ(last.taken(), last.closed());
	/* Never more than the bound open at once to end them. */
	EXPECT_LE((size_t)SIPHOLD_MAX, silent.acks());
	EXPECT_GE((size_t)SIPHOLD_MAX, silent.peak());
}

INSTANTIATE_TEST_SUITE_P(Redirected, LateForks, ::testing::Values(
	LateForkCase{"TwoHundredOverTcp", 200, true},
	LateForkCase{"AThousandToASilentHost", 1000, false}),
	[](const ::testing::TestParamInfo<LateForkCase> &i) {
		return std::string(i.param.name);
	});

/* What happens to the connection that a line registered over. */
enum class Drop {
	RegistrarCloses,        /* the registrar closes it */
	RegistrarStopsReading,  /* it streams keep-alives, never reading, till
				 * the core closes it */
	RegistrarReadsSlowly,   /* it reads what comes back, slowly */
};

/* A registrar over TCP for a line of the core: it answers each REGISTER
 * 200 (expiry 600 s), does to the first connection what drop says, and
 * then calls the line over the connection it registered over last. */
class LineRegistrar : public LoopbackServer {
public:
	explicit LineRegistrar(Drop drop) : drop_(drop)
	{
		start(SOCK_STREAM, [this] { serve(); });
	}
	~LineRegistrar()
	{
		stop();
		for (int fd : conns_)
			close(fd);
	}

	size_t registers() const { return registers_; }
	size_t connections() const { return connections_; }
	/* The core closed the first connection. */
	bool first_closed() const { return first_closed_; }
	/* The INVITE sent to the line was answered 180. */
	bool rang() const { return rang_; }

private:
	/* The next connection (-1: none in time). */
	int take()
	{
		const auto deadline = steady::now() + CLOSE_WAIT;
		struct pollfd p = {fd(), POLLIN, 0};
		while (!stopping() && steady::now() < deadline)
			if (poll(&p, 1, 100) == 1) {
				const int conn = accept4(fd(), nullptr, nullptr,
							 SOCK_CLOEXEC);
				if (conn >= 0) {
					conns_.push_back(conn);
					++connections_;
				}
				return conn;
			}
		return -1;
	}

	/* Answers the REGISTER that comes on fd; its Contact URI ("" when
	 * none came). */
	std::string registered(int fd, std::string &buf)
	{
		const std::string req = next_head(fd, "REGISTER ", buf, WAIT);
		const std::string contact = header_line(req, "Contact");
		if (contact.empty() ||
		    !send_all(fd, reply(req, "200 OK", "registrar",
					contact + "Expires: 600\r\n")))
			return "";
		++registers_;
		const size_t open = contact.find('<');
		return contact.substr(open + 1, contact.find('>') - open - 1);
	}

	/* Calls the line at target over fd; rang_ once it rings. */
	void call(int fd, std::string &buf, const std::string &target)
	{
		const std::string me = local_of(fd);
		const std::string offer =
			"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
			"c=IN IP4 127.0.0.1\r\nt=0 0\r\n"
			"m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
		if (!send_all(fd, "INVITE " + target + " SIP/2.0\r\n"
			"Via: SIP/2.0/TCP " + me + ";branch=z9hG4bKreg1\r\n"
			"From: <sip:carol@127.0.0.1>;tag=registrar\r\n"
			"To: <sip:bob@127.0.0.1>\r\n"
			"Call-ID: through-the-registrar\r\n"
			"CSeq: 1 INVITE\r\n"
			"Contact: <sip:carol@" + me + ";transport=tcp>\r\n"
			"Max-Forwards: 70\r\n"
			"Content-Type: application/sdp\r\n"
			"Content-Length: " + std::to_string(offer.size()) +
			"\r\n\r\n" + offer))
			return;
		rang_ = !next_head(fd, "SIP/2.0 180", buf, WAIT).empty();
	}

	/* Streams keep-alives on fd and reads what comes back slowly, a
	 * little at a time, until the answers to all of them came. */
	void read_slowly(int fd)
	{
		const size_t pings = 4096;
		std::string all;
		for (size_t i = 0; i < pings; i++)
			all += "\r\n\r\n";
		if (!send_all(fd, all))
			return;
		size_t got = 0;
		const auto deadline = steady::now() + WAIT;
		while (!stopping() && got < 2 * pings && steady::now() < deadline) {
			char chunk[64];
			struct pollfd p = {fd, POLLIN, 0};
			(void)poll(nullptr, 0, 5);
			if (poll(&p, 1, 100) != 1)
				continue;
			const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
			if (n <= 0)
				return;
			got += (size_t)n;
		}
	}

	void serve()
	{
		std::string buf;
		const int first = take();
		if (first < 0)
			return;
		std::string target = registered(first, buf);
		if (target.empty())
			return;
		int line = first;
		switch (drop_) {
		case Drop::RegistrarCloses:
			(void)shutdown(first, SHUT_RDWR);
			line = take();
			break;
		case Drop::RegistrarStopsReading: {
			PingFlood flood({first});
			line = take();
			first_closed_ = flood.ends_unless([this] { return stopping(); });
			break;
		}
		case Drop::RegistrarReadsSlowly:
			read_slowly(first);
			break;
		}
		if (line < 0)
			return;
		if (line != first) {
			buf.clear();
			target = registered(line, buf);
			if (target.empty())
				return;
		}
		call(line, buf, target);
		while (!stopping())
			(void)poll(nullptr, 0, 50);
	}

	Drop drop_;
	std::vector<int> conns_;
	std::atomic<size_t> registers_{0};
	std::atomic<size_t> connections_{0};
	std::atomic<bool> first_closed_{false};
	std::atomic<bool> rang_{false};
};

struct DropCase {
	const char *name;
	Drop drop;
	bool lost;              /* the line loses its connection */
};

void PrintTo(const DropCase &c, std::ostream *os)
{
	*os << c.name;
}

class LostConnection : public HostileTransport,
		       public ::testing::WithParamInterface<DropCase> {
protected:
	/* The states that "account.state" told of the line, in order. */
	std::vector<std::string> states_of(const std::string &id) const
	{
		std::vector<std::string> states;
		for (const Json &ev : core.events_named("account.state"))
			if (ev.str("account") == id)
				states.push_back(ev.str("state"));
		return states;
	}
};

/* A line registered over TCP for 600 s whose connection goes registers
 * again over a new one at once, and says meanwhile that it is not
 * registered; the registrar's call over the new connection then rings.
 * A registrar that reads, if slowly, keeps the line's connection. */
TEST_P(LostConnection, TheLineRegistersAgainAndIsCalled)
{
	const DropCase c = GetParam();
	LineRegistrar registrar(c.drop);
	ASSERT_NE(0, registrar.port());
	const size_t from = core.event_count();
	const Json r = core.command("account.add",
		"\"account\":{\"id\":\"tcp\",\"uri\":\"sip:bob@127.0.0.1:" +
		std::to_string(registrar.port()) + ";transport=tcp\","
		"\"expires\":600}", WAIT);
	ASSERT_TRUE(r.boolean("ok")) << r.text();

	const Json in = core.wait_for([](const Json &ev) {
		return ev.str("ev") == "call.state" &&
		       ev.str("state") == "incoming";
	}, CLOSE_WAIT, from);
	ASSERT_TRUE(in.valid());
	EXPECT_EQ("tcp", in.str("account"));
	const auto deadline = steady::now() + WAIT;
	while (!registrar.rang() && steady::now() < deadline)
		(void)poll(nullptr, 0, 50);
	EXPECT_TRUE(registrar.rang());

	const size_t times = c.lost ? 2 : 1;
	EXPECT_EQ(times, registrar.connections());
	EXPECT_EQ(times, registrar.registers());
	const auto states = states_of("tcp");
	const auto registered = std::count(states.begin(), states.end(),
					   "registered");
	EXPECT_EQ((long)times, registered);
	if (c.lost) {
		/* Between the two, it did not look registered. */
		const auto first = std::find(states.begin(), states.end(),
					     "registered");
		ASSERT_NE(states.end(), first);
		ASSERT_NE(states.end(), first + 1);
		EXPECT_NE("registered", *(first + 1));
	}
	if (c.drop == Drop::RegistrarStopsReading) {
		EXPECT_TRUE(registrar.first_closed());
	}
	ASSERT_TRUE(core.command("call.hangup", "\"call\":\"" +
				 in.str("call") + "\"", WAIT).boolean("ok"));
	(void)core.command("account.remove", "\"account\":\"tcp\"", WAIT);
}

INSTANTIATE_TEST_SUITE_P(Tcp, LostConnection, ::testing::Values(
	DropCase{"RegistrarCloses", Drop::RegistrarCloses, true},
	DropCase{"RegistrarStopsReading", Drop::RegistrarStopsReading, true},
	DropCase{"RegistrarReadsSlowly", Drop::RegistrarReadsSlowly, false}),
	[](const ::testing::TestParamInfo<DropCase> &i) {
		return std::string(i.param.name);
	});

} // namespace hostile_transport
