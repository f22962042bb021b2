// Outgoing calls against sipp callees: the states as the wire tells them,
// the list and statistics, audio both ways through either jitter buffer,
// DTMF, hang-up and CANCEL, and the move to the backup proxy.
#include "call_fixture.h"

#include <cmath>
#include <thread>

namespace {

using ms = std::chrono::milliseconds;

class CallOutIntegration : public CallFixture {};

TEST_F(CallOutIntegration, StatesFollowTheWire)
{
	start_core(1);
	add_line();
	auto bob = callee("call_uas.xml", 2500);

	const size_t from = core.event_count();
	const std::string id = dial(peer(bob->port()));
	ASSERT_FALSE(id.empty());

	/* The first "call.state" comes before the reply of "call.dial". */
	const auto evs = core.events();
	size_t outgoing = 0, result = 0;
	for (size_t i = from; i < evs.size(); i++) {
		if (!outgoing && evs[i].str("ev") == "call.state")
			outgoing = i;
		if (!result && evs[i].str("ev") == "result")
			result = i;
	}
	ASSERT_TRUE(outgoing && result);
	EXPECT_LT(outgoing, result);
	EXPECT_EQ("outgoing", evs[outgoing].str("state"));
	EXPECT_EQ("out", evs[outgoing].str("dir"));
	EXPECT_EQ("l1", evs[outgoing].str("account"));
	EXPECT_EQ(id, evs[outgoing].str("call"));
	EXPECT_EQ("l1", evs[result].obj("data").str("account"));

	Json ringing = wait_state(id, "ringing");
	ASSERT_TRUE(ringing.valid());
	Json est = wait_state(id, "established");
	ASSERT_TRUE(est.valid()) << bob->output();
	EXPECT_EQ(peer(bob->port()), est.str("peer"));

	/* No statistics while it rang (2.5 s at one per second). */
	size_t est_at = 0;
	const auto all = core.events();
	for (size_t i = 0; i < all.size(); i++)
		if (all[i].text() == est.text())
			est_at = i;
	for (size_t i = 0; i < est_at; i++)
		EXPECT_NE("call.stats", all[i].str("ev"));

	Json list = core.command("call.list");
	ASSERT_TRUE(list.boolean("ok"));
	Json calls = list.obj("data").obj("calls");
	ASSERT_EQ(1u, calls.count());
	EXPECT_EQ(id, calls.obj("0").str("call"));
	EXPECT_EQ("established", calls.obj("0").str("state"));

	/* Statistics every second once established; never NaN. */
	Json stats = core.wait_for([&](const Json &ev) {
		return ev.str("ev") == "call.stats" && ev.num("rx_packets") > 0;
	}, ms(10000), est_at);
	ASSERT_TRUE(stats.valid());
	EXPECT_EQ(id, stats.str("call"));
	EXPECT_EQ("PCMU/8000/1", stats.str("codec"));
	EXPECT_FALSE(stats.boolean("secure"));
	for (const char *key : {"duration", "tx_packets", "rx_packets",
				"tx_buffer_ms", "rx_buffer_ms"})
		EXPECT_EQ(ODICT_INT, stats.type(key)) << key;
	for (const char *key : {"tx_kbps", "rx_kbps", "loss_pct", "mos"})
		EXPECT_TRUE(stats.type(key) == ODICT_DOUBLE ||
			    stats.type(key) == ODICT_INT) << key;
	EXPECT_GT(stats.dbl("mos"), 4.0);
	EXPECT_EQ(0.0, stats.dbl("loss_pct"));
	EXPECT_EQ("127.0.0.1", stats.str("local_addr").substr(0, 9));
	EXPECT_EQ("127.0.0.1", stats.str("remote_addr").substr(0, 9));
	EXPECT_EQ(std::string::npos, stats.text().find("nan"));

	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	Json ended = wait_state(id, "ended");
	ASSERT_TRUE(ended.valid());
	EXPECT_EQ("Rejected by user", ended.str("reason"));
	EXPECT_FALSE(ended.has("code"));
	EXPECT_EQ(1u, bob->wait_messages(got_bye, 1, ms(5000)).size())
		<< bob->output();
	EXPECT_EQ(0u, core.command("call.list").obj("data").obj("calls")
		  .count());
}

/* A callee that sends no audio: the statistics count what was sent, and
 * tell no loss and no quality while nothing came (a call that carries
 * nothing is no excellent call). */
TEST_F(CallOutIntegration, NoQualityWithoutPacketsReceived)
{
	start_core(1);
	add_line();
	peers.push_back(std::make_unique<Sipp>(
		"call_uas.xml", free_udp_port(), std::vector<std::string>{
			"-mp", std::to_string(free_udp_port()),
			"-key", "ring_ms", "0", "-key", "reinv_ms", "0"}));
	const Sipp &mute = *peers.back();
	const std::string id = dial(peer(mute.port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << mute.output();

	int reports = 0;
	ASSERT_TRUE(core.wait_for([&](const Json &ev) {
		reports += ev.str("ev") == "call.stats" &&
			   ev.num("tx_packets") > 0;
		return reports == 3;
	}, ms(30000)).valid());
	for (const Json &ev : core.events_named("call.stats")) {
		SCOPED_TRACE(ev.text());
		EXPECT_EQ(0, ev.num("rx_packets"));
		EXPECT_FALSE(ev.has("mos"));
		EXPECT_FALSE(ev.has("loss_pct"));
		EXPECT_TRUE(ev.has("rx_lost"));
	}
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_TRUE(wait_state(id, "ended").valid());
}

/* A sipp peer sends back what it receives: the tone that the microphone
 * file holds comes out of the speaker file at its own level and
 * frequency, through the audio path's own jitter buffer or through the
 * NetEq receive engine, and "call.stats" tells which of them served the
 * call. */
struct JitterBufferCase {
	const char *name;
	const char *audio; /* more members of the "audio" start option */
	bool neteq;
};

void PrintTo(const JitterBufferCase &c, std::ostream *os)
{
	*os << c.name;
}

class JitterBufferIntegration
	: public CallFixture,
	  public ::testing::WithParamInterface<JitterBufferCase> {};

TEST_P(JitterBufferIntegration, ToneComesBackAndTheStatisticsNameTheBuffer)
{
	const JitterBufferCase &c = GetParam();
	start_core(1, c.audio);
	add_line();
	keep_the_call_in_the_speaker_file();
	auto bob = callee();
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	/* Three reports with audio received: three seconds of the tone. */
	int reports = 0;
	ASSERT_TRUE(core.wait_for([&](const Json &ev) {
		reports += ev.str("ev") == "call.stats" &&
			   ev.num("rx_packets") > 0;
		return reports == 3;
	}, ms(30000)).valid());
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	core.stop();

	const auto stats = core.events_named("call.stats");
	ASSERT_FALSE(stats.empty());
	for (const Json &ev : stats) {
		SCOPED_TRACE(ev.text());
		EXPECT_EQ(std::string::npos, ev.text().find("nan"));
		EXPECT_EQ(std::string::npos, ev.text().find("inf"));
		EXPECT_EQ(c.neteq, ev.has("jb"));
		/* The audio path's own buffer has packets to count. */
		EXPECT_EQ(!c.neteq, ev.has("jb_packets"));
		EXPECT_EQ(ODICT_INT, ev.type("jb_delay_ms"));
		if (!c.neteq)
			continue;
		EXPECT_EQ("neteq", ev.str("jb"));
		for (const char *key : {"jb_target_ms", "interruptions"})
			EXPECT_EQ(ODICT_INT, ev.type(key)) << key;
		for (const char *key : {"expand_pct", "accelerate_pct",
					"preemptive_pct", "fec_pct"})
			EXPECT_TRUE(ev.type(key) == ODICT_DOUBLE ||
				    ev.type(key) == ODICT_INT) << key;
	}

	EXPECT_NEAR(8000, played_tone(TONE_HZ), 800);
	EXPECT_LT(played_tone(1.5 * TONE_HZ), 400);
}

INSTANTIATE_TEST_SUITE_P(Types, JitterBufferIntegration, ::testing::Values(
	JitterBufferCase{"Fixed", "", false},
	JitterBufferCase{"Neteq", R"(,"jitter_buffer":{"type":"neteq"})",
			 true}),
	[](const ::testing::TestParamInfo<JitterBufferCase> &i) {
		return std::string(i.param.name);
	});

/* "12#" goes out as six telephone events (press and release of each
 * key), which the peer sends back; "1x" sends nothing. */
TEST_F(CallOutIntegration, DtmfAsTelephoneEvents)
{
	start_core();
	add_line();
	auto bob = callee();
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	Json bad = command("call.dtmf", id, "\"digits\":\"1x\"");
	EXPECT_EQ("invalid", bad.str("error"));
	EXPECT_FALSE(logged("audio: send DTMF digit"));

	const size_t from = core.event_count();
	ASSERT_TRUE(command("call.dtmf", id, "\"digits\":\"12#\"")
		    .boolean("ok"));
	std::string keys;
	core.wait_for([&](const Json &e) {
		if (e.str("ev") == "call.dtmf" && e.str("call") == id)
			keys += e.str("key");
		return keys.size() == 3;
	}, ms(5000), from);
	EXPECT_EQ("12#", keys);

	size_t presses = 0, releases = 0;
	for (const Json &ev : core.events_named("log")) {
		const std::string msg = ev.str("msg");
		presses += msg.rfind("audio: send DTMF digit: ", 0) == 0;
		releases += msg.rfind("audio: send DTMF digit end: ", 0) == 0;
	}
	EXPECT_EQ(3u, presses);
	EXPECT_EQ(3u, releases);
}

TEST_F(CallOutIntegration, HangupCodesOutsideTheRangeAreRefused)
{
	start_core();
	add_line();
	auto bob = callee();
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "established").valid());

	for (int code : {399, 700, -1})
		EXPECT_EQ("invalid", command("call.hangup", id, "\"code\":" +
					     std::to_string(code)).str("error"))
			<< code;
	EXPECT_EQ("invalid", command("call.hangup", id, "\"code\":\"486\"")
		  .str("error"));
	EXPECT_EQ(1u, core.command("call.list").obj("data").obj("calls")
		  .count());
	EXPECT_TRUE(command("call.hangup", id, "\"code\":486").boolean("ok"));
	EXPECT_TRUE(wait_state(id, "ended").valid());
}

/* Hanging up while the callee rings cancels the INVITE. */
TEST_F(CallOutIntegration, HangupWhileRingingCancels)
{
	start_core();
	add_line();
	auto bob = callee("call_uas_cancel.xml");
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "ringing").valid()) << bob->output();

	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_TRUE(wait_state(id, "ended").valid());
	EXPECT_EQ(1u, bob->wait_messages(got_ack, 1, ms(5000)).size())
		<< bob->output();
	EXPECT_EQ(1u, received(*bob, "CANCEL").size());
}

