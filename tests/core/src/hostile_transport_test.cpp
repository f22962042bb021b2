// Strangers on the SIP transports of a core in this process: peers that
// stream CRLF keep-alives and never read what comes back (on connections
// the core took in, and on the one its line opened to its server),
// connections that asked one thing and then say nothing, and messages
// over UDP larger than 8 KB. The core's memory stays bounded and comes
// back, silent connections are closed and leave room for others, and big
// datagrams are read whole. The test command also runs this suite under
// valgrind's memcheck (label "memcheck"): its waits are long enough for
// that, since only a hang misses them.
#include "line_fixture.h"
#include "proc_stats.h"
#include "sip_wire.h"
#include "sipp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>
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
class FloodingRegistrar {
public:
	FloodingRegistrar()
	{
		fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		struct sockaddr_in a = {};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(a);
		if (fd_ < 0 || bind(fd_, (struct sockaddr *)&a, len) ||
		    listen(fd_, 4) ||
		    getsockname(fd_, (struct sockaddr *)&a, &len))
			return;
		port_ = ntohs(a.sin_port);
		thread_ = std::thread([this] { serve(); });
	}
	~FloodingRegistrar()
	{
		stop_ = true;
		if (thread_.joinable())
			thread_.join();
		if (conn_ >= 0)
			close(conn_);
		if (fd_ >= 0)
			close(fd_);
	}
	FloodingRegistrar(const FloodingRegistrar &) = delete;
	FloodingRegistrar &operator=(const FloodingRegistrar &) = delete;

	int port() const { return port_; }
	bool flooding() const { return flooding_; }
	bool flood_ended() const { return ended_; }

private:
	void serve()
	{
		struct pollfd p = {fd_, POLLIN, 0};
		while (!stop_ && conn_ < 0)
			if (poll(&p, 1, 200) == 1)
				conn_ = accept4(fd_, nullptr, nullptr,
						SOCK_CLOEXEC);
		std::string in;
		while (!stop_ && in.find("\r\n\r\n") == std::string::npos) {
			struct pollfd c = {conn_, POLLIN, 0};
			char buf[4096];
			if (poll(&c, 1, 200) != 1)
				continue;
			const ssize_t n = recv(conn_, buf, sizeof(buf), 0);
			if (n <= 0)
				return;
			in.append(buf, (size_t)n);
		}
		if (stop_ || !send_all(conn_, reply(in, "200 OK", "registrar",
					      header_line(in, "Contact") +
					      "Expires: 3600\r\n")))
			return;
		flooding_ = true;
		PingFlood flood({conn_});
		while (!stop_ && flood.streaming())
			(void)poll(nullptr, 0, 50);
		ended_ = !flood.streaming();
	}

	int fd_ = -1;
	int conn_ = -1;
	int port_ = 0;
	std::atomic<bool> stop_{false};
	std::atomic<bool> flooding_{false};
	std::atomic<bool> ended_{false};
	std::thread thread_;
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
	const size_t from = core.event_count();
	const Json r = core.command("call.dial",
		"\"to\":\"sip:bob@" + callee.local() + "\"", WAIT);
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string id = r.obj("data").str("call");

	std::string invite;
	ASSERT_TRUE(callee.next_message(&invite, WAIT));
	ASSERT_EQ(0u, invite.rfind("INVITE ", 0)) << invite;
	std::string more;
	for (int i = 0; i < 90; i++)
		more += "X-Reason-" + std::to_string(i) + ": " +
			std::string(90, 'b') + "\r\n";
	ASSERT_TRUE(callee.send_text(reply(invite, "486 Busy Here", "busy",
					   more)));

	const Json ended = core.wait_for([&id](const Json &ev) {
		return ev.str("ev") == "call.state" && ev.str("call") == id &&
		       ev.str("state") == "ended";
	}, WAIT, from);
	ASSERT_TRUE(ended.valid());
	EXPECT_EQ(486, ended.num("code"));
	std::string ack;
	while (callee.next_message(&ack, WAIT) && ack.rfind("ACK ", 0) != 0)
		;
	EXPECT_EQ(0u, ack.rfind("ACK ", 0)) << ack;
}

} // namespace hostile_transport
