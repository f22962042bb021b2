// Conferences against real peers: local mixing of two sipp callees, the
// mix heard through two other cores (each hears the others, never
// itself), every leg of a local conference of 2, 4 and 8 sent one packet
// per packet time, and the server conference against a sipp factory and
// room.
#include "../call_fixture.h"
#include "../paced_rtp_peer.h"

#include "core_process.h"

#include <cstdio>
#include <thread>

namespace {

using ms = std::chrono::milliseconds;

class ConferenceIntegration : public CallFixture {
protected:
	/* Both calls flagged for the mix and off hold. */
	bool mixed(const std::string &a, const std::string &b)
	{
		return eventually([&] {
			Json ca = call_info(a), cb = call_info(b);
			return ca.boolean("conference") &&
			       cb.boolean("conference") &&
			       !ca.boolean("on_hold") && !cb.boolean("on_hold");
		});
	}

	static std::vector<std::string> ids(const Json &arr)
	{
		std::vector<std::string> out;
		for (size_t i = 0; i < arr.count(); i++)
			out.push_back(arr.str(std::to_string(i).c_str()));
		return out;
	}

	Json changed(size_t from, const std::function<bool(const Json &)> &f,
		     ms timeout = ms(15000))
	{
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "conference.changed" && f(ev);
		}, timeout, from);
	}

	void server_mode(const std::string &factory)
	{
		for (const auto &kv : {std::make_pair("calls.conference",
						      std::string("server")),
				       std::make_pair("calls.conference_factory",
						      factory)}) {
			Json r = core.command("settings.set", "\"key\":\"" +
				std::string(kv.first) + "\",\"value\":\"" +
				kv.second + "\"");
			ASSERT_TRUE(r.boolean("ok")) << r.text();
		}
	}

	Json fallback(size_t from, ms timeout = ms(15000))
	{
		return core.wait_for([](const Json &ev) {
			return ev.str("ev") == "conference.fallback";
		}, timeout, from);
	}
};

TEST_F(ConferenceIntegration, LocalMergeOfTwoCalls)
{
	start_core();
	add_line();
	auto bob = callee();
	auto carol = callee();
	auto dave = callee("call_uas.xml", 60000);
	const std::string a = talk_to(*bob);
	const std::string b = talk_to(*carol, "carol");
	EXPECT_TRUE(eventually([&] { return call_info(a).boolean("on_hold"); }));

	const std::string ringing = dial(peer(dave->port(), "dave"));
	ASSERT_TRUE(wait_state(ringing, "ringing").valid());
	Json r = core.command("conference.merge", "\"calls\":[\"" + a +
			      "\",\"" + ringing + "\"]");
	EXPECT_EQ("no_call", r.str("error"));
	EXPECT_FALSE(call_info(a).boolean("conference"));
	EXPECT_TRUE(core.events_named("conference.changed").empty());
	ASSERT_TRUE(command("call.hangup", ringing).boolean("ok"));
	ASSERT_TRUE(wait_state(ringing, "ended").valid());

	const size_t from = core.event_count();
	r = core.command("conference.merge");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	Json ev = changed(from, [](const Json &) { return true; });
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ("local", ev.str("mode"));
	auto got = ids(ev.obj("calls"));
	std::sort(got.begin(), got.end());
	auto want = std::vector<std::string>{a, b};
	std::sort(want.begin(), want.end());
	EXPECT_EQ(want, got);
	EXPECT_TRUE(mixed(a, b));

	Json list = core.command("conference.list").obj("data");
	EXPECT_EQ(2u, list.obj("calls").count());

	/* Split a off: it alone is active, b stays flagged and is held. */
	ASSERT_TRUE(command("conference.split", a).boolean("ok"));
	EXPECT_TRUE(eventually([&] {
		Json ca = call_info(a), cb = call_info(b);
		return !ca.boolean("conference") && !ca.boolean("on_hold") &&
		       cb.boolean("conference") && cb.boolean("on_hold");
	}));
	ASSERT_TRUE(command("conference.add", a).boolean("ok"));
	EXPECT_TRUE(mixed(a, b));

	ASSERT_TRUE(core.command("conference.end").boolean("ok"));
	Json ea = wait_state(a, "ended"), eb = wait_state(b, "ended");
	ASSERT_TRUE(ea.valid() && eb.valid());
	EXPECT_FALSE(ea.has("end_tone"));
	EXPECT_FALSE(eb.has("end_tone"));
	EXPECT_EQ("not_enough_calls", core.command("conference.merge")
		  .str("error"));
	EXPECT_EQ(0u, core.command("conference.list").obj("data")
		  .obj("calls").count());
}