/* The end tone follows the end of a connected call, the user's own
 * hang-up as much as the peer's; a call hung up before it was answered
 * never connected and has none. */
TEST_F(CallOutIntegration, TheUsersHangupOfAConnectedCallPlaysTheEndTone)
{
	start_core();
	add_line();
	auto bob = callee("call_uas.xml");
	const std::string id = talk_to(*bob);
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	Json ended = wait_state(id, "ended");
	ASSERT_TRUE(ended.valid());
	EXPECT_TRUE(ended.boolean("end_tone")) << ended.text();
	EXPECT_TRUE(logged("endtone: " + id + " ended"));

	auto carol = callee("call_uas_cancel.xml");
	const std::string unanswered = dial(peer(carol->port()));
	ASSERT_TRUE(wait_state(unanswered, "ringing").valid()) << carol->output();
	ASSERT_TRUE(command("call.hangup", unanswered).boolean("ok"));
	Json gone = wait_state(unanswered, "ended");
	ASSERT_TRUE(gone.valid());
	EXPECT_FALSE(gone.has("end_tone")) << gone.text();
	EXPECT_FALSE(logged("endtone: " + unanswered));
}

/* Removing the line ends its calls, and the interface hears of it. */
TEST_F(CallOutIntegration, RemovingTheLineEndsItsCalls)
{
	start_core();
	add_line();
	auto bob = callee();
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	ASSERT_TRUE(core.command("account.remove", "\"account\":\"l1\"")
		    .boolean("ok"));
	Json ended = wait_state(id, "ended");
	ASSERT_TRUE(ended.valid());
	EXPECT_EQ("User-Agent deleted", ended.str("reason"));
	EXPECT_EQ(1u, bob->wait_messages(got_bye, 1, ms(5000)).size());
	EXPECT_EQ(0u, core.command("call.list").obj("data").obj("calls")
		  .count());
}

