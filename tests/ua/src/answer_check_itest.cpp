// Answers that a call cannot use (a media or RTCP port out of range, port
// 65535 with nowhere for its RTCP, a connection address that does not
// parse or is a name, a connection or RTCP address of the other family, no
// media line at all, no voice codec in common) end the call the same way
// wherever they come: in the 200 to its INVITE (also after a 183 that
// carried it first), in the ACK that answers the offer of its 200 (to its
// INVITE, or to the peer's re-INVITE without an offer), and in the 200 to
// its holding or resuming re-INVITE. The peer gets a BYE, the call ends with 488 and the reason,
// and no packet goes where the media would have gone. A good answer
// carries the call on.
#include "../../core/src/call_fixture.h"
#include "rtp_catcher.h"

#include <cstring>

namespace {

using ms = std::chrono::milliseconds;

const char *const IP4 = "c=IN IP4 127.0.0.1";

struct Answer {
	const char *name;
	const char *cline;
	const char *mline;    /* "{own}": the test's own port; "": none */
	const char *mattr;
	const char *reason;   /* of the call's end; nullptr: taken */
	const char *fault;    /* what the log says of it */
	uint16_t wrap_port;   /* where libre would have sent RTP or RTCP */
};

const char *const PCMU_OWN = "m=audio {own} RTP/AVP 0";

const Answer answers[] = {
	{"taken", IP4, PCMU_OWN, "a=sendrecv", nullptr, nullptr, 0},
	{"port_65535", IP4, "m=audio 65535 RTP/AVP 0", "a=sendrecv",
	 "Unusable media port", "Media port 65535 leaves no port for RTCP",
	 65535},
	{"port_65536", IP4, "m=audio 65536 RTP/AVP 0", "a=sendrecv",
	 "Unusable media port", "Bad media port 65536", 0},
	{"port_70000", IP4, "m=audio 70000 RTP/AVP 0", "a=sendrecv",
	 "Unusable media port", "Bad media port 70000", 4464},
	{"rtcp_70000", IP4, PCMU_OWN, "a=rtcp:70000", "Unusable media port",
	 "Bad RTCP port 70000", 4464},
	{"address_999", "c=IN IP4 999.1.2.3", PCMU_OWN, "a=sendrecv",
	 "Unusable connection address", "Bad connection address 999.1.2.3",
	 0},
	{"address_name", "c=IN IP4 localhost", PCMU_OWN, "a=sendrecv",
	 "Unusable connection address", "Bad connection address localhost",
	 0},
	{"address_ip6", "c=IN IP6 ::1", PCMU_OWN, "a=sendrecv",
	 "Wrong address family", "Connection address not IPv4", 0},
	{"rtcp_ip6", IP4, PCMU_OWN, "a=rtcp:4465 IN IP6 ::1",
	 "Wrong address family", "RTCP address not IPv4", 0},
	{"no_media_line", IP4, "", "a=sendrecv", "No media", "No media line",
	 0},
	/* G.729 alone, which the line lacks. */
	{"no_voice_codec", IP4, "m=audio {own} RTP/AVP 18", "a=sendrecv",
	 "No common audio or video codecs", "No voice codec in common", 0},
};

/* Where the answer comes. */
enum class Carrier { OK, EARLY, ACK, REOFFER_ACK, HOLD, REINVITE };

const Carrier carriers[] = {Carrier::OK, Carrier::EARLY, Carrier::ACK,
			    Carrier::REOFFER_ACK, Carrier::HOLD,
			    Carrier::REINVITE};

const char *carrier_name(Carrier c)
{
	switch (c) {
	case Carrier::OK:
		return "in the 200";
	case Carrier::EARLY:
		return "in a 183 and the 200";
	case Carrier::ACK:
		return "in the ACK";
	case Carrier::REOFFER_ACK:
		return "in the ACK to a re-INVITE without an offer";
	case Carrier::HOLD:
		return "in the 200 to a holding re-INVITE";
	case Carrier::REINVITE:
		return "in the 200 to a resuming re-INVITE";
	}
	return "";
}

void PrintTo(const Answer &a, std::ostream *os) { *os << a.name; }

/* A core, and peers that answer its offers with an answer under test. */
class AnswerFixture : public CallFixture {
protected:
	/* The sipp arguments of an answer under test. */
	std::vector<std::string> answer_args(const Answer &a) const
	{
		std::string mline = a.mline;
		const size_t own = mline.find("{own}");
		if (own != std::string::npos)
			mline.replace(own, 5, std::to_string(own_end.port()));
		return {"-mp", std::to_string(free_udp_port()),
			"-key", "cline", a.cline, "-key", "mline", mline,
			"-key", "mattr", a.mattr};
	}

