// A line registered over TCP keeps its connection to the registrar alive
// and registers again when the registrar closes it, the way registrars
// expect: CRLF pings at a random 80 to 100 % of the keep-alive interval
// (made short here through the start option "sip_keepalive_ms"), a flow
// whose pings get no answer within 10 s counts as dead, a connection
// that closes after it held is followed by a REGISTER at once and is no
// failure, and a registrar that closes every connection at once gets no
// storm. The registrar is scripted on loopback; every wait is on what
// the core or the registrar did.
#include "../../ua/src/loopback_socket.h"
#include "line_fixture.h"
#include "sipp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace line_keepalive {

using ms = std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

const ms WAIT(60000);

/* What the registrar does to the connections that registered. */
struct Policy {
	/* Closes a connection over which nothing came for this long
	 * (0: never). */
	ms idle_close{0};
	/* Closes a connection as its n-th ping comes, unanswered (0:
	 * never). */
	size_t close_at_ping = 0;
	/* Closes a connection right after its 200 to REGISTER. */
	bool close_after_ok = false;
	/* Answers pings. */
	bool pong = true;
	/* Keeps every connection after this many closes (0: no end). */
	size_t max_closes = 0;
};

/* A registrar over TCP: answers each REGISTER 200 with the Contact it
 * came with and 600 s, answers each CRLF ping with a CRLF unless told
 * not to, closes connections as its policy says, and calls the line over
 * the connection it registered over last when asked. */
class Registrar : public LoopbackServer {
public:
	explicit Registrar(Policy policy) : policy_(policy)
	{
		start(SOCK_STREAM, [this] { serve(); });
	}
	~Registrar()
	{
		stop();
		for (const auto &c : conns_)
			close(c.first);
	}

	size_t connections() const { return connections_; }
	size_t registers() const { return registers_; }
	size_t pings() const { return pings_; }
	/* Connections the registrar closed. */
	size_t closes() const { return closes_; }
	/* Connections the line closed. */
	size_t ended_by_line() const { return ended_by_line_; }
	/* A REGISTER came while more registrations than closes had come
	 * before it: the line registered twice for one close. */
	bool stormed() const { return stormed_; }
	bool rang() const { return rang_; }
	/* Sends an INVITE to the line over its last connection. */
	void call() { call_ = true; }

private:
	struct Conn {
		std::string buf;
		steady::time_point last_rx;
		size_t pings = 0;
		std::string contact;   /* the URI it registered */
	};

	static bool send_all(int fd, const std::string &text)
	{
		return send(fd, text.data(), text.size(), MSG_NOSIGNAL) ==
		       (ssize_t)text.size();
	}

	static std::string header_line(const std::string &head,
				       const std::string &name)
	{
		const size_t at = head.find("\r\n" + name + ": ");
		if (at == std::string::npos)
			return "";
		return head.substr(at + 2, head.find("\r\n", at + 2) - at);
	}

	static std::string local_of(int fd)
	{
		struct sockaddr_in a = {};
		socklen_t len = sizeof(a);
		(void)getsockname(fd, (struct sockaddr *)&a, &len);
		return "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
	}

	/* Whether the policy still closes connections. */
	bool closing() const
	{
		return !policy_.max_closes || closes_ < policy_.max_closes;
	}

	void close_conn(int fd, bool by_line)
	{
		close(fd);
		conns_.erase(fd);
		if (by_line)
			++ended_by_line_;
		else
			++closes_;
		if (last_ == fd)
			last_ = -1;
	}

	/* Answers a REGISTER; false when the connection is to close. */
	bool registered(int fd, Conn &c, const std::string &req)
	{
		const std::string contact = header_line(req, "Contact");
		if (registers_ > closes_ + ended_by_line_)
			stormed_ = true;
		std::string r = "SIP/2.0 200 OK\r\n";
		for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq"})
			r += header_line(req, name);
		r += contact + "Expires: 600\r\nContent-Length: 0\r\n\r\n";
		if (!send_all(fd, r))
			return false;
		++registers_;
		const size_t open = contact.find('<');
		c.contact = contact.substr(open + 1,
					   contact.find('>') - open - 1);
		last_ = fd;
		return !policy_.close_after_ok || !closing();
	}

	/* Reads what came on fd; false when the connection is to close. */
	bool take_in(int fd, Conn &c)
	{
		for (;;) {
			if (c.buf.rfind("\r\n\r\n", 0) == 0) {
				c.buf.erase(0, 4);
				++pings_;
				if (++c.pings == policy_.close_at_ping &&
				    closing())
					return false;
				if (policy_.pong && !send_all(fd, "\r\n"))
					return false;
				continue;
			}
			if (c.buf.rfind("\r\n", 0) == 0 && c.buf.size() > 2 &&
			    c.buf[2] != '\r') {
				c.buf.erase(0, 2);
				continue;
			}
			const size_t end = c.buf.find("\r\n\r\n");
			if (end == std::string::npos || !end)
				return true;
			const std::string head = c.buf.substr(0, end + 4);
			const std::string cl = header_line(head,
							   "Content-Length");
			const size_t body = cl.empty() ? 0 :
				(size_t)atoi(cl.c_str() + 16);
			if (c.buf.size() < end + 4 + body)
				return true;
			c.buf.erase(0, end + 4 + body);
			if (head.rfind("REGISTER ", 0) == 0 &&
			    !registered(fd, c, head))
				return false;
			if (head.rfind("SIP/2.0 180", 0) == 0)
				rang_ = true;
		}
	}

