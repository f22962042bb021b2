// Offers that a call cannot use (a media port out of range or that is not
// a number, port 65535 with nowhere for its RTCP, a connection address that
// does not parse, is empty or of the other family, an RTCP address of the
// other family, no media line at all) are refused with 488 and a Warning
// that names the fault, in the first INVITE, a re-INVITE and an UPDATE. A refused offer changes nothing: the
// core's RTP goes on to the same port with the same source and payload
// type, and none reaches the port that the offer named. Port 0 (the
// stream declined: the audio stops) and a new valid port keep their
// meaning.
#include "../../core/src/call_fixture.h"
#include "rtp_catcher.h"

namespace {

using ms = std::chrono::milliseconds;

const char *const IP4 = "c=IN IP4 127.0.0.1";

struct Offer {
	const char *name;
	const char *mport;    /* nullptr: a port of the test's own */
	const char *cline;
	const char *warning;  /* nullptr: taken */
	uint16_t wrap_port;   /* where libre would have sent the RTP */
	const char *mattr = "a=sendrecv";
	const char *answer = nullptr;  /* what a taken offer's answer holds */
	bool media = true;             /* false: no media line at all */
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
	/* RTCP that would go where the call's socket cannot send. */
	{"rtcp_ip6", nullptr, IP4, "RTCP address not IPv4", 0,
	 "a=rtcp:4465 IN IP6 ::1"},
	{"no_media_line", nullptr, IP4, "No media line", 0, "a=sendrecv",
	 nullptr, false},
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
		if (o.wrap_port)
			wrapped = catch_on_held_port(o.wrap_port);
		start_core();
		add_line();
		const std::string mport = o.mport ? o.mport
			: std::to_string(own_end.port());
		const std::string mline = o.media
			? "m=audio " + mport + " RTP/AVP 0" : "";
		return caller("call_uac_offer.xml", {
			"-key", "first", w == Where::INVITE ? "1" : "0",
			"-key", "method", w == Where::UPDATE ? "UPDATE"
							     : "INVITE",
			"-key", "okport", std::to_string(old_end.port()),
			"-key", "reoffer_ms", "1000",
			"-key", "mline", mline, "-key", "cline", o.cline,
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

	/* The 488 that bob got, with the Warning of o: one, though it may
	 * come again while its ACK is on the way. */
	static void expect_refused(const Sipp *bob, const Offer &o, ms timeout)
	{
		ASSERT_FALSE(bob->wait_messages(got_488, 1, timeout).empty())
			<< bob->output();
		const auto refused = responses(*bob, 488, true);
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

	/* The answer, perhaps sent again while its ACK was on the way. */
	const auto taken = bob->wait_messages(got_reoffer_200, 1, ms(15000));
	ASSERT_FALSE(taken.empty()) << bob->output();
	const std::string answer = taken[0].text;
	if (o.answer) {
		EXPECT_NE(std::string::npos, answer.find(o.answer)) << answer;
	}

	/* A declined stream: the audio stops. */
	if (o.mport && !strcmp(o.mport, "0")) {
		EXPECT_TRUE(old_end.wait_quiet(ms(1000), ms(20000)))
			<< "RTP goes on to a declined stream";
	}

	/* Else it moves, from the same source. */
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