	/* A callee whose answer under test comes where when says
	 * (call_uas_answer.xml). */
	Sipp *answering_callee(const Answer &a, const char *when)
	{
		std::vector<std::string> args = answer_args(a);
		args.insert(args.end(), {
			"-m", "1", "-key", "when", when,
			"-key", "okport", std::to_string(old_end.port())});
		peers.push_back(std::make_unique<Sipp>(
			"call_uas_answer.xml", free_udp_port(), args));
		return peers.back().get();
	}

	/* Where the first answer of a re-INVITE's call sends the audio,
	 * and where the answer under test names the test's own port. */
	RtpCatcher old_end, own_end;
};

class AnswerCheckIntegration : public AnswerFixture,
			       public ::testing::WithParamInterface<Answer> {
protected:
	/* The peer of a call whose answer comes by c, and the call's id
	 * once the answer is due (the 200 with the offer answered, or the
	 * call held, and resumed: the audio goes on after a resume). */
	Sipp *start_call(const Answer &a, Carrier c, std::string *id)
	{
		if (c == Carrier::ACK) {
			Sipp *bob = caller("call_uac_late_offer.xml",
					   answer_args(a));
			const Json in = wait_state("", "incoming", from);
			EXPECT_TRUE(in.valid()) << bob->output();
			*id = in.str("call");
			EXPECT_TRUE(command("call.answer", *id).boolean("ok"));
			return bob;
		}
		Sipp *bob = answering_callee(a, when(c));
		*id = dial(peer(bob->port()));
		if (c == Carrier::HOLD || c == Carrier::REINVITE) {
			EXPECT_TRUE(wait_state(*id, "established", from).valid())
				<< bob->output();
			EXPECT_TRUE(command("call.hold", *id, "\"hold\":true")
					    .boolean("ok"));
		}
		if (c == Carrier::REINVITE) {
			EXPECT_TRUE(command("call.hold", *id, "\"hold\":false")
					    .boolean("ok"));
		}
		return bob;
	}

	/* The "when" of call_uas_answer.xml for c. */
	static const char *when(Carrier c)
	{
		switch (c) {
		case Carrier::EARLY:
			return "183";
		case Carrier::REOFFER_ACK:
			return "reoffer";
		case Carrier::HOLD:
			return "hold";
		case Carrier::REINVITE:
			return "reinvite";
		default:
			return "200";
		}
	}

	/* Where the answer comes after the call was established. */
	static bool in_call(Carrier c)
	{
		return c == Carrier::REOFFER_ACK || c == Carrier::HOLD ||
		       c == Carrier::REINVITE;
	}

	/* The call ended with a BYE to the peer, 488 and the reason, never
	 * established where the answer came with the call's set-up. */
	void expect_ended(const Answer &a, Carrier c, const std::string &id,
			  Sipp *bob)
	{
		const Json ended = wait_state(id, "ended", from);
		ASSERT_TRUE(ended.valid()) << bob->output();
		EXPECT_EQ(488, ended.num("code")) << ended.text();
		EXPECT_EQ(a.reason, ended.str("reason")) << ended.text();
		EXPECT_EQ(0, bob->wait(ms(15000))) << bob->output();
		EXPECT_EQ(1u, received(*bob, "BYE").size()) << bob->output();
		if (!in_call(c)) {
			EXPECT_FALSE(wait_state(id, "established", from, ms(0))
					     .valid());
		}
		const std::string in = c == Carrier::ACK ||
				       c == Carrier::REOFFER_ACK ? "ACK"
								 : "200 OK";
		EXPECT_TRUE(logged_since("answer in " + in + " refused: " +
					 a.fault));
		if (c == Carrier::EARLY) {
			EXPECT_TRUE(logged_since(std::string(
				"early media of 183 Session Progress refused: ") +
				a.fault));
		}
	}

	/* A log line of the call's (from its first event on). */
	bool logged_since(const std::string &text)
	{
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "log" &&
			       ev.str("msg").find(text) != std::string::npos;
		}, ms(5000), from).valid();
	}

	/* The call goes on, with its audio to the answer's port but on hold
	 * (where nothing is sent), until it is hung up. */
	void expect_taken(Carrier c, const std::string &id, Sipp *bob)
	{
		if (!wait_state(id, "established", from).valid())
			ADD_FAILURE() << bob->output();
		if (c == Carrier::HOLD) {
			/* the ACK of the answer under test */
			EXPECT_EQ(2u, bob->wait_messages(got_ack, 2, ms(15000))
					      .size()) << bob->output();
		}
		else {
			const size_t before = own_end.count();
			EXPECT_TRUE(own_end.wait_count(before + 50, ms(20000)))
				<< "no RTP to the answer's port";
		}
		EXPECT_EQ("established", call_info(id).str("state"));
		ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
		const Json ended = wait_state(id, "ended", from);
		EXPECT_FALSE(ended.has("code")) << ended.text();
		EXPECT_EQ(0, bob->wait(ms(15000))) << bob->output();
	}

	/* Where libre would have sent the media. */
	std::unique_ptr<RtpCatcher> wrapped;
	size_t from = 0;
};