	void invite(int fd, const Conn &c)
	{
		const std::string me = local_of(fd);
		const std::string offer =
			"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
			"c=IN IP4 127.0.0.1\r\nt=0 0\r\n"
			"m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
		(void)send_all(fd, "INVITE " + c.contact + " SIP/2.0\r\n"
			"Via: SIP/2.0/TCP " + me + ";branch=z9hG4bKka1\r\n"
			"From: <sip:carol@127.0.0.1>;tag=registrar\r\n"
			"To: <sip:bob@127.0.0.1>\r\n"
			"Call-ID: over-the-kept-connection\r\n"
			"CSeq: 1 INVITE\r\n"
			"Contact: <sip:carol@" + me + ";transport=tcp>\r\n"
			"Max-Forwards: 70\r\n"
			"Content-Type: application/sdp\r\n"
			"Content-Length: " + std::to_string(offer.size()) +
			"\r\n\r\n" + offer);
	}

	void serve()
	{
		while (!stopping()) {
			std::vector<struct pollfd> p = {{fd(), POLLIN, 0}};
			for (const auto &c : conns_)
				p.push_back({c.first, POLLIN, 0});
			(void)poll(p.data(), p.size(), 50);
			const auto now = steady::now();
			if (p[0].revents & POLLIN) {
				const int conn = accept4(fd(), nullptr, nullptr,
							 SOCK_CLOEXEC);
				if (conn >= 0) {
					conns_[conn].last_rx = now;
					++connections_;
				}
			}
			for (size_t i = 1; i < p.size(); i++) {
				const int fd = p[i].fd;
				Conn &c = conns_[fd];
				if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) {
					char chunk[8192];
					const ssize_t n = recv(fd, chunk,
							       sizeof(chunk), 0);
					if (n <= 0) {
						close_conn(fd, true);
						continue;
					}
					c.buf.append(chunk, (size_t)n);
					c.last_rx = now;
					if (!take_in(fd, c)) {
						close_conn(fd, false);
						continue;
					}
				}
				if (policy_.idle_close.count() && closing() &&
				    now - c.last_rx >= policy_.idle_close)
					close_conn(fd, false);
			}
			if (call_ && last_ >= 0) {
				call_ = false;
				invite(last_, conns_[last_]);
			}
		}
	}

	Policy policy_;
	std::map<int, Conn> conns_;
	int last_ = -1;
	std::atomic<size_t> connections_{0};
	std::atomic<size_t> registers_{0};
	std::atomic<size_t> pings_{0};
	std::atomic<size_t> closes_{0};
	std::atomic<size_t> ended_by_line_{0};
	std::atomic<bool> stormed_{false};
	std::atomic<bool> rang_{false};
	std::atomic<bool> call_{false};
};

bool wait_until(const std::function<bool()> &done, ms timeout = WAIT)
{
	const auto deadline = steady::now() + timeout;
	while (!done()) {
		if (steady::now() >= deadline)
			return false;
		(void)poll(nullptr, 0, 20);
	}
	return true;
}