/* Two other cores take part; each plays its own tone. Through the mix
 * each hears the other's tone and this core's, never its own. */
TEST_F(ConferenceIntegration, EachPartyHearsTheOthersNotItself)
{
	struct Party {
		double hz;
		std::string mic, speaker;
		int port;
		std::unique_ptr<CoreProcess> core;
		TempDir data;
	};
	Party parties[2] = {{600, "", "", 0, nullptr, {}},
			    {1400, "", "", 0, nullptr, {}}};
	start_core();
	add_line();
	for (Party &p : parties) {
		p.mic = p.data.file("mic.wav");
		p.speaker = p.data.file("speaker.wav");
		const auto tone = sine(p.hz, TONE_SRATE,
				       TONE_SRATE * TONE_SECONDS, 8000);
		ASSERT_EQ(0, wav_write(p.mic, AUFMT_S16LE, TONE_SRATE, 1,
				       tone.data(), tone.size() * 2));
		p.port = free_udp_port();
		p.core = std::make_unique<CoreProcess>();
		ASSERT_EQ(0, p.core->start_with(
			"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			"\"127.0.0.1:" + std::to_string(p.port) + "\","
			"\"transports\":\"udp\",\"audio\":{\"driver\":"
			"\"aufile\",\"source\":\"" + p.mic + "\",\"player\":\"" +
			p.speaker + "\"},\"data_dir\":\"" + p.data.path() +
			"\"}"));
		Json r = p.core->command("account.add", "\"account\":{\"id\":"
			"\"l1\",\"uri\":\"sip:peer@127.0.0.1\",\"register\":false}",
			ms(15000));
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		/* The speaker file keeps the call, not an end tone. */
		r = p.core->command("settings.set", "\"key\":"
				    "\"audio.end_tone\",\"value\":false");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	std::string calls[2];
	for (int i = 0; i < 2; i++) {
		calls[i] = dial(peer(parties[i].port, "peer"));
		Json in = parties[i].core->wait_for([](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("state") == "incoming";
		}, ms(15000));
		ASSERT_TRUE(in.valid());
		ASSERT_TRUE(parties[i].core->command("call.answer",
			"\"call\":\"" + in.str("call") + "\"").boolean("ok"));
		ASSERT_TRUE(wait_state(calls[i], "established").valid());
	}
	ASSERT_TRUE(core.command("conference.merge").boolean("ok"));
	ASSERT_TRUE(mixed(calls[0], calls[1]));
	std::this_thread::sleep_for(ms(4000));
	for (Party &p : parties)
		ASSERT_TRUE(p.core->stop());

	for (int i = 0; i < 2; i++) {
		uint32_t srate = 0;
		const auto heard = wav_read(parties[i].speaker, &srate);
		const size_t tail = (size_t)srate * 2;
		ASSERT_GT(heard.size(), tail + srate / 4);
		const int16_t *s = heard.data() + heard.size() - tail - srate / 4;
		const double own = steady_tone_amplitude(s, tail,
							 parties[i].hz, srate);
		const double other = steady_tone_amplitude(
			s, tail, parties[1 - i].hz, srate);
		const double here = steady_tone_amplitude(s, tail, TONE_HZ,
							  srate);
		std::printf("conference party %d: other %.0f, this core %.0f, "
			    "itself %.0f\n", i, other, here, own);
		EXPECT_GT(other, 1000) << "party " << i << " hears the other";
		EXPECT_GT(here, 1000) << "party " << i << " hears this core";
		EXPECT_LT(own, other / 20) << "party " << i << " hears itself";
	}
}

/* Each leg's peer sends 50 packets a second on its own clock; merged
 * with the others, every leg must be sent as many: the mix of the other
 * legs may never hold up a leg's sending (the legs share one packet
 * clock here, so a wait for one leg's partners delays all the others,
 * and a clock that fell behind never catches up). Counted over 10 s once
 * the conference settled; the legs are ended between the sizes. */
TEST_F(ConferenceIntegration, EveryLegIsSentOnePacketPerPacketTime)
{
	using clock = PacedRtpPeer::clock;
	constexpr size_t PER_SECOND = 50, SECONDS = 10;
	constexpr size_t EXPECTED = PER_SECOND * SECONDS;
	constexpr size_t TOLERANCE = EXPECTED / 50;          /* 2 % */
	/* The file source and player run on the process's packet clock,
	 * which never loses time: what a leg is not sent, its mix held
	 * back. */
	start_core();
	add_line();

	for (const size_t legs : {2u, 4u, 8u}) {
		SCOPED_TRACE(std::to_string(legs) + " legs");
		TempDir scenarios;
		std::vector<std::unique_ptr<PacedRtpPeer>> media;
		std::vector<std::string> calls;
		for (size_t i = 0; i < legs; i++) {
			media.push_back(std::make_unique<PacedRtpPeer>());
			ASSERT_TRUE(media.back()->ok());
			const std::string sc = scenario_with_media_port(
				scenarios, "call_uas.xml", media.back()->port());
			ASSERT_FALSE(sc.empty());
			Sipp *p = callee(sc);
			calls.push_back(talk_to(*p, "leg" + std::to_string(i)));
			ASSERT_FALSE(calls.back().empty());
		}
		ASSERT_TRUE(core.command("conference.merge").boolean("ok"));
		for (const std::string &c : calls)
			ASSERT_TRUE(eventually([&] {
				Json ci = call_info(c);
				return ci.boolean("conference") &&
				       !ci.boolean("on_hold");
			})) << c;

		std::this_thread::sleep_for(ms(2000));
		const clock::time_point from = clock::now();
		std::this_thread::sleep_for(std::chrono::seconds(SECONDS));
		const clock::time_point to = clock::now();
		for (size_t i = 0; i < legs; i++) {
			const size_t got = media[i]->received(from, to);
			const size_t gave = media[i]->sent(from, to);
			std::printf("conference of %zu, leg %zu: sent %zu, "
				    "received %zu packets in %zu s\n", legs, i,
				    got, gave, SECONDS);
			EXPECT_NEAR((double)EXPECTED, (double)gave,
				    (double)TOLERANCE) << "leg " << i;
			EXPECT_NEAR((double)EXPECTED, (double)got,
				    (double)TOLERANCE) << "leg " << i;
		}

		const size_t from_ev = core.event_count();
		ASSERT_TRUE(core.command("conference.end").boolean("ok"));
		for (const std::string &c : calls)
			ASSERT_TRUE(wait_state(c, "ended", from_ev).valid()) << c;
	}
}

/* The factory answers without a focus: the calls are mixed here. */
TEST_F(ConferenceIntegration, FactoryWithoutFocusFallsBackToLocal)
{
	start_core();
	add_line();
	auto bob = callee();
	auto carol = callee();
	auto factory = callee();
	const std::string a = talk_to(*bob);
	const std::string b = talk_to(*carol, "carol");
	server_mode(peer(factory->port(), "svconf-adhoc"));

	const size_t from = core.event_count();
	Json r = core.command("conference.merge");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	Json fb = fallback(from);
	ASSERT_TRUE(fb.valid()) << factory->output();
	EXPECT_EQ("no_focus", fb.str("reason"));
	EXPECT_TRUE(mixed(a, b));
	EXPECT_EQ("local", core.command("conference.list").obj("data")
		  .str("mode"));
}

/* No answer within 8 s: the calls are mixed here. */
TEST_F(ConferenceIntegration, SilentFactoryTimesOut)
{
	start_core();
	add_line();
	auto bob = callee();
	auto carol = callee();
	auto factory = callee("call_uas.xml", 60000);
	const std::string a = talk_to(*bob);
	const std::string b = talk_to(*carol, "carol");
	server_mode(peer(factory->port(), "svconf-adhoc"));

	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("conference.merge").boolean("ok"));
	Json calling = changed(from, [](const Json &ev) {
		return ev.str("mode") == "server";
	});
	ASSERT_TRUE(calling.valid());
	EXPECT_FALSE(calling.boolean("ready"));
	const auto invites = factory->wait_messages(got_invite, 1, ms(5000));
	ASSERT_EQ(1u, invites.size());
	EXPECT_EQ(0u, invites[0].first_line().find(
		"INVITE " + peer(factory->port(), "svconf-adhoc")));

	Json fb = fallback(from, ms(30000));
	ASSERT_TRUE(fb.valid());
	EXPECT_EQ("factory_timeout", fb.str("reason"));
	EXPECT_TRUE(mixed(a, b));
}

