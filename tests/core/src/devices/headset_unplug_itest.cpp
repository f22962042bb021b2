// A USB headset taken into use and pulled out during an echo call, on a
// PulseAudio server of the test's own that makes each new device its
// default, as desktops do: the call's audio goes on through the devices
// that remain, the core refuses the device that is gone (a choice of it
// changes nothing and stops nothing), and the next call carries audio
// both ways. The remaining microphone hears a steady tone; the remaining
// speaker is listened to through its monitor.
#include "../call_fixture.h"
#include "pulse_devices.h"

#include <set>

namespace {

using namespace std::chrono_literals;

constexpr unsigned MIC_HZ = 700;
/* The echoed tone, well above what a silent speaker carries. */
constexpr double HEARD = 150;

class HeadsetUnplugIntegration : public CallFixture {
protected:
	void SetUp() override
	{
		CallFixture::SetUp();
		ASSERT_TRUE(pulse_.ok());
		ASSERT_TRUE(builtin_.ok());
		ASSERT_EQ(0, system("pactl set-default-source builtin_mic"));
		core_port = free_udp_port();
		const std::string opts =
			"{\"net_interface\":\"127.0.0.1\","
			"\"sip_listen\":\"127.0.0.1:" + std::to_string(core_port) +
			"\",\"transports\":\"udp\","
			"\"log_level\":\"debug\",\"stats_interval\":1,"
			"\"audio\":{\"driver\":\"coreaudio\",\"source\":\"\","
			"\"player\":\"\"},\"data_dir\":\"" + dir.path() + "\"}";
		ASSERT_EQ(0, core.start(opts));
		ASSERT_TRUE(core.wait_event("audio.mic", 10s).valid());
		add_line();
	}

	/* The headset plugged in, and made the system's default as it comes
	 * when made_default, as desktops do; its "audio.device" event once it
	 * has both directions (the server may add its input a poll after
	 * its output, told as the device changed). */
	Json plug(bool made_default)
	{
		const size_t from = core.event_count();
		if (made_default) {
			EXPECT_TRUE(headset_.switch_on_connect());
		}
		EXPECT_TRUE(headset_.plug_headset("usb-Acme_USB-00", "USBHeadset"));
		Json added = core.wait_for([](const Json &ev) {
			return ev.str("ev") == "audio.device" &&
			       ev.str("action") == "added" &&
			       !ev.str("input").empty() &&
			       !ev.str("output").empty();
		}, 20s, from);
		EXPECT_TRUE(added.valid());
		return added;
	}

	/* The headset plugged in, made the system's default and chosen for
	 * both directions; its "audio.device" event. The speaker that
	 * remains is listened to from then on. */
	Json plug_and_use()
	{
		Json added = plug(true);
		ear_ = std::make_unique<SinkEar>("testsink");
		EXPECT_TRUE(ear_->ok());
		Json r = core.command("audio.select",
				      "\"source\":{\"name\":\"" + added.str("input") +
				      "\"},\"player\":{\"name\":\"" +
				      added.str("output") + "\"}");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		return added;
	}

	/* The call's statistics once it sent more than `sent` packets and
	 * received more than `received`, from event index `from` on. */
	Json stats_past(const std::string &id, int64_t sent, int64_t received,
			size_t from = 0)
	{
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "call.stats" && ev.str("call") == id &&
			       ev.num("tx_packets") > sent &&
			       ev.num("rx_packets") > received;
		}, 30s, from);
	}

	/* The call's capture (the one stream on a microphone): the sound
	 * server's index of it and its source's name, "" when none. */
	static std::string capture()
	{
		FILE *p = popen("pactl list short source-outputs | while read -r o s"
				" rest; do pactl list short sources | awk -v s=$s"
				" -v o=$o '$1 == s && $2 !~ /monitor$/ {print o, $2}';"
				" done", "r");
		if (!p)
			return "";
		char line[256] = "";
		if (!fgets(line, sizeof(line), p))
			line[0] = 0;
		pclose(p);
		line[strcspn(line, "\n")] = 0;
		return line;
	}

	static std::string capture_source()
	{
		const std::string c = capture();
		return c.substr(c.find(' ') + 1);
	}

	/* The "audio.device" event of a device gone, from event index from
	 * on. */
	Json removed_since(size_t from)
	{
		return core.wait_for([](const Json &ev) {
			return ev.str("ev") == "audio.device" &&
			       ev.str("action") == "removed";
		}, 20s, from);
	}

	std::string selected(const char *kind)
	{
		return core.command("audio.devices").obj("data").obj("selected")
			.obj(kind).str("name");
	}

	PulseServer pulse_;
	ToneMic builtin_{"builtin_mic", "BuiltinMic", MIC_HZ};
	PulseDevices headset_;
	std::unique_ptr<SinkEar> ear_;
};