class KeepAliveIntegration : public LineFixture {
protected:
	/* The core with keep-alives every 500 ms (each a random 400 to
	 * 500 ms after the last) and a line registered over TCP at the
	 * registrar for 600 s. */
	void start_line(const Registrar &registrar)
	{
		ASSERT_NE(0, registrar.port());
		ASSERT_NO_FATAL_FAILURE(start_core(free_udp_port(),
			"\"sip_keepalive_ms\":500", "udp,tcp"));
		const Json r = core.command("account.add",
			"\"account\":{\"id\":\"tcp\",\"uri\":\"sip:bob@127.0.0.1:" +
			std::to_string(registrar.port()) + ";transport=tcp\","
			"\"expires\":600}", WAIT);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	/* The states that "account.state" told of the line, in order. */
	std::vector<std::string> states() const
	{
		std::vector<std::string> all;
		for (const Json &ev : core.events_named("account.state"))
			all.push_back(ev.str("state"));
		return all;
	}

	size_t count_of(const std::string &state) const
	{
		const auto all = states();
		return (size_t)std::count(all.begin(), all.end(), state);
	}

	/* The registrar saw n connections, each with one REGISTER, closes
	 * of its own and none by the line, and no storm; the line never
	 * said "failed". */
	void expect_held(const Registrar &registrar, size_t n, size_t closes)
	{
		EXPECT_EQ(n, registrar.connections());
		EXPECT_EQ(n, registrar.registers());
		EXPECT_EQ(closes, registrar.closes());
		EXPECT_EQ(0u, registrar.ended_by_line());
		EXPECT_FALSE(registrar.stormed());
		EXPECT_EQ(0u, count_of("failed"));
	}

	/* The registrar's call over the line's connection rings. */
	void rings(Registrar &registrar)
	{
		const size_t from = core.event_count();
		registrar.call();
		const Json in = core.wait_for([](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("state") == "incoming";
		}, WAIT, from);
		ASSERT_TRUE(in.valid());
		EXPECT_TRUE(wait_until([&] { return registrar.rang(); }));
		(void)core.command("call.hangup", "\"call\":\"" +
				   in.str("call") + "\"", WAIT);
	}
};

/* A registrar that closes a connection after 5 s without a byte: the
 * line's pings keep its one connection through several such periods,
 * with the one registration, and a call over it rings. */
TEST_F(KeepAliveIntegration, IdleClosingRegistrarKeepsTheLine)
{
	Policy policy;
	policy.idle_close = ms(5000);
	Registrar registrar(policy);
	ASSERT_NO_FATAL_FAILURE(start_line(registrar));

	/* 40 pings: some 16 to 20 s, over three idle periods. */
	ASSERT_TRUE(wait_until([&] { return registrar.pings() >= 40; }))
		<< registrar.pings() << " pings";
	expect_held(registrar, 1, 0);
	EXPECT_EQ(1u, count_of("registered"));
	rings(registrar);
}

/* A registrar that closes three connections in a row after each
 * answered three pings: each close is followed by one REGISTER at once
 * over a new connection, the line says "registering" and never
 * "failed", and it is called over the last. */
TEST_F(KeepAliveIntegration, ConnectionThatHeldIsRegisteredAgainAtOnce)
{
	Policy policy;
	policy.close_at_ping = 4;
	policy.max_closes = 3;
	Registrar registrar(policy);
	ASSERT_NO_FATAL_FAILURE(start_line(registrar));

	ASSERT_TRUE(wait_until([&] {
		return registrar.closes() == 3 && count_of("registered") == 4;
	})) << registrar.closes() << " closes, " << registrar.registers()
	    << " REGISTERs";
	expect_held(registrar, 4, 3);
	/* The first, and one after each close. */
	EXPECT_EQ(4u, count_of("registering"));
	rings(registrar);
}

/* A registrar that closes each connection right after its 200: the
 * first close is followed by a REGISTER at once, and the line says
 * "registering", not "failed"; the second, before any connection held,
 * by the failure wait of at least 30 s: "failed", and no third REGISTER
 * meanwhile. */
TEST_F(KeepAliveIntegration, RegistrarClosingAtOnceGetsNoStorm)
{
	Policy policy;
	policy.close_after_ok = true;
	Registrar registrar(policy);
	ASSERT_NO_FATAL_FAILURE(start_line(registrar));

	const Json failed = core.wait_for([](const Json &ev) {
		return ev.str("ev") == "account.state" &&
		       ev.str("state") == "failed";
	}, WAIT);
	ASSERT_TRUE(failed.valid());
	EXPECT_EQ(2u, registrar.registers());
	EXPECT_FALSE(registrar.stormed());
	const auto all = states();
	const auto first = std::find(all.begin(), all.end(), "registered");
	ASSERT_NE(all.end(), first);
	ASSERT_LT(1, all.end() - first);
	EXPECT_EQ("registering", *(first + 1));
	EXPECT_EQ(2, std::count(all.begin(), all.end(), "registered"));

	/* The wait it took, from its log line. */
	long wait_s = -1;
	const std::string said = "registering in ";
	for (const Json &ev : core.events_named("log")) {
		const std::string msg = ev.str("msg");
		const size_t at = msg.find(said);
		if (at != std::string::npos)
			wait_s = atol(msg.c_str() + at + said.size());
	}
	EXPECT_LE(30, wait_s);
	EXPECT_EQ(2u, registrar.registers());
}

/* A registrar that takes pings but never answers them: 10 s after a
 * ping the line ends the connection as dead and registers again over a
 * new one. */
TEST_F(KeepAliveIntegration, UnansweredPingsEndTheConnection)
{
	Policy policy;
	policy.pong = false;
	Registrar registrar(policy);
	ASSERT_NO_FATAL_FAILURE(start_line(registrar));

	ASSERT_TRUE(wait_until([&] {
		return registrar.ended_by_line() >= 1 &&
		       registrar.registers() >= 2;
	})) << registrar.ended_by_line() << " ended, "
	    << registrar.registers() << " REGISTERs";
	EXPECT_EQ(2u, registrar.connections());
	EXPECT_EQ(0u, registrar.closes());
	EXPECT_FALSE(registrar.stormed());
}

} // namespace line_keepalive