TEST_P(AnswerCheckIntegration, EndsTheCallWhereverItComes)
{
	const Answer &a = GetParam();
	ASSERT_TRUE(old_end.ready() && own_end.ready());
	if (a.wrap_port)
		wrapped = catch_on_held_port(a.wrap_port);
	start_core();
	add_line();

	for (Carrier c : carriers) {
		SCOPED_TRACE(carrier_name(c));
		from = core.event_count();
		std::string id;
		Sipp *bob = start_call(a, c, &id);
		ASSERT_FALSE(id.empty()) << bob->output();
		if (a.reason)
			expect_ended(a, c, id, bob);
		else
			expect_taken(c, id, bob);
	}

	if (a.reason) {
		EXPECT_EQ(0u, own_end.count());
	}
	if (wrapped && wrapped->ready()) {
		EXPECT_EQ(0u, wrapped->count());
		EXPECT_EQ(0u, wrapped->rtcp_count());
	}
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerCheckIntegration,
	::testing::ValuesIn(answers),
	[](const ::testing::TestParamInfo<Answer> &i) {
		return std::string(i.param.name);
	});

/* The call placed for the peer's REFER gets an answer it cannot use (a
 * port out of range, an RTCP address of the other family): it ends as any
 * other, and the transfer fails, here and for the referrer. */
class ReferredAnswerIntegration
	: public AnswerFixture,
	  public ::testing::WithParamInterface<const char *> {};

TEST_P(ReferredAnswerIntegration, TheReferrerHearsTheTransferFailed)
{
	start_core();
	add_line();
	const Answer *found = nullptr;
	for (const Answer &a : answers)
		if (!strcmp(a.name, GetParam()))
			found = &a;
	ASSERT_TRUE(found);
	const Answer &bad = *found;
	Sipp *carol = answering_callee(bad, "200");
	Sipp *bob = callee("call_uas_referrer.xml", 0, 0,
			   {"-key", "target", peer(carol->port(), "carol")});
	const std::string id = talk_to(*bob);

	const Json moved = wait_event("call.transferred", id);
	ASSERT_TRUE(moved.valid()) << bob->output();
	const std::string placed = moved.str("new_call");
	const Json ended = wait_state(placed, "ended");
	ASSERT_TRUE(ended.valid()) << carol->output();
	EXPECT_EQ(488, ended.num("code")) << ended.text();
	EXPECT_EQ(0, carol->wait(ms(15000))) << carol->output();
	const Json failed = wait_event("call.transfer_failed", id);
	ASSERT_TRUE(failed.valid()) << bob->output();
	EXPECT_EQ(bad.reason, failed.str("reason"));

	ASSERT_LE(2u, bob->wait_messages(got_notify, 2, ms(15000)).size())
		<< bob->output();
	const auto notifies = received(*bob, "NOTIFY");
	ASSERT_EQ(2u, notifies.size()) << bob->output();
	EXPECT_NE(std::string::npos, notifies[1].text.find(
		"\nSIP/2.0 488 Not Acceptable Here")) << notifies[1].text;
	EXPECT_EQ(0u, notifies[1].header("Subscription-State")
		  .find("terminated")) << notifies[1].text;
}

INSTANTIATE_TEST_SUITE_P(Answers, ReferredAnswerIntegration,
	::testing::Values("port_70000", "rtcp_ip6"),
	[](const ::testing::TestParamInfo<const char *> &i) {
		return std::string(i.param);
	});

} // namespace
