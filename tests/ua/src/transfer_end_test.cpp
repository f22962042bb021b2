// A call that ends in every way a call can end while a transfer still
// refers to it: the REFER it took (its NOTIFY side, shared with the call
// placed for the target) or the REFER it sent (its subscription). Whatever
// reaches that REFER afterwards (the target's outcome, a NOTIFY of the
// far end, the answer to a NOTIFY of ours) must find no freed call: run
// under the sanitizers, a use after free ends the test program.
#include "../../core/src/call_fixture.h"

namespace {

using ms = std::chrono::milliseconds;

/* How the call that holds the REFER ends: PEER_BYE_FIRST is a far end
 * that hangs up before it answers the NOTIFY "100 Trying", which it then
 * refuses. */
enum class Ends { RTP_TIMEOUT, PEER_BYE, PEER_BYE_FIRST, LOCAL_HANGUP };

/* How the call placed for the REFER's target ends, after that. */
enum class Target { ANSWERED, CANCELLED, TIMED_OUT };

struct TakenCase {
	const char *name;
	Ends ends;
	Target target;
};

std::string taken_name(const testing::TestParamInfo<TakenCase> &info)
{
	return info.param.name;
}

/* The NOTIFY that ends a REFER's subscription with its last report. */
bool xfer_final_notify(const SippMsg &m)
{
	return m.received && m.is_request("NOTIFY") &&
	       m.header("Subscription-State").find("noresource") !=
		       std::string::npos;
}

bool xfer_refused_notify(const SippMsg &m)
{
	return !m.received && m.is_response(481) &&
	       m.header("CSeq").find("NOTIFY") != std::string::npos;
}

/* The NOTIFY that ends a REFER's subscription when it ran out. */
bool xfer_expiry_notify(const SippMsg &m)
{
	return m.received && m.is_request("NOTIFY") &&
	       m.header("Subscription-State").find("timeout") !=
		       std::string::npos;
}

/* The core's answer to the NOTIFY that comes after the call ended: 481
 * (the subscription is gone) or 200. */
bool late_notify_answered(const SippMsg &m)
{
	return m.received && (m.is_response(481) || m.is_response(200)) &&
	       m.header("CSeq").find("NOTIFY") != std::string::npos;
}

class TransferEnd : public CallFixture {
protected:
	/* The target rings longer than the REFER's 5 s of reports. */
	static constexpr int RING_MS = 8000;