/* 503 from the primary proxy before any ringing: the same call goes once
 * through the backup proxy; when that refuses too, the call ends. */
struct RerouteCase {
	const char *name;
	const char *backup;
	const char *end_state;
};

void PrintTo(const RerouteCase &c, std::ostream *os)
{
	*os << c.name;
}

class RerouteIntegration : public CallFixture,
			   public ::testing::WithParamInterface<RerouteCase> {};

TEST_P(RerouteIntegration, RefusedByThePrimaryGoesThroughTheBackup)
{
	const RerouteCase &c = GetParam();
	start_core();
	auto primary = callee("call_uas_503.xml");
	auto backup = callee(c.backup);
	const std::string p0 = std::to_string(primary->port());
	const std::string p1 = std::to_string(backup->port());
	Json r = core.command("account.add",
		"\"account\":{\"id\":\"l1\",\"uri\":"
		"\"sip:alice@127.0.0.1:" + p0 + "\",\"proxy\":"
		"\"sip:127.0.0.1:" + p0 + "\",\"proxy2\":"
		"\"sip:127.0.0.1:" + p1 + "\"}");
	ASSERT_TRUE(r.boolean("ok")) << r.text();

	const std::string id = dial("bob");
	Json end = wait_state(id, c.end_state);
	ASSERT_TRUE(end.valid()) << primary->output() << backup->output();
	EXPECT_TRUE(logged("trying the other server"));
	EXPECT_EQ(1u, received(*primary, "INVITE").size());
	EXPECT_EQ(1u, received(*backup, "INVITE").size());

	/* One call all along: it ends once at most, under one id. */
	const bool refused = c.end_state == std::string("ended");
	size_t ends = 0;
	for (const Json &ev : core.events_named("call.state")) {
		EXPECT_EQ(id, ev.str("call"));
		ends += ev.str("state") == "ended";
	}
	EXPECT_EQ(refused ? 1u : 0u, ends);
	EXPECT_EQ(refused ? 503 : 0, end.num("code"));

	/* The same request went on through the backup: the call's id is its
	 * Call-ID, its From and To stay, its CSeq is higher; its ACK and BYE
	 * carry that Call-ID too. */
	const SippMsg first = received(*primary, "INVITE").at(0);
	const SippMsg again = received(*backup, "INVITE").at(0);
	EXPECT_EQ(id, first.header("Call-ID"));
	EXPECT_EQ(id, again.header("Call-ID"));
	EXPECT_EQ(first.header("From"), again.header("From"));
	EXPECT_EQ(first.header("To"), again.header("To"));
	EXPECT_LT(std::stoul(first.header("CSeq")),
		  std::stoul(again.header("CSeq")));
	if (!refused) {
		ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	}
	const size_t n = refused ? 1 : 2;
	const auto later = backup->wait_messages([](const SippMsg &m) {
		return m.received && (m.is_request("ACK") || m.is_request("BYE"));
	}, n, ms(10000));
	ASSERT_EQ(n, later.size()) << backup->output();
	for (const SippMsg &m : later)
		EXPECT_EQ(id, m.header("Call-ID")) << m.text;
}

