// A call that a proxy forks to two phones of one user, both answering at
// once: the proxy passes both 200s on. The caller keeps the first dialog
// and acknowledges the second 200, then ends that dialog with a BYE
// (RFC 3261 13.2.2.4), so that the second phone does not stay in a call
// that nobody hears until its own time-out. The same holds for a 200 that
// comes after the call ended.
#include "../../core/src/call_fixture.h"
#include "kamailio.h"
#include "loopback_socket.h"

#include <strings.h>

#include <atomic>
#include <mutex>
#include <sstream>

namespace {

using ms = std::chrono::milliseconds;

/* A phone that answers after the call it was forked for ended, played by
 * the test: a UDP socket on 127.0.0.1 that takes the INVITE the proxy
 * forks to it and answers the proxy's CANCEL 200 but the INVITE nothing,
 * until answer(): then 200 OK, sent again every 500 ms until an ACK comes.
 * A BYE gets 200. It keeps the first line and To header of every request
 * it received. */
class LatePhone : public LoopbackServer {
public:
	static constexpr const char *TAG = "latephone1";

	LatePhone() { start(SOCK_DGRAM, [this] { run(); }); }
	~LatePhone() { stop(); }

	void answer() { answer_ = true; }

	/* The To header of the first request of method received, waiting
	 * up to timeout; "" when none came. */
	std::string wait_request(const std::string &method, ms timeout) const
	{
		const auto end = std::chrono::steady_clock::now() + timeout;
		for (;;) {
			{
				std::lock_guard<std::mutex> lk(lock_);
				for (const auto &r : requests_)
					if (r.first == method)
						return r.second;
			}
			if (std::chrono::steady_clock::now() > end)
				return "";
			std::this_thread::sleep_for(ms(10));
		}
	}

private:
	/* The header lines of msg whose name is name or its compact form. */
	static std::vector<std::string> lines(const std::string &msg,
					      const char *name,
					      const char *compact)
	{
		std::vector<std::string> out;
		std::istringstream in(msg);
		std::string line;
		std::getline(in, line);
		while (std::getline(in, line) && line != "\r") {
			const size_t colon = line.find(':');
			if (colon == std::string::npos)
				continue;
			std::string n = line.substr(0, colon);
			while (!n.empty() && n.back() == ' ')
				n.pop_back();
			if (!strcasecmp(n.c_str(), name) ||
			    (compact && !strcasecmp(n.c_str(), compact)))
				out.push_back(line.substr(0, line.size() - 1));
		}
		return out;
	}

	static std::string first(const std::string &msg, const char *name,
				 const char *compact)
	{
		const auto v = lines(msg, name, compact);
		return v.empty() ? "" : v.front();
	}

	/* A response to the request req; the INVITE's 200 opens the
	 * dialog. */
	std::string response(const std::string &req, const char *status,
			     bool dialog) const
	{
		std::string r = std::string("SIP/2.0 ") + status + "\r\n";
		for (const auto &v : lines(req, "Via", "v"))
			r += v + "\r\n";
		if (dialog)
			for (const auto &rr : lines(req, "Record-Route", nullptr))
				r += rr + "\r\n";
		std::string to = first(req, "To", "t");
		if (to.find(";tag=") == std::string::npos)
			to += std::string(";tag=") + TAG;
		r += first(req, "From", "f") + "\r\n" + to + "\r\n" +
		     first(req, "Call-ID", "i") + "\r\n" +
		     first(req, "CSeq", nullptr) + "\r\n";
		if (!dialog)
			return r + "Content-Length: 0\r\n\r\n";
		const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n"
			"s=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
			"m=audio 9 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
		return r + "Contact: <sip:bob@127.0.0.1:" +
		       std::to_string(port()) + ">\r\n"
		       "Content-Type: application/sdp\r\n"
		       "Content-Length: " + std::to_string(sdp.size()) +
		       "\r\n\r\n" + sdp;
	}

	void send_to(const std::string &text, const struct sockaddr_in &to)
	{
		(void)sendto(fd(), text.data(), text.size(), 0,
			     (const struct sockaddr *)&to, sizeof(to));
	}

	void run()
	{
		std::string invite;
		struct sockaddr_in proxy = {};
		auto next_200 = std::chrono::steady_clock::now();
		bool acked = false;
		while (!stopping()) {
			if (answer_ && !acked && !invite.empty() &&
			    std::chrono::steady_clock::now() >= next_200) {
				send_to(response(invite, "200 OK", true), proxy);
				next_200 += ms(500);
			}
			if (!readable(fd(), 20))
				continue;
			char buf[8192];
			struct sockaddr_in from = {};
			socklen_t len = sizeof(from);
			const ssize_t n = recvfrom(fd(), buf, sizeof(buf), 0,
						   (struct sockaddr *)&from,
						   &len);
			if (n <= 0)
				continue;
			const std::string msg(buf, (size_t)n);
			const std::string method = msg.substr(0, msg.find(' '));
			if (method == "SIP/2.0")
				continue;
			{
				std::lock_guard<std::mutex> lk(lock_);
				requests_.push_back(
					{method, first(msg, "To", "t")});
			}
			if (method == "INVITE" && invite.empty()) {
				invite = msg;
				proxy = from;
			}
			else if (method == "CANCEL" || method == "BYE") {
				send_to(response(msg, "200 OK", false), from);
			}
			else if (method == "ACK") {
				acked = true;
			}
		}
	}

