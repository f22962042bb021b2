// A core in this process on 127.0.0.1 with one line, placing and taking
// calls with sipp peers (tests/sip/call_*.xml). The microphone is a WAV
// file with a 1 kHz tone, the speaker a WAV file in the test's folder.
#pragma once

#include "core_harness.h"
#include "sipp.h"
#include "test_dirs.h"

#include "../../ua/src/audio_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CallFixture : public ::testing::Test {
protected:
	using ms = std::chrono::milliseconds;

	static constexpr double TONE_HZ = 1000;
	static constexpr uint32_t TONE_SRATE = 8000;
	static constexpr size_t TONE_SECONDS = 30;

	void SetUp() override
	{
		const auto tone = sine(TONE_HZ, TONE_SRATE,
				       TONE_SRATE * TONE_SECONDS, 8000);
		ASSERT_EQ(0, wav_write(mic(), AUFMT_S16LE, TONE_SRATE, 1,
				       tone.data(), tone.size() * 2));
	}

	std::string mic() const { return dir.file("mic.wav"); }
	std::string speaker() const { return dir.file("speaker.wav"); }

	/* Starts the core listening on core_port over `transports`, with
	 * the statistics timer when stats_s is not 0; audio: more members of the "audio"
	 * start option (",\"jitter_buffer\":{...}"); more: more start
	 * options (",\"sip_timeout_ms\":1000"). */
	void start_core(unsigned stats_s = 0, const std::string &audio = "",
			const std::string &more = "")
	{
		core_port = free_udp_port();
		const std::string opts =
			"{\"net_interface\":\"127.0.0.1\","
			"\"sip_listen\":\"127.0.0.1:" +
			std::to_string(core_port) +
			"\",\"transports\":\"" + transports +
			"\",\"log_level\":\"debug\","
			"\"stats_interval\":" + std::to_string(stats_s) + ","
			"\"audio\":{\"driver\":\"aufile\",\"source\":\"" +
			mic() + "\",\"player\":\"" + speaker() + "\"" + audio +
			"}," + (more.empty() ? "" : more.substr(1) + ",") +
			"\"data_dir\":\"" + dir.path() + "\"}";
		ASSERT_EQ(0, core.start(opts));
	}

	/* A line that does not register: calls go straight to the peer. */
	void add_line(const std::string &extra = "")
	{
		Json r = core.command("account.add",
				      "\"account\":{\"id\":\"l1\",\"uri\":"
				      "\"sip:alice@127.0.0.1\",\"register\":false" +
				      extra + "}");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	/* The speaker file keeps the call: no end tone takes its place
	 * when the test hangs up (the tone plays on the call's speaker,
	 * whose file it writes anew). */
	void keep_the_call_in_the_speaker_file()
	{
		Json r = core.command("settings.set", "\"key\":"
				      "\"audio.end_tone\",\"value\":false");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	static std::string peer(int port, const std::string &user = "bob")
	{
		return "sip:" + user + "@127.0.0.1:" + std::to_string(port);
	}

	/* "call.dial"; the new call's id, "" when refused. */
	std::string dial(const std::string &to)
	{
		Json r = core.command("call.dial", "\"to\":\"" + to + "\"");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		return r.obj("data").str("call");
	}

	Json command(const std::string &name, const std::string &call,
		     const std::string &args = "")
	{
		return core.command(name, "\"call\":\"" + call + "\"" +
					  (args.empty() ? "" : "," + args));
	}

	/* The first "call.state" of the call (any call when id is "") with
	 * that state, from event index `from` on. */
	Json wait_state(const std::string &id, const std::string &state,
			size_t from = 0, ms timeout = ms(15000))
	{
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       (id.empty() || ev.str("call") == id) &&
			       ev.str("state") == state;
		}, timeout, from);
	}

	Json wait_event(const std::string &name, const std::string &id,
			size_t from = 0, ms timeout = ms(15000))
	{
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == name && ev.str("call") == id;
		}, timeout, from);
	}

	/* Dials user at the peer and waits until the call is up. */
	std::string talk_to(const Sipp &p, const std::string &user = "bob")
	{
		const std::string id = dial(peer(p.port(), user));
		EXPECT_TRUE(wait_state(id, "established").valid())
			<< p.output();
		return id;
	}

	/* The call's entry of "call.list" (invalid Json when none). */
	Json call_info(const std::string &id)
	{
		Json calls = core.command("call.list").obj("data").obj("calls");
		for (size_t i = 0; i < calls.count(); i++) {
			Json c = calls.obj(std::to_string(i).c_str());
			if (c.str("call") == id)
				return c;
		}
		return Json();
	}

	/* Polls until cond holds, up to 10 s (for state that no event
	 * announces). */
	template <typename Cond> static bool eventually(Cond cond)
	{
		for (int i = 0; i < 200; i++) {
			if (cond())
				return true;
			std::this_thread::sleep_for(ms(50));
		}
		return cond();
	}

	size_t count_events(const std::string &name, const std::string &id)
	{
		size_t n = 0;
		for (const Json &ev : core.events_named(name))
			n += ev.str("call") == id;
		return n;
	}

	bool logged(const std::string &text) const
	{
		for (const Json &ev : core.events_named("log"))
			if (ev.str("msg").find(text) != std::string::npos)
				return true;
		return false;
	}

	/* The level of the tone at freq in the speaker file from its second
	 * second on, without the last 250 ms: the jitter buffer and the
	 * echo unit have settled. 0 with less than two seconds; read it
	 * after the core stopped. */
	double played_tone(double freq) const
	{
		uint32_t srate = 0;
		const auto played = wav_read(speaker(), &srate);
		if (played.size() < (size_t)srate * 2)
			return 0;
		return steady_tone_amplitude(played.data() + srate,
					     played.size() - srate - srate / 4,
					     freq, srate);
	}

	/* The core stops before its peers: a call it still holds ends with
	 * a BYE that is answered. */
	void TearDown() override
	{
		core.stop();
	}

	/* A sipp callee (call_uas.xml) that sends the audio back; it lives
	 * until the test's end. */
	Sipp *callee(const std::string &scenario = "call_uas.xml",
				     int ring_ms = 0, int reinv_ms = 0,
				     const std::vector<std::string> &more = {})
	{
		std::vector<std::string> args = {
			"-mp", std::to_string(free_udp_port()), "-rtp_echo",
			"-key", "ring_ms", std::to_string(ring_ms),
			"-key", "reinv_ms", std::to_string(reinv_ms)};
		args.insert(args.end(), more.begin(), more.end());
		peers.push_back(std::make_unique<Sipp>(scenario,
						       free_udp_port(), args));
		return peers.back().get();
	}

	/* A party that is transferred (xfer_party.xml): its final NOTIFY
	 * says frag, notify_ms after the REFER. */
	Sipp *xfer_party(const std::string &frag = "200 OK", int notify_ms = 0)
	{
		peers.push_back(std::make_unique<Sipp>("xfer_party.xml",
			free_udp_port(), std::vector<std::string>{
				"-mp", std::to_string(free_udp_port()),
				"-key", "frag", frag,
				"-key", "notify_ms", std::to_string(notify_ms)}));
		return peers.back().get();
	}

	/* A sipp caller of scenario toward the core, with keywords. */
	Sipp *caller(const std::string &scenario,
				     const std::vector<std::string> &more = {},
				     int calls = 1)
	{
		std::vector<std::string> args = {
			"-m", std::to_string(calls), "-l", std::to_string(calls),
			"-r", "100", "-mp", std::to_string(free_udp_port())};
		args.insert(args.end(), more.begin(), more.end());
		peers.push_back(std::make_unique<Sipp>(
			scenario, free_udp_port(), args,
			"127.0.0.1:" + std::to_string(core_port)));
		return peers.back().get();
	}

	/* The keywords of call_uac.xml with one of them changed. */
	static std::vector<std::string> uac_keys(
		const std::vector<std::pair<std::string, std::string>> &set = {})
	{
		std::vector<std::pair<std::string, std::string>> keys = {
			{"ruser", "alice"}, {"vbranch", "z9hG4bK"},
			{"pt", "0"}, {"rtpmap", "PCMU/8000"},
			{"proto", "RTP/AVP"}, {"attr", "a=sendrecv"},
			{"hdr", "X-Test: 1"}, {"fuser", "bob"}};
		for (const auto &s : set)
			for (auto &k : keys)
				if (k.first == s.first)
					k.second = s.second;
		std::vector<std::string> args;
		for (const auto &k : keys) {
			args.push_back("-key");
			args.push_back(k.first);
			args.push_back(k.second);
		}
		return args;
	}

	/* The requests of one method the peer received, each transaction
	 * once. */
	static std::vector<SippMsg> received(const Sipp &p,
					     const std::string &method)
	{
		return p.wait_messages([&](const SippMsg &m) {
			return m.received && m.is_request(method);
		}, 0, ms(0));
	}

	/* The responses with one code that the peer sent or received, each
	 * transaction once. */
	static std::vector<SippMsg> responses(const Sipp &p, int code,
					      bool received)
	{
		return p.wait_messages([&](const SippMsg &m) {
			return m.received == received && m.is_response(code);
		}, 0, ms(0));
	}

	int core_port = 0;
	std::string transports = "udp";
	TempDir dir;
	std::vector<std::unique_ptr<Sipp>> peers;
	CoreHarness core;
};