INSTANTIATE_TEST_SUITE_P(Backup, RerouteIntegration, ::testing::Values(
	RerouteCase{"BackupAnswers", "call_uas.xml", "established"},
	RerouteCase{"BackupRefuses", "call_uas_503.xml", "ended"}),
	[](const ::testing::TestParamInfo<RerouteCase> &p) {
		return std::string(p.param.name);
	});

/* A callee, or the outbound proxy, that sends the call elsewhere (3xx
 * with a Contact): the dial ends with that answer after one INVITE, and
 * the Contact is not called. Also where the answer names so many places
 * that it takes some 27 KB of a datagram. */
struct RedirectCase {
	int code;
	const char *phrase;
	bool by_proxy;
	unsigned more_contacts = 0;
};

void PrintTo(const RedirectCase &c, std::ostream *os)
{
	*os << c.code << (c.by_proxy ? " by the proxy" : "");
	if (c.more_contacts)
		*os << " with " << c.more_contacts + 1 << " places";
}

class Redirect : public CallFixture,
		 public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(Redirect, EndsTheDialWithOneInvite)
{
	const RedirectCase &c = GetParam();
	start_core();
	auto carol = callee();

	/* sipp reads a response's status code when it loads the scenario. */
	std::string scenario = read_text_file(
		std::string(SVILO_TEST_SOURCE_DIR) + "/sip/call_uas_redirect.xml");
	const std::string status = std::to_string(c.code) + " " + c.phrase;
	const std::string line = "SIP/2.0 STATUS-LINE";
	scenario.replace(scenario.find(line), line.size(), "SIP/2.0 " + status);
	const std::string contact = "Contact: <sip:carol@127.0.0.1:"
				    "[target_port]>\n";
	std::string places;
	for (unsigned i = 1; i <= c.more_contacts; i++)
		places += "Contact: <sip:carol" + std::to_string(i) +
			  "@127.0.0.1:[target_port];line=" +
			  std::string(40, 'l') + ">;q=0.5\n";
	scenario.insert(scenario.find(contact) + contact.size(), places);
	ASSERT_TRUE(write_text_file(dir.file("redirect.xml"), scenario));
	auto bob = callee(dir.file("redirect.xml"), 0, 0,
			  {"-key", "target_port", std::to_string(carol->port())});
	add_line(c.by_proxy ? ",\"proxy\":\"sip:127.0.0.1:" +
				      std::to_string(bob->port()) + "\""
			    : "");

	const std::string id = dial(peer(bob->port()));
	Json ended = wait_state(id, "ended");
	ASSERT_TRUE(ended.valid()) << bob->output();
	EXPECT_EQ(c.code, ended.num("code"));
	EXPECT_EQ(status, ended.str("reason"));
	EXPECT_TRUE(logged("call: redirect to sip:carol@127.0.0.1:" +
			   std::to_string(carol->port())));

	/* The answer was acknowledged, and nothing followed it. */
	ASSERT_EQ(1u, bob->wait_messages(got_ack, 1, ms(5000)).size())
		<< bob->output();
	EXPECT_EQ(1u, received(*bob, "INVITE").size()) << bob->output();
	EXPECT_TRUE(received(*bob, "CANCEL").empty()) << bob->output();
	EXPECT_TRUE(received(*carol, "INVITE").empty()) << carol->output();
	EXPECT_EQ(0u, core.command("call.list").obj("data").obj("calls")
		  .count());
}

