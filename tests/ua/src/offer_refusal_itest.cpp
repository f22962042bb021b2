// Offers that a call cannot use (a media port out of range or that is not
// a number, port 65535 with nowhere for its RTCP, a connection address that
// does not parse, is empty or of the other family) are refused with 488 and
// a Warning that names the fault, in the first INVITE, a re-INVITE and an
// UPDATE. A refused offer changes nothing: the core's RTP goes on to the
// same port with the same source and payload type, and none reaches the
// port that the offer named. Port 0 and a new valid port keep their
// meaning.
#include "../../core/src/call_fixture.h"
#include "loopback_socket.h"

#include <mutex>
#include <set>
#include <utility>

namespace {

using ms = std::chrono::milliseconds;

/* The media end of the caller, played by the test: a UDP socket on
 * 127.0.0.1 that counts the RTP packets it gets and notes their source and
 * payload type. */
class RtpCatcher : public LoopbackServer {
public:
	/* On port, or on a port of the system's choice with 0. */
	explicit RtpCatcher(uint16_t port = 0)
	{
		start(SOCK_DGRAM, [this] { run(); }, port);
	}
	~RtpCatcher() { stop(); }

	size_t count() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return count_;
	}

	/* The {SSRC, payload type} of every packet so far. */
	std::set<std::pair<uint32_t, int>> sources() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return sources_;
	}

	/* Waits until n packets came, up to timeout. */
	bool wait_count(size_t n, ms timeout) const
	{
		const auto end = std::chrono::steady_clock::now() + timeout;
		while (count() < n) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(ms(10));
		}
		return true;
	}

private:
	void run()
	{
		while (!stopping()) {
			if (!readable(fd(), 20))
				continue;
			uint8_t buf[2048];
			const ssize_t n = recv(fd(), buf, sizeof(buf), 0);
			/* RTP only: no RTCP (packet types 200 to 204). */
			if (n < 12 || (buf[0] >> 6) != 2 ||
			    (buf[1] >= 200 && buf[1] <= 204))
				continue;
			const uint32_t ssrc = (uint32_t)buf[8] << 24 |
					      (uint32_t)buf[9] << 16 |
					      (uint32_t)buf[10] << 8 | buf[11];
			std::lock_guard<std::mutex> lk(lock_);
			++count_;
			sources_.insert({ssrc, buf[1] & 0x7f});
		}
	}

	mutable std::mutex lock_;
	size_t count_ = 0;
	std::set<std::pair<uint32_t, int>> sources_;
};

const char *const IP4 = "c=IN IP4 127.0.0.1";

struct Offer {
	const char *name;
	const char *mport;    /* nullptr: a port of the test's own */
	const char *cline;
	const char *warning;  /* nullptr: taken */
	uint16_t wrap_port;   /* where libre would have sent the RTP */
	const char *mattr = "a=sendrecv";
	const char *answer = nullptr;  /* what a taken offer's answer holds */
};

const Offer bad_offers[] = {
	{"port_65535", "65535", IP4, "Media port 65535 leaves no port for RTCP",
	 65535},
	{"port_65536", "65536", IP4, "Bad media port 65536", 0},
	{"port_70000", "70000", IP4, "Bad media port 70000", 4464},
	{"port_minus_1", "-1", IP4, "Bad media port -1", 0},
	{"port_letters", "abc", IP4, "Bad media port abc", 0},
	{"address_999", nullptr, "c=IN IP4 999.1.2.3",
	 "Bad connection address 999.1.2.3", 0},
	{"address_bad_ip6", nullptr, "c=IN IP6 zz::zz::1",
	 "Bad connection address zz::zz::1", 0},
	{"address_empty", nullptr, "c=IN IP4 ", "Bad connection address (empty)",
	 0},
	/* A family that the line has no address of: in a first INVITE,
	 * refused before any call is made. */
	{"address_ip6", nullptr, "c=IN IP6 ::1", "Connection address not IPv4",
	 0},
};

/* In an established call: a stream refused by the peer, a move, and port
 * 65535 with its RTCP on the same port. */
const Offer good_offers[] = {
	{"port_0", "0", IP4, nullptr, 0, "a=sendrecv", "m=audio 0 "},
	{"new_port", nullptr, IP4, nullptr, 0},
	{"port_65535_mux", "65535", IP4, nullptr, 65535, "a=rtcp-mux",
	 "a=rtcp-mux"},
};

enum class Where { INVITE, REINVITE, UPDATE };

void PrintTo(const Offer &o, std::ostream *os) { *os << o.name; }

std::string where_name(Where w)
{
	return w == Where::INVITE ? "invite"
	       : w == Where::REINVITE ? "reinvite" : "update";
}

bool got_488(const SippMsg &m)
{
	return m.received && m.is_response(488);
}

/* The answer to the offer of the second request. */
bool got_reoffer_200(const SippMsg &m)
{
	return m.received && m.is_response(200) &&
	       m.header("CSeq").find("2 ") == 0;
}

