// Attended transfer and redirect against sipp peers: the first party
// (xfer_party.xml) is put on hold while the consultation rings, gets the
// REFER with Replaces as soon as the consultation answers, and reports
// the result by NOTIFY.
#include "../call_fixture.h"

#include <thread>

namespace {

using ms = std::chrono::milliseconds;

class TransferIntegration : public CallFixture {
protected:
	Json attended(const std::string &id, const std::string &to)
	{
		return command("call.transfer", id, "\"to\":\"" + to +
			       "\",\"attended\":true");
	}

};

TEST_F(TransferIntegration, AttendedOnARingingCallIsRefused)
{
	start_core();
	add_line();
	auto bob = callee("call_uas.xml", 60000);
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "ringing").valid()) << bob->output();
	EXPECT_EQ("not_established", attended(id, "sip:carol@127.0.0.1:9")
		  .str("error"));
	EXPECT_EQ(1u, core.command("call.list").obj("data").obj("calls")
		  .count());
}

/* The consultation answers: the REFER with Replaces goes out at once and,
 * once the first party reports success, the consultation is hung up. */
TEST_F(TransferIntegration, ConsultAnswerSendsReferWithReplaces)
{
	start_core();
	add_line();
	auto bob = xfer_party();
	auto carol = callee("call_uas.xml", 1500);
	const std::string first = talk_to(*bob);

	Json r = attended(first, peer(carol->port(), "carol"));
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(first, r.obj("data").str("call"));
	const std::string consult = r.obj("data").str("consult");
	ASSERT_FALSE(consult.empty());

	EXPECT_EQ("busy", attended(first, "sip:dave@127.0.0.1:9").str("error"));
	EXPECT_EQ("busy", attended(consult, "sip:dave@127.0.0.1:9")
		  .str("error"));
	EXPECT_TRUE(call_info(first).boolean("transferring"));
	EXPECT_EQ(first, call_info(consult).str("consult_of"));

	const auto refers = bob->wait_messages(got_refer, 1, ms(15000));
	ASSERT_EQ(1u, refers.size()) << bob->output();
	const std::string refer_to = refers[0].header("Refer-To");
	EXPECT_NE(std::string::npos, refer_to.find("Replaces=" + consult))
		<< refer_to;
	EXPECT_NE(std::string::npos, refer_to.find("carol@127.0.0.1"));

	Json ended = wait_state(first, "ended");
	ASSERT_TRUE(ended.valid());
	EXPECT_FALSE(ended.has("end_tone"));
	ASSERT_TRUE(wait_state(consult, "ended").valid());
	EXPECT_EQ(1u, carol->wait_messages(got_bye, 1, ms(5000)).size());
	EXPECT_TRUE(core.events_named("call.transfer_failed").empty());
}

/* The consultation is refused: the reason reaches the interface and the
 * first call is taken off hold. */
TEST_F(TransferIntegration, RefusedConsultResumesTheFirstCall)
{
	start_core();
	add_line();
	auto bob = xfer_party();
	auto carol = callee("call_uas_503.xml");
	const std::string first = talk_to(*bob);

	ASSERT_TRUE(attended(first, peer(carol->port(), "carol"))
		    .boolean("ok"));
	Json failed = wait_event("call.transfer_failed", first);
	ASSERT_TRUE(failed.valid()) << carol->output();
	EXPECT_NE(std::string::npos, failed.str("reason").find("503"))
		<< failed.text();

	EXPECT_TRUE(eventually([&] {
		Json c = call_info(first);
		return c.valid() && !c.boolean("on_hold") &&
		       !c.boolean("transferring");
	})) << call_info(first).text();
	EXPECT_TRUE(received(*bob, "REFER").empty());
}

/* Cancelling while the consultation rings resumes the first call;
 * after its answer it is too late. */
TEST_F(TransferIntegration, CancelBeforeAndAfterTheAnswer)
{
	start_core();
	add_line();
	auto bob = xfer_party("200 OK", 60000);
	auto carol = callee("call_uas.xml", 60000);
	auto dave = callee();
	const std::string first = talk_to(*bob);

	Json r = attended(first, peer(carol->port(), "carol"));
	ASSERT_TRUE(r.boolean("ok"));
	const std::string consult = r.obj("data").str("consult");
	ASSERT_TRUE(wait_state(consult, "ringing").valid());
	ASSERT_TRUE(core.command("call.transfer_cancel",
				 "\"call\":\"" + consult + "\"")
		    .boolean("ok"));
	Json failed = wait_event("call.transfer_failed", first);
	ASSERT_TRUE(failed.valid());
	EXPECT_EQ("cancelled", failed.str("reason"));
	ASSERT_TRUE(wait_state(consult, "ended").valid());

	r = attended(first, peer(dave->port(), "dave"));
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ASSERT_EQ(1u, bob->wait_messages(got_refer, 1, ms(15000)).size());
	Json late = core.command("call.transfer_cancel",
				 "\"call\":\"" + first + "\"");
	EXPECT_EQ("too_late", late.str("error"));
	EXPECT_EQ("not_transferring", core.command("call.transfer_cancel",
		  "\"call\":\"nosuchcall\"").str("error"));
}

TEST_F(TransferIntegration, RedirectRefusals)
{
	start_core();
	add_line();
	EXPECT_EQ("not_found", core.command("call.redirect",
		  "\"call\":\"nosuchcall\",\"to\":\"123\"").str("error"));
	auto bob = callee();
	const std::string out = talk_to(*bob);
	EXPECT_EQ("not_ringing", command("call.redirect", out,
					 "\"to\":\"123\"").str("error"));
}

/* A ringing call sent to the line's voicemail: answered silently, then
 * referred to the voicemail code and the extension. */
TEST_F(TransferIntegration, RedirectToVoicemail)
{
	start_core();
	Json r = core.command("account.add", "\"account\":{\"id\":\"l1\","
			      "\"uri\":\"sip:201@127.0.0.1\",\"register\":false}");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	auto bob = caller("call_uac.xml", uac_keys({{"ruser", "201"}}));
	Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	const std::string id = in.str("call");

	EXPECT_EQ("invalid", command("call.redirect", id, "\"to\":\"1 2\"")
		  .str("error"));
	r = command("call.redirect", id, "\"to\":\"VoiceMail\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ("**097%23201", r.obj("data").str("to"));

	const auto refers = bob->wait_messages(got_refer, 1, ms(15000));
	ASSERT_EQ(1u, refers.size()) << bob->output();
	EXPECT_EQ(0u, refers[0].header("Refer-To")
		  .find("sip:**097%23201@127.0.0.1"))
		<< refers[0].header("Refer-To");
	Json ended = wait_state(id, "ended");
	ASSERT_TRUE(ended.valid());
	EXPECT_FALSE(ended.has("end_tone"));
}

} // namespace
