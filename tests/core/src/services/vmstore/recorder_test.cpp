// Recording a greeting through the core's audio source (the file driver
// plays a WAV file as the microphone): progress, the end by the user or
// by the source, silence, a busy recorder and a source that cannot open.
#include "core_harness.h"
#include "service.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using ms = std::chrono::milliseconds;

// Runs the greeting recorder of a real core whose microphone is a WAV file written by the test.
// start() launches the core on that file, so it comes first; record() then starts or stops a
// recording, and recording() waits for the event that tells how it went. Commands are answered at
// once while progress and results arrive as events, so tests note core.event_count() before a
// command and search from there. The draft's length and survival are checked by playing it back.
class GreetingRecord : public ::testing::Test {
protected:
	/* Starts the core with mic as its microphone; what it plays goes to
	 * a file in the test's folder. */
	void start(const std::string &mic)
	{
		ASSERT_EQ(0, core.start(
			"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			"\"127.0.0.1:0\",\"transports\":\"udp\",\"log_level\":"
			"\"debug\",\"audio\":{\"driver\":\"aufile\",\"source\":\"" +
			mic + "\",\"player\":\"" + dir.file("speaker.wav") +
			"\"},\"data_dir\":\"" + dir.path() + "/core\"}"));
	}
	std::string file(const std::string &name, const std::string &bytes)
	{
		const std::string path = dir.file(name);
		std::ofstream(path, std::ios::binary) << bytes;
		return path;
	}
	Json record(bool stop = false)
	{
		return core.command("voicemail.greeting_record",
				    stop ? "\"stop\":true" : "");
	}
	// Events before index from are passed over, which keeps an earlier recording with the same end
	// state from being taken for this one.
	Json recording(const std::string &state, size_t from,
		       ms timeout = ms(20000))
	{
		return core.wait_for([&](const Json &e) {
			return e.str("ev") == "voicemail.recording" &&
			       e.str("state") == state;
		}, timeout, from);
	}

	TempDir dir;
	CoreHarness core;
};

TEST_F(GreetingRecord, TheSourceEndingEndsTheRecording)
{
	// The tone lasts 1500 ms and nobody stops it, so the end must come from the source.
	start(file("voice.wav", svc::wav_tone(16000, 1, 1500, 8000)));
	EXPECT_EQ("not_recording", record(true).str("error"));
	ASSERT_TRUE(record().boolean("ok"));
	// A second start is refused without disturbing the first, which goes on to "ready" below.
	EXPECT_EQ("busy", record().str("error"));

	const Json progress = core.wait_for([](const Json &e) {
		return e.str("ev") == "voicemail.recording" && e.has("elapsed_ms");
	}, ms(20000));
	ASSERT_TRUE(progress.valid());
	EXPECT_EQ("recording", progress.str("state"));
	EXPECT_GE(progress.dbl("level"), 0.0);
	EXPECT_LE(progress.dbl("level"), 1.0);

	// Searched from index 0, because the short recording may have ended while the progress event
	// was being waited for.
	const Json ready = recording("ready", 0);
	ASSERT_TRUE(ready.valid());
	// The length depends on how the source is paced, hence a range around 1500 ms.
	EXPECT_GE(ready.num("duration_ms"), 1000);
	EXPECT_LE(ready.num("duration_ms"), 1800);
	EXPECT_EQ("not_recording", record(true).str("error"));

	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("voicemail.draft_play").boolean("ok"));
	const Json playing = core.wait_for([](const Json &e) {
		return e.str("ev") == "voicemail.playback";
	}, ms(5000), from);
	EXPECT_EQ(ready.num("duration_ms"), playing.num("duration_ms"));
	/* Into the test's own folder, not the one the tests run from. */
	const std::string speaker = "aufile: writing speaker audio to " +
				    dir.file("speaker.wav");
	EXPECT_TRUE(core.wait_for([&](const Json &e) {
		return e.str("ev") == "log" &&
		       e.str("msg").rfind(speaker, 0) == 0;
	}, ms(20000), from).valid());
}

TEST_F(GreetingRecord, StoppedByTheUserWhileTheVoiceGoesOn)
{
	// A minute of voice can't run out within the waits here, so "ready" can only be the effect of
	// the stop.
	start(file("long.wav", svc::wav_tone(48000, 1, 60000, 8000)));
	ASSERT_TRUE(record().boolean("ok"));
	const Json later = core.wait_for([](const Json &e) {
		return e.str("ev") == "voicemail.recording" &&
		       e.num("elapsed_ms") >= 1000;
	}, ms(20000));
	ASSERT_TRUE(later.valid());
	// The level is a fraction of full scale: 8000 / 32768 is about 0.244.
	EXPECT_NEAR(8000.0 / 32768, later.dbl("level"), 0.01);
	const size_t from = core.event_count();
	ASSERT_TRUE(record(true).boolean("ok"));
	const Json ready = recording("ready", from, ms(5000));
	ASSERT_TRUE(ready.valid());
	EXPECT_GE(ready.num("duration_ms"), 1000);
	EXPECT_LT(ready.num("duration_ms"), 60000);
}

TEST_F(GreetingRecord, SilenceKeepsTheEarlierDraft)
{
	// Amplitude 0 makes the microphone silent, while the imported file below has a tone.
	start(file("quiet.wav", svc::wav_tone(16000, 1, 1000, 0)));
	ASSERT_TRUE(core.command("voicemail.greeting_import", "\"file\":\"" +
				 file("g.wav", svc::wav_tone(8000, 1, 2000)) +
				 "\"").boolean("ok"));
	const size_t from = core.event_count();
	ASSERT_TRUE(record().boolean("ok"));
	const Json failed = recording("error", from);
	EXPECT_EQ("silence", failed.str("error"));
	const size_t again = core.event_count();
	ASSERT_TRUE(core.command("voicemail.draft_play").boolean("ok"));
	// 2000 ms is the length of the imported file; the silent recording was 1000 ms, so the number
	// tells which draft is kept.
	EXPECT_EQ(2000, core.wait_for([](const Json &e) {
		return e.str("ev") == "voicemail.playback";
	}, ms(5000), again).num("duration_ms"));
}

TEST_F(GreetingRecord, ASourceThatCannotOpenIsADeviceError)
{
	// Only the path is given and the file is never written. The core itself starts; the failure
	// shows when recording opens the source.
	start(dir.file("missing.wav"));
	EXPECT_EQ("device_error", record().str("error"));
	EXPECT_EQ("not_recording", record(true).str("error"));
}

} // namespace
