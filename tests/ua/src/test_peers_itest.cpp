// The tests' sipp peers on a loaded machine, where an answer may come
// twice. A peer aborts its call on a message its scenario does not expect,
// so that a scenario cannot pass while the phone under test misbehaves;
// an answer sent again because its ACK came late is known again and
// acknowledged.
#include "loopback_socket.h"
#include "sipp.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using ms = std::chrono::milliseconds;

/* The callee, played by the test on a UDP socket. */
class Callee {
public:
	Callee() { fd_ = loopback_socket(SOCK_DGRAM, &port_); }
	~Callee()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	Callee(const Callee &) = delete;
	Callee &operator=(const Callee &) = delete;

	int port() const { return port_; }

	/* The next request of that method (other messages are passed
	 * over); "" when none came in time. */
	std::string request(const std::string &method, ms timeout = ms(60000))
	{
		const auto end = std::chrono::steady_clock::now() + timeout;
		while (std::chrono::steady_clock::now() < end) {
			if (!readable(fd_, 100))
				continue;
			char buf[4096];
			socklen_t len = sizeof(peer_);
			const ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0,
						   (struct sockaddr *)&peer_, &len);
			const std::string text(buf, n > 0 ? (size_t)n : 0);
			if (text.rfind(method + " ", 0) == 0)
				return text;
		}
		return "";
	}

	bool send(const std::string &text)
	{
		return sendto(fd_, text.data(), text.size(), 0,
			      (const struct sockaddr *)&peer_,
			      sizeof(peer_)) == (ssize_t)text.size();
	}

	/* The answer to req with that status line, in the dialog. */
	std::string answer(const std::string &req, const std::string &status) const
	{
		std::string to = header(req, "To");
		if (to.find(";tag=") == std::string::npos)
			to += ";tag=callee";
		return "SIP/2.0 " + status + "\r\n" +
		       "Via: " + header(req, "Via") + "\r\n" +
		       "From: " + header(req, "From") + "\r\n" +
		       "To: " + to + "\r\n" +
		       "Call-ID: " + header(req, "Call-ID") + "\r\n" +
		       "CSeq: " + header(req, "CSeq") + "\r\n" +
		       "Contact: <sip:alice@127.0.0.1:" + std::to_string(port_) +
		       ">\r\nContent-Length: 0\r\n\r\n";
	}

	/* The callee's BYE in the dialog of the INVITE invite. */
	std::string bye(const std::string &invite) const
	{
		return "BYE " + header(invite, "Contact").substr(1,
			header(invite, "Contact").find('>') - 1) + " SIP/2.0\r\n" +
		       "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(port_) +
		       ";branch=z9hG4bKcalleebye\r\n" +
		       "From: " + header(invite, "To") + ";tag=callee\r\n" +
		       "To: " + header(invite, "From") + "\r\n" +
		       "Call-ID: " + header(invite, "Call-ID") + "\r\n" +
		       "CSeq: 3 BYE\r\nMax-Forwards: 70\r\n"
		       "Content-Length: 0\r\n\r\n";
	}

private:
	static std::string header(const std::string &msg, const std::string &name)
	{
		std::istringstream in(msg);
		std::string line;
		while (std::getline(in, line) && line != "\r") {
			if (line.rfind(name + ":", 0) != 0)
				continue;
			line = line.substr(name.size() + 1);
			line.erase(0, line.find_first_not_of(' '));
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			return line;
		}
		return "";
	}

	int fd_ = -1;
	int port_ = 0;
	struct sockaddr_in peer_ = {};
};

/* bob calls alice (played by the test) and offers again in a re-INVITE.
 * How alice answers the re-INVITE, and which answers come again, as they
 * do when an ACK came late. */
struct PeerCase {
	const char *name;
	bool ok_again;        /* the call's 200 again before the answer */
	const char *status;   /* alice's answer to the re-INVITE */
	bool status_again;    /* that answer again after its ACK */
	int exit_code;        /* sipp's: 0 the call went well, 1 it failed */
};

class SippPeerIntegration : public ::testing::TestWithParam<PeerCase> {};

TEST_P(SippPeerIntegration, AnUnexpectedAnswerFailsTheCall)
{
	const PeerCase &c = GetParam();
	Callee alice;
	ASSERT_GT(alice.port(), 0);
	Sipp bob("call_uac_offer.xml", free_udp_port(), {
		"-m", "1", "-key", "first", "0", "-key", "method", "INVITE",
		"-key", "okport", "9", "-key", "reoffer_ms", "0",
		"-key", "mline", "m=audio 9 RTP/AVP 0",
		"-key", "cline", "c=IN IP4 127.0.0.1",
		"-key", "mattr", "a=sendrecv"},
		"127.0.0.1:" + std::to_string(alice.port()));

	const std::string invite = alice.request("INVITE");
	ASSERT_FALSE(invite.empty()) << bob.output();
	const std::string ok = alice.answer(invite, "200 OK");
	ASSERT_TRUE(alice.send(ok));
	ASSERT_FALSE(alice.request("ACK").empty()) << bob.output();

	const std::string reinvite = alice.request("INVITE");
	ASSERT_FALSE(reinvite.empty()) << bob.output();
	ASSERT_TRUE(alice.send(alice.answer(reinvite, "100 Trying")));
	if (c.ok_again) {
		/* Known again: its ACK comes again. */
		ASSERT_TRUE(alice.send(ok));
		const std::string ack = alice.request("ACK");
		ASSERT_FALSE(ack.empty()) << bob.output();
		EXPECT_NE(std::string::npos, ack.find("CSeq: 1 ACK")) << ack;
	}
	const std::string answer = alice.answer(reinvite, c.status);
	ASSERT_TRUE(alice.send(answer));
	if (c.exit_code == 0) {
		ASSERT_FALSE(alice.request("ACK").empty()) << bob.output();
		if (c.status_again) {
			ASSERT_TRUE(alice.send(answer));
			const std::string ack = alice.request("ACK");
			EXPECT_NE(std::string::npos, ack.find("CSeq: 2 ACK"))
				<< ack << bob.output();
		}
		ASSERT_TRUE(alice.send(alice.bye(invite)));
	}
	EXPECT_EQ(c.exit_code, bob.wait(ms(60000))) << bob.output();
}

const PeerCase peer_cases[] = {
	{"refused", false, "488 Not Acceptable Here", false, 0},
	{"taken", false, "200 OK", false, 0},
	{"refused_after_the_calls_200_again", true,
	 "488 Not Acceptable Here", false, 0},
	{"refused_twice", false, "488 Not Acceptable Here", true, 0},
	{"taken_twice", false, "200 OK", true, 0},
	{"an_answer_the_scenario_does_not_expect", false, "403 Forbidden",
	 false, 1},
};

INSTANTIATE_TEST_SUITE_P(Answers, SippPeerIntegration,
	::testing::ValuesIn(peer_cases),
	[](const ::testing::TestParamInfo<PeerCase> &i) {
		return std::string(i.param.name);
	});

} // namespace
