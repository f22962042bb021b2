// A new microphone and speaker chosen during a call: the call stays up
// and the audio keeps flowing through the new devices.
#include "../call_fixture.h"
#include "wav_being_written.h"

namespace {

class AudioSwitchIntegration : public CallFixture {};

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