	std::atomic<bool> answer_{false};
	mutable std::mutex lock_;
	std::vector<std::pair<std::string, std::string>> requests_;
};

/* A core whose line reaches bob's phones through Kamailio. */
class ForkedCall : public CallFixture {
protected:
	/* Registers the phone on contact_port as one of bob's. */
	void register_bob(int contact_port)
	{
		Sipp reg("register_contact.xml", free_udp_port(),
			 {"-key", "user", "bob", "-key", "contact_port",
			  std::to_string(contact_port), "-au", "bob", "-ap",
			  "secret", "-m", "1"},
			 "127.0.0.1:" + std::to_string(server.port()));
		ASSERT_EQ(0, reg.wait(ms(10000))) << reg.output();
	}

	/* Starts the core and calls bob; the call's id. */
	std::string call_bob()
	{
		start_core();
		add_line(",\"proxy\":\"" + server.proxy() +
			 "\",\"auth_user\":\"alice\",\"password\":\"secret\"");
		return dial("sip:bob@127.0.0.1");
	}

	Kamailio server{{{"alice", "secret"}, {"bob", "secret"}}};
};

class ForkedAnswerIntegration : public ForkedCall {};

TEST_F(ForkedAnswerIntegration, TheSecondAnswerIsAcknowledgedAndEnded)
{
	ASSERT_EQ(0, server.start()) << server.log();

	/* bob's two phones, registered at the server. The proxy's CANCEL
	 * to the phone that answered second crosses that phone's ACK. */
	Sipp *phones[2];
	for (Sipp *&p : phones) {
		peers.push_back(std::make_unique<Sipp>("call_uas_fork.xml",
			free_udp_port(), std::vector<std::string>{
				"-mp", std::to_string(free_udp_port()),
				"-m", "1"}));
		p = peers.back().get();
		register_bob(p->port());
	}

	const std::string id = call_bob();
	ASSERT_TRUE(wait_state(id, "established").valid()) << server.log();

	/* Both phones get their ACK; one of them, and only one, a BYE. */
	for (Sipp *p : phones)
		EXPECT_EQ(1u, p->wait_messages(got_ack, 1, ms(10000)).size())
			<< p->output();
	const auto byes = [&](const Sipp *p) {
		return received(*p, "BYE").size();
	};
	ASSERT_TRUE(eventually([&] {
		return byes(phones[0]) + byes(phones[1]) > 0;
	}));
	ASSERT_EQ(1u, byes(phones[0]) + byes(phones[1]));
	const Sipp *ended = byes(phones[0]) ? phones[0] : phones[1];
	const Sipp *kept = ended == phones[0] ? phones[1] : phones[0];
	EXPECT_TRUE(logged("call: a second answer to the INVITE"));

	/* The call goes on with the other phone, which the hang-up ends. */
	EXPECT_EQ("established", call_info(id).str("state"));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_EQ(1u, kept->wait_messages(got_bye, 1, ms(10000)).size());
	EXPECT_EQ(1u, byes(ended));
	for (Sipp *p : phones)
		EXPECT_EQ(0, p->wait(ms(10000))) << p->output();
}

} // namespace

namespace {

/* How the call ends before the late answer comes. */
enum class Ender { CALLER, CALLEE };

/* The suite's name carries no "Integration": it is labelled "unit", so
 * that the AddressSanitizer tree runs it too (the call is freed before
 * the answer that refers to it comes). */
class LateForkedAnswer : public ForkedCall,
			 public ::testing::WithParamInterface<Ender> {};

/* bob has two phones. One answers at once; the call with it ends; then
 * the other, which ignored the proxy's CANCEL, answers 200: the caller
 * acknowledges that answer and ends its dialog with a BYE, so that the
 * phone does not stay in a call that nobody is in. */
TEST_P(LateForkedAnswer, IsAcknowledgedAndEndedAfterTheCall)
{
	const Ender ender = GetParam();
	ASSERT_EQ(0, server.start()) << server.log();

	LatePhone late;
	ASSERT_TRUE(late.ready());
	peers.push_back(std::make_unique<Sipp>(
		ender == Ender::CALLER ? "call_uas_fork.xml"
				       : "call_uas_fork_bye.xml",
		free_udp_port(), std::vector<std::string>{
			"-mp", std::to_string(free_udp_port()), "-m", "1",
			"-key", "hangup_ms", "500"}));
	Sipp *first = peers.back().get();
	for (const int contact : {first->port(), late.port()})
		ASSERT_NO_FATAL_FAILURE(register_bob(contact));

	const std::string id = call_bob();
	ASSERT_TRUE(wait_state(id, "established").valid()) << server.log();
	ASSERT_FALSE(late.wait_request("INVITE", ms(10000)).empty());

	if (ender == Ender::CALLER) {
		ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	}
	ASSERT_TRUE(wait_state(id, "ended").valid()) << first->output();
	ASSERT_TRUE(eventually([&] { return !call_info(id).valid(); }));
	EXPECT_EQ(0, first->wait(ms(10000))) << first->output();

	late.answer();
	const std::string ack = late.wait_request("ACK", ms(15000));
	const std::string bye = late.wait_request("BYE", ms(15000));
	EXPECT_NE(std::string::npos, ack.find(LatePhone::TAG)) << ack;
	EXPECT_NE(std::string::npos, bye.find(LatePhone::TAG)) << bye;
	EXPECT_TRUE(logged("an answer to the INVITE of a call that ended"));
}

INSTANTIATE_TEST_SUITE_P(Enders, LateForkedAnswer,
	::testing::Values(Ender::CALLER, Ender::CALLEE),
	[](const ::testing::TestParamInfo<Ender> &i) {
		return std::string(i.param == Ender::CALLER ? "HungUp"
							    : "CalleeHungUp");
	});

} // namespace