TEST_F(HeadsetUnplugIntegration, TheCallGoesOnWhenTheHeadsetInUseIsPulledOut)
{
	const Json headset = plug_and_use();
	ASSERT_EQ("USBHeadset", headset.str("output"));
	const std::string id = talk_to(*callee());
	ASSERT_FALSE(id.empty());
	Json before = stats_past(id, 25, 25);
	ASSERT_TRUE(before.valid());
	/* The tone is the remaining microphone's, heard only through the
	 * call: none while the headset has the call. */
	EXPECT_LT(ear_->tone(MIC_HZ), HEARD);

	/* Pulled out: the server moves the call's streams to the devices
	 * that remain. */
	size_t from = core.event_count();
	const auto unplugged = std::chrono::steady_clock::now();
	headset_.unplug_all();
	EXPECT_TRUE(ear_->wait_tone(MIC_HZ, HEARD))
		<< "the remaining speaker stays silent: " << ear_->tone(MIC_HZ);
	std::printf("echoed tone on the remaining speaker %lld ms after the"
		    " unplug\n", (long long)std::chrono::duration_cast<
			    std::chrono::milliseconds>(
			    std::chrono::steady_clock::now() - unplugged).count());
	ASSERT_TRUE(removed_since(from).valid());

	/* The device that is gone is refused, in either direction, and
	 * nothing changes: the choice stays, the call's audio goes on. */
	for (const char *kind : {"source", "player"}) {
		Json r = core.command("audio.select", std::string("\"") + kind +
				      "\":{\"name\":\"USBHeadset\"}");
		EXPECT_FALSE(r.boolean("ok")) << kind;
		EXPECT_EQ("not_found", r.str("error")) << kind;
		EXPECT_EQ("USBHeadset", selected(kind));
	}
	EXPECT_FALSE(logged("set player failed"));
	EXPECT_FALSE(logged("set_source failed"));
	from = core.event_count();
	Json latest = core.wait_event("call.stats", 10s, from);
	ASSERT_TRUE(latest.valid());
	EXPECT_TRUE(stats_past(id, latest.num("tx_packets") + 50,
			       latest.num("rx_packets") + 50, from).valid())
		<< "the microphone's packets stopped";
	EXPECT_TRUE(ear_->wait_tone(MIC_HZ, HEARD))
		<< "the remaining speaker went silent: " << ear_->tone(MIC_HZ);

	/* Back to the system default, as the interface falls back: the call
	 * moves to it and goes on. */
	Json r = core.command("audio.select",
			      R"("source":{"name":""},"player":{"name":""})");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	from = core.event_count();
	latest = core.wait_event("call.stats", 10s, from);
	EXPECT_TRUE(stats_past(id, latest.num("tx_packets") + 50,
			       latest.num("rx_packets") + 50, from).valid());
	EXPECT_TRUE(ear_->wait_tone(MIC_HZ, HEARD)) << ear_->tone(MIC_HZ);
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());

	/* The next call carries audio both ways. */
	from = core.event_count();
	const std::string next = talk_to(*callee());
	ASSERT_FALSE(next.empty());
	EXPECT_TRUE(stats_past(next, 50, 50, from).valid());
	EXPECT_TRUE(ear_->wait_tone(MIC_HZ, HEARD)) << ear_->tone(MIC_HZ);
	EXPECT_FALSE(logged("start_player failed"));
	EXPECT_FALSE(logged("start_source failed"));
}

/* The ring chosen on the headset, which is then pulled out: a call that
 * comes in rings on the system's default device, heard on its monitor,
 * and the reply names the device that could not ring. */