class OfferRefusalIntegration
	: public CallFixture,
	  public ::testing::WithParamInterface<std::tuple<Offer, Where>> {
protected:
	/* The core, and bob calling it: its first offer names old_end (but
	 * where the offer under test is in its INVITE), the offer under test
	 * names own_end for the test's own port. */
	Sipp *start_call(const Offer &o, Where w)
	{
		EXPECT_TRUE(old_end.ready() && own_end.ready());
		if (o.wrap_port) {
			EXPECT_TRUE(hold_udp_port(o.wrap_port, ms(60000)));
			wrapped = std::make_unique<RtpCatcher>(o.wrap_port);
		}
		start_core();
		add_line();
		const std::string mport = o.mport ? o.mport
			: std::to_string(own_end.port());
		return caller("call_uac_offer.xml", {
			"-key", "first", w == Where::INVITE ? "1" : "0",
			"-key", "method", w == Where::UPDATE ? "UPDATE"
							     : "INVITE",
			"-key", "okport", std::to_string(old_end.port()),
			"-key", "reoffer_ms", "1000",
			"-key", "mport", mport, "-key", "cline", o.cline,
			"-key", "mattr", o.mattr});
	}

	/* Answers bob's call; its id ("" when there is none). */
	std::string answer_call(const Sipp *bob)
	{
		Json in = wait_state("", "incoming");
		EXPECT_TRUE(in.valid()) << bob->output();
		const std::string id = in.str("call");
		if (id.empty() || !command("call.answer", id).boolean("ok") ||
		    !wait_state(id, "established").valid())
			return "";
		return id;
	}

	/* The 488 that bob got, with the Warning of o. */
	static void expect_refused(const Sipp *bob, const Offer &o, ms timeout)
	{
		const auto refused = bob->wait_messages(got_488, 1, timeout);
		ASSERT_EQ(1u, refused.size()) << bob->output();
		EXPECT_EQ("SIP/2.0 488 Not Acceptable Here",
			  refused[0].first_line());
		EXPECT_NE(std::string::npos,
			  refused[0].header("Warning").find(o.warning))
			<< refused[0].text;
	}

	/* Where the RTP went before, where the offer under test would send
	 * it when its port is the test's own, and where libre would have
	 * sent it (when that port could be had; held meanwhile, as a test
	 * sending there is not another's catch). */
	RtpCatcher old_end, own_end;
	std::unique_ptr<RtpCatcher> wrapped;
};

TEST_P(OfferRefusalIntegration, TheMediaStayAsTheyWere)
{
	const Offer o = std::get<0>(GetParam());
	const Where where = std::get<1>(GetParam());
	Sipp *bob = start_call(o, where);
	if (where == Where::INVITE) {
		/* Refused at once: no call is made. */
		EXPECT_EQ(0, bob->wait(ms(15000))) << bob->output();
		expect_refused(bob, o, ms(1000));
		for (const Json &ev : core.events_named("call.state"))
			EXPECT_NE("incoming", ev.str("state")) << ev.text();
		return;
	}

	const std::string id = answer_call(bob);
	ASSERT_FALSE(id.empty()) << bob->output();
	expect_refused(bob, o, ms(15000));

	/* A second of audio more, all of it where it went before. */
	const size_t before = old_end.count();
	EXPECT_TRUE(old_end.wait_count(before + 50, ms(20000)))
		<< "RTP no longer reaches the old port";
	EXPECT_EQ(1u, old_end.sources().size());
	EXPECT_EQ(0, old_end.sources().begin()->second);
	EXPECT_EQ(0u, own_end.count());
	if (wrapped && wrapped->ready()) {
		EXPECT_EQ(0u, wrapped->count());
	}
	EXPECT_EQ("established", call_info(id).str("state"));

	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();
}

std::string case_name(
	const ::testing::TestParamInfo<std::tuple<Offer, Where>> &i)
{
	return std::string(std::get<0>(i.param).name) + "_" +
	       where_name(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(Offers, OfferRefusalIntegration,
	::testing::Combine(::testing::ValuesIn(bad_offers),
			   ::testing::Values(Where::INVITE, Where::REINVITE,
					     Where::UPDATE)),
	case_name);

class OfferTakenIntegration : public OfferRefusalIntegration {};

TEST_P(OfferTakenIntegration, InTheCall)
{
	const Offer o = std::get<0>(GetParam());
	Sipp *bob = start_call(o, std::get<1>(GetParam()));
	const std::string id = answer_call(bob);
	ASSERT_FALSE(id.empty()) << bob->output();

	const auto taken = bob->wait_messages(got_reoffer_200, 1, ms(15000));
	ASSERT_EQ(1u, taken.size()) << bob->output();
	const std::string answer = taken[0].text;
	if (o.answer) {
		EXPECT_NE(std::string::npos, answer.find(o.answer)) << answer;
	}

	/* The audio moves, from the same source. */
	RtpCatcher *to = !o.mport ? &own_end
		: wrapped && wrapped->ready() ? wrapped.get() : nullptr;
	const auto sources = old_end.sources();
	if (to) {
		ASSERT_TRUE(to->wait_count(50, ms(20000)))
			<< "RTP did not move to the new port";
		EXPECT_EQ(1u, to->sources().size());
		if (!sources.empty()) {
			EXPECT_EQ(sources, to->sources());
		}
	}

	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();
}

INSTANTIATE_TEST_SUITE_P(Offers, OfferTakenIntegration,
	::testing::Combine(::testing::ValuesIn(good_offers),
			   ::testing::Values(Where::REINVITE, Where::UPDATE)),
	case_name);

} // namespace
