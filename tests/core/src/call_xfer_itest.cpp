// Transfers against sipp peers: the blind REFER that the core sends and
// the NOTIFYs that follow it, a REFER that the peer sends, and an INVITE
// that replaces an existing call.
#include "call_fixture.h"

#include <thread>

namespace {

using ms = std::chrono::milliseconds;

class CallTransferIntegration : public CallFixture {
protected:
	Sipp *transferee(const std::string &frag)
	{
		return callee("call_uas_refer.xml", 0, 0,
			      {"-key", "frag", frag});
	}
};

std::string tag_of(const std::string &hdr)
{
	const size_t at = hdr.find(";tag=");
	if (at == std::string::npos)
		return "";
	const size_t v = at + 5;
	return hdr.substr(v, hdr.find(';', v) - v);
}

bool got_200(const SippMsg &m)
{
	return m.received && m.is_response(200);
}

/* Blind transfer: the REFER names the target on the line's host and
 * the line as the referrer; a final sipfrag of 200 ends the call. */
TEST_F(CallTransferIntegration, BlindTransferSucceeds)
{
	start_core();
	add_line();
	auto bob = transferee("200 OK");
	const std::string id = talk_to(*bob);

	EXPECT_EQ("invalid", command("call.transfer", id, "\"to\":\"12 34\"")
		  .str("error"));
	ASSERT_TRUE(command("call.transfer", id, "\"to\":\"1234\"")
		    .boolean("ok"));

	Json ended = wait_state(id, "ended");
	ASSERT_TRUE(ended.valid()) << bob->output();
	EXPECT_EQ("Call transfered", ended.str("reason"));
	EXPECT_FALSE(ended.has("end_tone"));
	EXPECT_EQ(1u, bob->wait_messages(got_bye, 1, ms(5000)).size());

	const auto refers = received(*bob, "REFER");
	ASSERT_EQ(1u, refers.size());
	EXPECT_EQ("sip:1234@127.0.0.1", refers[0].header("Refer-To"));
	EXPECT_EQ("sip:alice@127.0.0.1", refers[0].header("Referred-by"));
	EXPECT_EQ(2u, responses(*bob, 200, true).size())
		<< "both NOTIFYs answered 200";
	EXPECT_TRUE(core.events_named("call.transfer_failed").empty());
}

/* A final sipfrag of 486: the transfer failed, the call stays. */
TEST_F(CallTransferIntegration, BlindTransferRefusedKeepsTheCall)
{
	start_core();
	add_line();
	auto bob = transferee("486 Busy Here");
	const std::string id = talk_to(*bob);
	ASSERT_TRUE(command("call.transfer", id, "\"to\":\"sip:carol@"
			    "127.0.0.1\"").boolean("ok"));

	Json failed = wait_event("call.transfer_failed", id);
	ASSERT_TRUE(failed.valid()) << bob->output();
	EXPECT_EQ("486 Busy Here", failed.str("reason"));
	std::this_thread::sleep_for(ms(300));
	Json calls = core.command("call.list").obj("data").obj("calls");
	ASSERT_EQ(1u, calls.count());
	EXPECT_EQ("established", calls.obj("0").str("state"));
	EXPECT_EQ("sip:carol@127.0.0.1",
		  received(*bob, "REFER")[0].header("Refer-To"));

	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_EQ(1u, bob->wait_messages(got_bye, 1, ms(5000)).size());
}

/* The peer asks by REFER that the core call a third party: 202, a
 * NOTIFY "100 Trying", the new call, and a NOTIFY "200 OK" once it is
 * answered. The new call takes the focus as a dialled call would: it is
 * not held and audio flows both ways (the target sends back what it
 * gets). */
TEST_F(CallTransferIntegration, ReferFromThePeerPlacesTheCall)
{
	start_core();
	add_line();
	/* The speaker file keeps the call's audio, not a tone after it. */
	ASSERT_TRUE(core.command("settings.set", R"("key":"audio.end_tone",)"
				 R"("value":false)").boolean("ok"));
	auto carol = callee();
	auto bob = callee("call_uas_referrer.xml", 0, 0,
			  {"-key", "target", peer(carol->port(), "carol")});
	const std::string id = talk_to(*bob);

	Json moved = wait_event("call.transferred", id);
	ASSERT_TRUE(moved.valid()) << bob->output();
	EXPECT_TRUE(moved.boolean("ok"));
	EXPECT_EQ("<" + peer(carol->port(), "carol") + ">", moved.str("to"));
	const std::string new_call = moved.str("new_call");
	ASSERT_FALSE(new_call.empty());
	ASSERT_TRUE(wait_state(new_call, "established").valid())
		<< carol->output();

	const auto notifies = bob->wait_messages(got_notify, 2, ms(10000));
	ASSERT_EQ(2u, notifies.size()) << bob->output();
	EXPECT_NE(std::string::npos,
		  notifies[0].text.find("\nSIP/2.0 100 Trying"));
	EXPECT_EQ(0u, notifies[0].header("Subscription-State").find("active"));
	EXPECT_NE(std::string::npos, notifies[1].text.find("\nSIP/2.0 200 OK"));
	EXPECT_EQ(0u, notifies[1].header("Subscription-State")
		  .find("terminated"));
	EXPECT_EQ("message/sipfrag", notifies[0].header("Content-Type"));
	EXPECT_EQ(1u, responses(*bob, 202, true).size());

	/* The transferor hangs up; the new call stays, not held. */
	ASSERT_TRUE(wait_state(id, "ended").valid());
	std::this_thread::sleep_for(ms(3500));
	Json calls = core.command("call.list").obj("data").obj("calls");
	ASSERT_EQ(1u, calls.count());
	EXPECT_EQ(new_call, calls.obj("0").str("call"));
	EXPECT_FALSE(calls.obj("0").boolean("on_hold"));
	const auto invites = received(*carol, "INVITE");
	ASSERT_EQ(1u, invites.size());
	EXPECT_NE(std::string::npos, invites[0].text.find("a=sendrecv"));

	core.stop();
	EXPECT_NEAR(8000, played_tone(TONE_HZ), 800);
}

/* A NOTIFY answered 491 (it overtook the REFER's 202 through a proxy)
 * goes again once, after a random wait of at most 2 s, and the next one
 * waits for it: the transferor, who refuses the first NOTIFY of each
 * state, hears that the transfer succeeded and hangs up, and the
 * transfer is not reported failed. The target answers after 4 s, so that
 * the trying state goes again before the final one. */
TEST_F(CallTransferIntegration, ANotifyAnswered491IsSentAgainOnce)
{
	start_core();
	add_line();
	auto carol = callee("call_uas.xml", 4000);
	auto bob = callee("call_uas_referrer_491.xml", 0, 0,
			  {"-key", "target", peer(carol->port(), "carol")});
	const std::string id = talk_to(*bob);
	Json moved = wait_event("call.transferred", id);
	ASSERT_TRUE(moved.valid()) << bob->output();
	const std::string new_call = moved.str("new_call");
	ASSERT_TRUE(wait_state(new_call, "established").valid());

	/* the transferor heard the end and hung up */
	ASSERT_TRUE(wait_state(id, "ended", 0, ms(20000)).valid())
		<< bob->output();
	const auto notifies = bob->wait_messages(got_notify, 4, ms(5000));
	ASSERT_EQ(4u, notifies.size()) << bob->output();
	const char *frags[] = {"SIP/2.0 100 Trying", "SIP/2.0 100 Trying",
			       "SIP/2.0 200 OK", "SIP/2.0 200 OK"};
	for (size_t i = 0; i < 4; i++) {
		EXPECT_NE(std::string::npos, notifies[i].text.find(
			std::string("\n") + frags[i])) << i;
		EXPECT_EQ(notifies[0].header("Event"), notifies[i].header("Event"));
		EXPECT_EQ(i < 2 ? 0u : std::string::npos, notifies[i]
			  .header("Subscription-State").find("active")) << i;
	}
	EXPECT_NE(notifies[0].header("CSeq"), notifies[1].header("CSeq"));
	EXPECT_EQ(0u, notifies[3].header("Subscription-State").find("terminated"));

	size_t again = 0;
	for (const Json &ev : core.events_named("log")) {
		const std::string line = ev.str("msg");
		const size_t at = line.find("call: NOTIFY refused with 491, sent "
					    "again in ");
		if (at == std::string::npos)
			continue;
		again++;
		EXPECT_LE(std::stoi(line.substr(line.find(" in ") + 4)), 2000)
			<< line;
	}
	EXPECT_EQ(2u, again);
	EXPECT_TRUE(core.events_named("call.transfer_failed").empty());
	Json calls = core.command("call.list").obj("data").obj("calls");
	ASSERT_EQ(1u, calls.count());
	EXPECT_EQ(new_call, calls.obj("0").str("call"));
}

/* An INVITE whose Replaces names a call in progress takes its place: the
 * old call ends, the new one rings. */
TEST_F(CallTransferIntegration, InviteWithReplacesTakesThePlaceOfACall)
{
	start_core();
	add_line();
	auto bob = caller("call_uac.xml", uac_keys());
	Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	const std::string old_id = in.str("call");
	ASSERT_TRUE(command("call.answer", old_id).boolean("ok"));
	ASSERT_TRUE(wait_state(old_id, "established").valid());

	const auto ok = bob->wait_messages(got_200, 1, ms(5000));
	ASSERT_EQ(1u, ok.size());
	const std::string to_tag = tag_of(ok[0].header("To"));
	const std::string from_tag = tag_of(ok[0].header("From"));
	ASSERT_FALSE(to_tag.empty());

	auto carol = caller("call_uac.xml", uac_keys({{"hdr",
		"Replaces: " + old_id + ";to-tag=" + to_tag + ";from-tag=" +
		from_tag}}));
	Json ended = wait_state(old_id, "ended");
	ASSERT_TRUE(ended.valid()) << carol->output();
	EXPECT_NE(std::string::npos, ended.str("reason").find(" replaced"));
	EXPECT_EQ(1u, bob->wait_messages(got_bye, 1, ms(5000)).size());

	Json replacing = core.wait_for([&](const Json &ev) {
		return ev.str("ev") == "call.state" &&
		       ev.str("state") == "incoming" &&
		       ev.str("call") != old_id;
	}, ms(5000));
	ASSERT_TRUE(replacing.valid());
	EXPECT_TRUE(command("call.hangup", replacing.str("call"))
		    .boolean("ok"));
}

} // namespace