INSTANTIATE_TEST_SUITE_P(Moved, Redirect, ::testing::Values(
	RedirectCase{301, "Moved Permanently", false},
	RedirectCase{302, "Moved Temporarily", false},
	RedirectCase{380, "Alternative Service", false},
	RedirectCase{302, "Moved Temporarily", true},
	RedirectCase{302, "Moved Temporarily", false, 299}),
	[](const ::testing::TestParamInfo<RedirectCase> &p) {
		return "Code" + std::to_string(p.param.code) +
		       (p.param.by_proxy ? "ByTheProxy" : "") +
		       (p.param.more_contacts ? "WithManyPlaces" : "");
	});

/* A callee behind a forking proxy, whose one phone sends the call
 * elsewhere (302) and whose other phone answers 200, 0.3 s later, with a
 * To tag of its own: the dial ends with the 302, and the 200 is
 * acknowledged and its dialog ended with a BYE. Over UDP that 200 comes
 * while the INVITE's transaction still holds the 302. The call is gone
 * when it comes: the AddressSanitizer tree runs this too. */
class RedirectThenAnswer : public CallFixture,
			   public ::testing::WithParamInterface<const char *> {
};

TEST_P(RedirectThenAnswer, TheLateAnswerIsAcknowledgedAndEnded)
{
	const bool tcp = std::string(GetParam()) == "tcp";
	transports = "udp,tcp";
	start_core();
	auto carol = callee();
	auto bob = callee("call_uas_redirect_fork.xml", 0, 0,
			  {"-m", "1", "-t", tcp ? "t1" : "u1", "-key", "target_port",
			   std::to_string(carol->port())});
	add_line();

	const std::string id = dial(peer(bob->port()) +
				    (tcp ? ";transport=tcp" : ""));
	const Json ended = wait_state(id, "ended");
	ASSERT_TRUE(ended.valid()) << bob->output();
	EXPECT_EQ(302, ended.num("code"));

	/* Its scenario ends once the ACK and the BYE with the second
	 * phone's tag came, and the BYE was answered. */
	EXPECT_EQ(0, bob->wait(ms(30000))) << bob->output();
	EXPECT_TRUE(received(*carol, "INVITE").empty());
	EXPECT_TRUE(logged("a second answer to the INVITE"));
}

INSTANTIATE_TEST_SUITE_P(Forks, RedirectThenAnswer,
	::testing::Values("udp", "tcp"),
	[](const ::testing::TestParamInfo<const char *> &p) {
		return std::string(p.param) == "tcp" ? std::string("Tcp")
						     : std::string("Udp");
	});

} // namespace