	/* The core with an RTP time-out of 2 s when rtp_timeout (else
	 * none), and SIP transactions of timeout_ms (the default when 0). */
	void start_core_with(bool rtp_timeout, unsigned timeout_ms)
	{
		start_core(0, ",\"rtp_timeout\":" +
			   std::to_string(rtp_timeout ? 2 : 0),
			   timeout_ms ? ",\"sip_timeout_ms\":" +
					std::to_string(timeout_ms) : "");
	}
};

class TransferTakenEnd : public TransferEnd,
			 public ::testing::WithParamInterface<TakenCase> {};

/* The far end calls and asks by REFER, for 5 s of reports, for a call to a
 * target that rings for longer; the call ends before that. An RTP time-out
 * tells the far end nothing: the REFER's subscription runs out while the
 * target rings (the far end, which forgot the dialog, refuses the NOTIFY
 * that says so); a far end that hangs up before it answers the first
 * NOTIFY refuses it; other ends are the REFER's last report. The target's
 * call ends after that. */
TEST_P(TransferTakenEnd, TheTargetsOutcomeFindsNoFreedCall)
{
	const TakenCase &c = GetParam();
	start_core_with(c.ends == Ends::RTP_TIMEOUT,
			c.target == Target::TIMED_OUT ? RING_MS : 0);
	add_line();

	Sipp *carol = nullptr;
	switch (c.target) {
	case Target::ANSWERED:
		carol = callee("call_uas.xml", RING_MS);
		break;
	case Target::CANCELLED:
		carol = callee("call_uas_cancel.xml");
		break;
	case Target::TIMED_OUT:
		carol = callee("call_uas_silent.xml");
		break;
	}
	Sipp *bob = caller("xfer_referrer_gone.xml", {
		"-key", "target", peer(carol->port(), "carol"),
		"-key", "bye_ms", c.ends == Ends::PEER_BYE ? "300" : "0",
		"-key", "bye_first", c.ends == Ends::PEER_BYE_FIRST ? "1" : "0",
		"-default_behaviors", "all,-abortunexp"});

	Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	const std::string id = in.str("call");
	ASSERT_TRUE(command("call.answer", id).boolean("ok"));
	Json moved = wait_event("call.transferred", id);
	ASSERT_TRUE(moved.valid()) << bob->output();
	const std::string target = moved.str("new_call");
	ASSERT_FALSE(target.empty());

	if (c.ends == Ends::LOCAL_HANGUP) {
		ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	}
	ASSERT_TRUE(wait_state(id, "ended", 0, ms(10000)).valid())
		<< bob->output();

	if (c.ends == Ends::RTP_TIMEOUT) {
		/* Nothing told the far end: the subscription runs out while
		 * the target rings. */
		EXPECT_EQ(1u, bob->wait_messages(xfer_expiry_notify, 1,
						 ms(15000)).size())
			<< bob->output();
		EXPECT_TRUE(eventually([&] {
			return logged("call: REFER's NOTIFY side closed");
		}));
	}
	else if (c.ends == Ends::PEER_BYE_FIRST) {
		/* The far end refused the NOTIFY it had left unanswered. */
		EXPECT_EQ(1u, bob->wait_messages(xfer_refused_notify, 1,
						 ms(15000)).size())
			<< bob->output();
	}
	else {
		/* The call's end was the REFER's last report. */
		EXPECT_EQ(1u, bob->wait_messages(xfer_final_notify, 1,
						 ms(15000)).size())
			<< bob->output();
	}

	if (c.target == Target::CANCELLED) {
		ASSERT_TRUE(command("call.hangup", target).boolean("ok"));
	}
	Json ended = wait_state(target, c.target == Target::ANSWERED
				? "established" : "ended", 0, ms(20000));
	ASSERT_TRUE(ended.valid()) << carol->output();
	if (c.target == Target::ANSWERED) {
		ASSERT_TRUE(command("call.hangup", target).boolean("ok"));
		ASSERT_TRUE(wait_state(target, "ended").valid());
	}
	EXPECT_TRUE(eventually([&] {
		return core.command("call.list").obj("data").obj("calls")
			       .count() == 0;
	}));
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferTakenEnd, ::testing::Values(
	TakenCase{"RtpTimeoutThenTargetAnswers", Ends::RTP_TIMEOUT,
		  Target::ANSWERED},
	TakenCase{"RtpTimeoutThenTargetCancelled", Ends::RTP_TIMEOUT,
		  Target::CANCELLED},
	TakenCase{"RtpTimeoutThenTargetTimesOut", Ends::RTP_TIMEOUT,
		  Target::TIMED_OUT},
	TakenCase{"PeerByeThenTargetCancelled", Ends::PEER_BYE,
		  Target::CANCELLED},
	TakenCase{"PeerByeFirstThenTargetAnswers", Ends::PEER_BYE_FIRST,
		  Target::ANSWERED},
	TakenCase{"LocalHangupThenTargetTimesOut", Ends::LOCAL_HANGUP,
		  Target::TIMED_OUT}), taken_name);

struct SentCase {
	const char *name;
	Ends ends;
};

std::string sent_name(const testing::TestParamInfo<SentCase> &info)
{
	return info.param.name;
}

class TransferSentEnd : public TransferEnd,
			public ::testing::WithParamInterface<SentCase> {};

/* The core transfers a call blind; the call ends while the REFER's
 * subscription waits for its outcome, and the far end's NOTIFY comes
 * after that. */
TEST_P(TransferSentEnd, ALateNotifyFindsNoFreedCall)
{
	const SentCase &c = GetParam();
	start_core_with(c.ends == Ends::RTP_TIMEOUT, 0);
	add_line();
	/* The SUBSCRIBE that ends the subscription and the BYE cross: the
	 * one that comes while sipp sends is left to its retransmission. */
	peers.push_back(std::make_unique<Sipp>("xfer_party_gone.xml",
		free_udp_port(), std::vector<std::string>{
			"-mp", std::to_string(free_udp_port()),
			"-default_behaviors", "all,-abortunexp",
			"-key", "bye_ms",
			c.ends == Ends::PEER_BYE ? "300" : "0"}));
	Sipp *bob = peers.back().get();
	const std::string id = talk_to(*bob);
	ASSERT_TRUE(command("call.transfer", id, "\"to\":\"1234\"")
		    .boolean("ok"));
	ASSERT_EQ(1u, bob->wait_messages(got_refer, 1, ms(5000)).size());

	if (c.ends == Ends::LOCAL_HANGUP) {
		ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	}
	ASSERT_TRUE(wait_state(id, "ended", 0, ms(10000)).valid())
		<< bob->output();
	/* A NOTIFY that sipp sends again, its answer having come while it
	 * sent something else, is answered again the same way. */
	const std::vector<SippMsg> answers =
		bob->wait_messages(late_notify_answered, 1, ms(10000));
	ASSERT_FALSE(answers.empty()) << bob->output();
	for (const SippMsg &a : answers)
		EXPECT_EQ(answers.front().first_line(), a.first_line())
			<< bob->output();
	EXPECT_TRUE(eventually([&] {
		return core.command("call.list").obj("data").obj("calls")
			       .count() == 0;
	}));
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferSentEnd, ::testing::Values(
	SentCase{"RtpTimeout", Ends::RTP_TIMEOUT},
	SentCase{"PeerBye", Ends::PEER_BYE},
	SentCase{"LocalHangup", Ends::LOCAL_HANGUP}), sent_name);

} // namespace