TEST_F(HeadsetUnplugIntegration, ARingDeviceGoneRingsOnTheDefault)
{
	constexpr double RING_HZ = 1100;
	const std::string ring = dir.file("ring.wav");
	const auto tone = sine(RING_HZ, 16000, 16000, 8000);
	ASSERT_EQ(0, wav_write(ring, AUFMT_S16LE, 16000, 1, tone.data(),
			       tone.size() * 2));
	ASSERT_TRUE(plug(false).valid());
	Json r = core.command("audio.select", R"("alert":{"name":"USBHeadset"})");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ear_ = std::make_unique<SinkEar>("testsink");
	ASSERT_TRUE(ear_->ok());

	const size_t from = core.event_count();
	headset_.unplug_all();
	ASSERT_TRUE(removed_since(from).valid());
	EXPECT_EQ("USBHeadset", selected("alert"));

	r = core.command("audio.ring", "\"file\":\"" + ring + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ("USBHeadset", r.obj("data").obj("failed").str("name"));
	EXPECT_EQ("coreaudio", r.obj("data").obj("failed").str("driver"));
	EXPECT_TRUE(ear_->wait_tone(RING_HZ, HEARD))
		<< "the default speaker stays silent: " << ear_->tone(RING_HZ);
	EXPECT_TRUE(core.command("audio.ring", R"("stop":true)").boolean("ok"));
}

/* The headset's microphone chosen and pulled out while no call is up,
 * with no new choice made: the next call captures the system's default
 * microphone rather than nothing, says so in the log and tells the
 * interface once, naming the microphone that failed. */
TEST_F(HeadsetUnplugIntegration, AChosenMicrophoneGoneLeavesNoCallSilent)
{
	const Json headset = plug(false);
	Json r = core.command("audio.select", "\"source\":{\"name\":\"" +
			      headset.str("input") + "\"}");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ear_ = std::make_unique<SinkEar>("testsink");
	ASSERT_TRUE(ear_->ok());
	size_t from = core.event_count();
	headset_.unplug_all();
	ASSERT_TRUE(removed_since(from).valid());

	from = core.event_count();
	const std::string id = talk_to(*callee());
	ASSERT_FALSE(id.empty());
	EXPECT_TRUE(stats_past(id, 50, 50, from).valid())
		<< "the call sends nothing";
	EXPECT_TRUE(ear_->wait_tone(MIC_HZ, HEARD)) << ear_->tone(MIC_HZ);
	EXPECT_TRUE(logged("the default device captures"));
	EXPECT_EQ("builtin_mic", capture_source());
	const Json told = core.wait_event("audio.source_fallback", 20s, from);
	ASSERT_TRUE(told.valid());
	EXPECT_EQ(id, told.str("call"));
	EXPECT_EQ(headset.str("input"), told.str("name"));
	EXPECT_FALSE(told.str("driver").empty());
	EXPECT_EQ(1u, core.events_named("audio.source_fallback").size());
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
}

/* Calls hung up as soon as they are up, while their audio may still be
 * opening the default microphone in place of the chosen one that is
 * gone: each ends, and a fallback told names a call that was there. */
TEST_F(HeadsetUnplugIntegration, CallsEndedAsTheirMicrophoneFallsBackEndClean)
{
	const Json headset = plug(false);
	Json r = core.command("audio.select", "\"source\":{\"name\":\"" +
			      headset.str("input") + "\"}");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	size_t from = core.event_count();
	headset_.unplug_all();
	ASSERT_TRUE(removed_since(from).valid());

	std::set<std::string> ids;
	for (int i = 0; i < 3; i++) {
		from = core.event_count();
		const std::string id = talk_to(*callee());
		ASSERT_FALSE(id.empty());
		ids.insert(id);
		ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
		ASSERT_TRUE(wait_state(id, "ended", from).valid());
	}
	for (const Json &ev : core.events_named("audio.source_fallback"))
		EXPECT_EQ(1u, ids.count(ev.str("call"))) << ev.text();
	EXPECT_TRUE(core.command("audio.devices").boolean("ok"));
}

/* The headset chosen for everything and pulled out while a call rings,
 * and while one is dialled: the fallback to the system's defaults is taken
 * at once, by the call that is not up yet too, and the next call carries
 * the remaining microphone to the peer and the peer to the remaining
 * speaker. */
TEST_F(HeadsetUnplugIntegration, AHeadsetPulledWhileACallRingsLeavesNoCallSilent)
{
	for (const bool incoming : {true, false}) {
		SCOPED_TRACE(incoming ? "ringing" : "dialled");
		const Json headset = plug_and_use();
		Json r = core.command("audio.select", "\"alert\":{\"name\":\"" +
				      headset.str("output") + "\"}");
		ASSERT_TRUE(r.boolean("ok")) << r.text();

		size_t from = core.event_count();
		std::string ringing;
		if (incoming) {
			caller("call_uac.xml", uac_keys());
			ringing = wait_state("", "incoming", from).str("call");
		} else {
			ringing = dial(peer(callee("call_uas_cancel.xml")->port()));
			ASSERT_TRUE(wait_state(ringing, "ringing", from).valid());
		}
		ASSERT_FALSE(ringing.empty());

		from = core.event_count();
		headset_.unplug_all();
		ASSERT_TRUE(removed_since(from).valid());
		r = core.command("audio.select", R"("source":{"name":""},)"
				 R"("player":{"name":""},"alert":{"name":""})");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		for (const char *kind : {"source", "player", "alert"})
			EXPECT_EQ("", selected(kind)) << kind;
		ASSERT_TRUE(command("call.hangup", ringing).boolean("ok"));
		ASSERT_TRUE(wait_state(ringing, "ended", from).valid());

		from = core.event_count();
		const std::string next = talk_to(*callee());
		ASSERT_FALSE(next.empty());
		EXPECT_TRUE(stats_past(next, 50, 50, from).valid())
			<< "the next call sends nothing";
		EXPECT_TRUE(ear_->wait_tone(MIC_HZ, HEARD)) << ear_->tone(MIC_HZ);
		EXPECT_FALSE(logged("start_source failed"));
		EXPECT_TRUE(core.events_named("audio.source_fallback").empty());
		ASSERT_TRUE(command("call.hangup", next).boolean("ok"));
		ASSERT_TRUE(wait_state(next, "ended").valid());
		ear_.reset();
	}
}

/* A headset plugged in while no call is up, which the server makes its
 * default as it comes, is not taken into use: the next calls, coming in
 * or going out, play on the speaker and capture the microphone of
 * before, until the headset is chosen. */
TEST_F(HeadsetUnplugIntegration, AHeadsetPluggedInWhileIdleTakesNoCall)
{
	ASSERT_TRUE(plug(true).valid());
	SinkEar headset("alsa_output.usb-Acme_USB-00.analog-stereo");
	ASSERT_TRUE(headset.ok());
	ear_ = std::make_unique<SinkEar>("testsink");
	ASSERT_TRUE(ear_->ok());
	for (const bool incoming : {true, false}) {
		SCOPED_TRACE(incoming ? "incoming" : "outgoing");
		const size_t from = core.event_count();
		std::string id;
		if (incoming) {
			std::vector<std::string> args = uac_keys();
			args.push_back("-rtp_echo");
			caller("call_uac.xml", args);
			id = wait_state("", "incoming", from).str("call");
			ASSERT_FALSE(id.empty());
			ASSERT_TRUE(command("call.answer", id).boolean("ok"));
			ASSERT_TRUE(wait_state(id, "established", from).valid());
		} else {
			id = talk_to(*callee());
		}
		ASSERT_FALSE(id.empty());
		EXPECT_TRUE(stats_past(id, 25, 25, from).valid());
		EXPECT_EQ("builtin_mic", capture_source());
		EXPECT_TRUE(ear_->wait_tone(MIC_HZ, HEARD))
			<< "the speaker stays silent: " << ear_->tone(MIC_HZ);
		EXPECT_LT(headset.tone(MIC_HZ), HEARD);
		ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
		ASSERT_TRUE(wait_state(id, "ended", from).valid());
		ASSERT_TRUE(eventually([&] { return ear_->tone(MIC_HZ) < HEARD; }));
	}
}

/* The user moves a call's microphone to another device in the system
 * mixer: the call stays where the user put it, whether it was on the
 * system's default or on a device chosen in the program, and with a
 * headset plugged in during the call that the server made the default. */
TEST_F(HeadsetUnplugIntegration, ACallMovedInTheMixerStaysWhereTheUserPutIt)
{
	for (const char *chosen : {"", "BuiltinMic"}) {
		SCOPED_TRACE(chosen);
		Json r = core.command("audio.select", std::string("\"source\":"
				      "{\"name\":\"") + chosen + "\"}");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		size_t from = core.event_count();
		const std::string id = talk_to(*callee());
		ASSERT_FALSE(id.empty());
		ASSERT_TRUE(stats_past(id, 25, 25, from).valid());
		ASSERT_TRUE(plug(true).valid());
		ASSERT_EQ("builtin_mic", capture_source());

		const std::string c = capture();
		ASSERT_EQ(0, system(("pactl move-source-output " +
				     c.substr(0, c.find(' ')) +
				     " alsa_input.usb-Acme_USB-00.analog-stereo")
				    .c_str()));
		/* Three seconds more of the call: a move back would have
		 * come. */
		from = core.event_count();
		const Json latest = core.wait_event("call.stats", 10s, from);
		ASSERT_TRUE(latest.valid());
		ASSERT_TRUE(stats_past(id, latest.num("tx_packets") + 150, 0,
				       from).valid());
		EXPECT_EQ("alsa_input.usb-Acme_USB-00.analog-stereo",
			  capture_source());
		EXPECT_TRUE(logged("it stays there"));
		ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
		ASSERT_TRUE(wait_state(id, "ended", from).valid());
		headset_.unplug_all();
	}
}

/* The ring chosen on the headset, which the sound server keeps
 * suspended: a call that comes in rings on it all the same. */
TEST_F(HeadsetUnplugIntegration, ARingDeviceSuspendedRings)
{
	constexpr double RING_HZ = 1100;
	const std::string ring = dir.file("ring.wav");
	const auto tone = sine(RING_HZ, 16000, 16000, 8000);
	ASSERT_EQ(0, wav_write(ring, AUFMT_S16LE, 16000, 1, tone.data(),
			       tone.size() * 2));
	ASSERT_TRUE(plug(false).valid());
	Json r = core.command("audio.select", R"("alert":{"name":"USBHeadset"})");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	SinkEar headset("alsa_output.usb-Acme_USB-00.analog-stereo");
	ASSERT_TRUE(headset.ok());
	ASSERT_EQ(0, system("pactl suspend-sink"
			    " alsa_output.usb-Acme_USB-00.analog-stereo 1"));

	r = core.command("audio.ring", "\"file\":\"" + ring + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_FALSE(r.obj("data").has("failed")) << r.text();
	EXPECT_TRUE(headset.wait_tone(RING_HZ, HEARD))
		<< "the suspended headset stays silent: " << headset.tone(RING_HZ);
	EXPECT_TRUE(core.command("audio.ring", R"("stop":true)").boolean("ok"));
}

/* A headset plugged in during a call on the system's default devices,
 * and made the default as desktops do: the server moves the call's
 * streams to it, and they come back; the call stays on the speaker and
 * the microphone it had, and so does the next call, until the headset is
 * chosen. */
TEST_F(HeadsetUnplugIntegration, AHeadsetPluggedInTakesNoCallUntilChosen)
{
	ear_ = std::make_unique<SinkEar>("testsink");
	ASSERT_TRUE(ear_->ok());
	const std::string id = talk_to(*callee());
	ASSERT_FALSE(id.empty());
	ASSERT_TRUE(stats_past(id, 25, 25).valid());
	ASSERT_TRUE(ear_->wait_tone(MIC_HZ, HEARD)) << ear_->tone(MIC_HZ);

	ASSERT_TRUE(plug(true).valid());
	SinkEar headset("alsa_output.usb-Acme_USB-00.analog-stereo");
	ASSERT_TRUE(headset.ok());
	/* Both ways: the microphone's tone still goes out and comes back
	 * on the speaker. */
	EXPECT_TRUE(ear_->wait_tone(MIC_HZ, HEARD))
		<< "the speaker went silent: " << ear_->tone(MIC_HZ);
	EXPECT_LT(headset.tone(MIC_HZ), HEARD);
	EXPECT_EQ("", selected("player"));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	ASSERT_TRUE(eventually([&] { return ear_->tone(MIC_HZ) < HEARD; }));

	/* The next call too. */
	const size_t from = core.event_count();
	const std::string next = talk_to(*callee());
	ASSERT_FALSE(next.empty());
	ASSERT_TRUE(stats_past(next, 25, 25, from).valid());
	EXPECT_TRUE(ear_->wait_tone(MIC_HZ, HEARD))
		<< "the speaker stays silent: " << ear_->tone(MIC_HZ);
	EXPECT_LT(headset.tone(MIC_HZ), HEARD);

	/* Chosen: the call goes to it. */
	Json r = core.command("audio.select", R"("player":{"name":"USBHeadset"})");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_TRUE(headset.wait_tone(MIC_HZ, HEARD))
		<< "the headset stays silent: " << headset.tone(MIC_HZ);
	ASSERT_TRUE(command("call.hangup", next).boolean("ok"));
	ASSERT_TRUE(wait_state(next, "ended").valid());
}

} // namespace
