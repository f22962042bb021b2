// A new microphone and speaker chosen during a call: the call stays up
// and the audio keeps flowing through the new devices. A device that the
// call can't open (it went between the choice and the switch) is refused
// as a failed switch: the call keeps its device, the choice stays, and
// the next call carries audio both ways.
#include "../call_fixture.h"
#include "wav_being_written.h"

namespace {

class AudioSwitchIntegration : public CallFixture {};

/* A device of one direction that can't be opened: a file in a folder
 * that isn't there, for the file driver (whose devices no list holds, so
 * that only the opening finds it gone). */
struct Unopenable {
	const char *kind;      /* "source" or "player" */
	const char *failure;   /* what the core logs */
};

void PrintTo(const Unopenable &u, std::ostream *os)
{
	*os << u.kind;
}

class FailedSwitchIntegration : public CallFixture,
				public ::testing::WithParamInterface<Unopenable> {
protected:
	/* The call's statistics once it sent more than `sent` packets and
	 * received more than `received`, from event index `from` on. */
	Json stats_beyond(const std::string &id, int64_t sent, int64_t received,
			  size_t from)
	{
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "call.stats" &&
			       ev.str("call") == id &&
			       ev.num("tx_packets") > sent &&
			       ev.num("rx_packets") > received;
		}, ms(30000), from);
	}

	/* Waits for the next statistics of the call, then for 50 packets
	 * more each way. */
	bool flows_both_ways(const std::string &id)
	{
		const size_t from = core.event_count();
		Json latest = wait_event("call.stats", id, from);
		return latest.valid() &&
		       stats_beyond(id, latest.num("tx_packets") + 50,
				    latest.num("rx_packets") + 50, from).valid();
	}

	/* Whether a log line from event index `from` on holds text. */
	bool logged_since(const std::string &text, size_t from) const
	{
		const std::vector<Json> events = core.events();
		for (size_t i = from; i < events.size(); i++)
			if (events[i].str("ev") == "log" &&
			    events[i].str("msg").find(text) != std::string::npos)
				return true;
		return false;
	}

	std::string selected(const std::string &kind)
	{
		return core.command("audio.devices").obj("data").obj("selected")
			.obj(kind.c_str()).str("name");
	}
};

TEST_P(FailedSwitchIntegration, TheCallKeepsItsDeviceAndTheChoiceStays)
{
	const std::string kind = GetParam().kind;
	/* A microphone longer than any wait of the test. */
	const auto tone = sine(TONE_HZ, TONE_SRATE, TONE_SRATE * 600, 8000);
	ASSERT_EQ(0, wav_write(mic(), AUFMT_S16LE, TONE_SRATE, 1, tone.data(),
			       tone.size() * 2));
	start_core(1);
	add_line();
	keep_the_call_in_the_speaker_file();
	const std::string id = talk_to(*callee());
	ASSERT_FALSE(id.empty());
	ASSERT_TRUE(wav_reaches_seconds(speaker(), 2));
	const std::string device = selected(kind);
	ASSERT_EQ(kind == "source" ? mic() : speaker(), device);

	Json r = core.command("audio.select", "\"" + kind +
			      "\":{\"driver\":\"aufile\",\"name\":\"" +
			      dir.file("gone/device.wav") + "\"}");
	EXPECT_FALSE(r.boolean("ok"));
	EXPECT_EQ("switch_failed", r.str("error")) << r.text();
	EXPECT_TRUE(logged(GetParam().failure));
	EXPECT_FALSE(logged("could not be reopened"));
	/* The choice is the device the call still has. */
	EXPECT_EQ(device, selected(kind));

	/* Both ways on, the speaker's file still written. */
	EXPECT_TRUE(flows_both_ways(id)) << "the microphone's packets stopped";
	EXPECT_TRUE(wav_reaches_seconds(speaker(),
					wav_seconds_written(speaker()) + 2))
		<< wav_seconds_written(speaker()) << " s played";
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());

	/* The next call opens the devices of before and carries audio both
	 * ways: the microphone's tone comes back in the speaker. */
	const size_t next_from = core.event_count();
	const std::string next = talk_to(*callee());
	ASSERT_FALSE(next.empty());
	EXPECT_TRUE(flows_both_ways(next));
	ASSERT_TRUE(wav_reaches_seconds(speaker(), 3));
	EXPECT_FALSE(logged_since("start_player failed", next_from));
	EXPECT_FALSE(logged_since("start_source failed", next_from));
	ASSERT_TRUE(command("call.hangup", next).boolean("ok"));
	ASSERT_TRUE(wait_state(next, "ended").valid());
	core.stop();
	EXPECT_GT(played_tone(TONE_HZ), 2000);
}

INSTANTIATE_TEST_SUITE_P(
	Direction, FailedSwitchIntegration,
	::testing::Values(Unopenable{"source", "set_source failed"},
			  Unopenable{"player", "set player failed"}),
	[](const ::testing::TestParamInfo<Unopenable> &p) {
		return std::string(p.param.kind);
	});

TEST_F(AudioSwitchIntegration, ACallKeepsItsAudioAcrossADeviceSwitch)
{
	start_core();
	add_line();
	Sipp *echo = callee();
	const std::string id = dial(peer(echo->port()));
	ASSERT_TRUE(wait_state(id, "established").valid());
	/* Three seconds of the call's audio in the first speaker. */
	ASSERT_TRUE(wav_reaches_seconds(speaker(),
					wav_seconds_written(speaker()) + 3))
		<< wav_seconds_written(speaker()) << " s played";

	/* Microphone: a 600 Hz tone; speaker: a second file. */
	const std::string speaker2 = dir.file("speaker2.wav");
	Json r = core.command("audio.select",
			      R"("source":{"driver":"ausine","name":"600"},)"
			      R"("player":{"driver":"aufile","name":")" +
			      speaker2 + "\"}");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	/* Three seconds of it in the new one, and the call is still up. */
	ASSERT_TRUE(wav_reaches_seconds(speaker2, 3))
		<< wav_seconds_written(speaker2) << " s played";
	EXPECT_FALSE(wait_state(id, "ended", 0, ms(10)).valid());

	/* A third speaker closes the second one (and takes the end tone). */
	r = core.command("audio.select", R"("player":{"name":")" +
			 dir.file("speaker3.wav") + "\"}");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	core.stop();

	/* Before the switch the file's 1 kHz tone came back... */
	EXPECT_GT(played_tone(TONE_HZ), 2000);
	/* ...after it the 600 Hz tone, in the new speaker. */
	uint32_t srate = 0;
	const auto after = wav_read(speaker2, &srate);
	ASSERT_GT(after.size(), (size_t)srate * 2);
	const size_t skip = srate / 2;
	EXPECT_GT(steady_tone_amplitude(after.data() + skip,
					after.size() - skip - srate / 4, 600,
					srate), 2000);
	EXPECT_LT(steady_tone_amplitude(after.data() + skip,
					after.size() - skip - srate / 4,
					TONE_HZ, srate), 500);
}

} // namespace