TEST_F(ConferenceIntegration, CallsOfTwoLinesAreRefused)
{
	start_core();
	add_line();
	Json r = core.command("account.add", "\"account\":{\"id\":\"l2\","
			      "\"uri\":\"sip:alice2@127.0.0.1\",\"register\":false}");
	ASSERT_TRUE(r.boolean("ok"));
	auto bob = callee();
	auto carol = callee();
	const std::string a = talk_to(*bob);
	r = core.command("call.dial", "\"to\":\"" +
			 peer(carol->port(), "carol") + "\",\"account\":\"l2\"");
	ASSERT_TRUE(r.boolean("ok"));
	const std::string b = r.obj("data").str("call");
	ASSERT_TRUE(wait_state(b, "established").valid());
	server_mode("svconf-adhoc");

	r = core.command("conference.merge");
	EXPECT_EQ("not_same_line", r.str("error"));
	EXPECT_FALSE(call_info(a).boolean("conference"));
	EXPECT_EQ("local", core.command("conference.list").obj("data")
		  .str("mode"));
}

/* A room: the calls are referred into it and its documents list the
 * participants; a stale version is ignored. */
TEST_F(ConferenceIntegration, RoomListsItsParticipants)
{
	start_core();
	add_line();
	peers.push_back(std::make_unique<Sipp>("conf_focus.xml",
		free_udp_port(), std::vector<std::string>{
			"-mp", std::to_string(free_udp_port())}));
	Sipp *focus = peers.back().get();
	const std::string room_uri = "sip:adhoc-77@127.0.0.1:" +
				     std::to_string(focus->port());
	Sipp *bob = xfer_party();
	Sipp *carol = xfer_party();
	const std::string a = talk_to(*bob);
	const std::string b = talk_to(*carol, "carol");
	server_mode(peer(focus->port(), "svconf-adhoc"));

	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("conference.merge").boolean("ok"));
	Json ready = changed(from, [](const Json &ev) {
		return ev.boolean("ready");
	});
	ASSERT_TRUE(ready.valid()) << focus->output();
	EXPECT_EQ("server", ready.str("mode"));
	for (Sipp *p : {bob, carol}) {
		const auto refers = p->wait_messages(got_refer, 1, ms(10000));
		ASSERT_EQ(1u, refers.size()) << p->output();
		EXPECT_EQ(room_uri, refers[0].header("Refer-To"));
	}

	Json six = changed(from, [](const Json &ev) {
		return ev.obj("participants").count() == 4;
	});
	ASSERT_TRUE(six.valid()) << focus->output();
	/* The calls were moved in newest first: carol, then bob. */
	Json parts = six.obj("participants");
	EXPECT_TRUE(parts.obj("0").boolean("self"));
	EXPECT_EQ("Conference", parts.obj("0").str("name"));
	EXPECT_EQ("sip:carol@127.0.0.1", parts.obj("1").str("id"));
	EXPECT_EQ("carol", parts.obj("1").str("name"))
		<< "\"Outbound Call\" keeps the moved call's name";
	EXPECT_FALSE(parts.obj("1").boolean("self"));
	EXPECT_EQ("Bob B", parts.obj("2").str("name"));
	EXPECT_EQ("on-hold", parts.obj("2").str("status"));
	EXPECT_EQ("", parts.obj("3").str("name"));

	for (const Json &ev : core.events_named("conference.changed"))
		EXPECT_NE(1u, ev.obj("participants").count())
			<< "the stale version 3 was taken";
	EXPECT_EQ("not_found", core.command("conference.remove",
		  "\"participant\":\"sip:adhoc-77@127.0.0.1;leg=1\"")
		  .str("error"));
	EXPECT_EQ("invalid", core.command("conference.remove").str("error"));

	/* Removing bob: a REFER with method BYE to the room; the room's
	 * refusal is reported with its status, a status line whose code is
	 * past 699 never. */
	Json r = core.command("conference.remove",
			      "\"participant\":\"sip:bob@127.0.0.1\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	Json refused = core.wait_for([](const Json &ev) {
		return ev.str("ev") == "conference.remove_failed";
	}, ms(10000), from);
	ASSERT_TRUE(refused.valid()) << focus->output();
	EXPECT_EQ("sip:bob@127.0.0.1", refused.str("participant"));
	EXPECT_EQ(403, refused.num("code"));
	const auto removal = focus->wait_messages(got_refer, 1, ms(5000));
	ASSERT_EQ(1u, removal.size());
	EXPECT_EQ("<sip:bob@127.0.0.1;method=BYE>",
		  removal[0].header("Refer-To"));
	EXPECT_EQ("<sip:alice@127.0.0.1>", removal[0].header("Referred-By"));

	ASSERT_TRUE(core.command("conference.end").boolean("ok"));
	EXPECT_TRUE(changed(from, [](const Json &ev) {
		return ev.str("mode") == "local";
	}).valid());
}

} // namespace
