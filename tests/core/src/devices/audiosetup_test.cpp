// The audio set-up tests in a running core on the echo-loop driver: the
// device lists with and without a mixer, unmuting, microphone levels, the
// voice test and the test ring.
#include <gtest/gtest.h>

#include "core_harness.h"
#include "fake_clock.h"
#include "fake_mixer.h"
#include "pulse_devices.h"
#include "wav_being_written.h"

#include "remau.h"

#include <cmath>

namespace {

using namespace std::chrono_literals;

/* Speech-like sound: a 300 Hz tone that goes loud and soft every 100 ms,
 * between silences, at 48 kHz for the echo-loop source to mix in. */
std::string speech_file(const TempDir &dir, double lead_s, double talk_s,
			double after_s)
{
	const std::string path = dir.file("speech.wav");
	std::vector<int16_t> s((size_t)((lead_s + talk_s + after_s) * 48000));
	const size_t from = (size_t)(lead_s * 48000);
	const size_t to = from + (size_t)(talk_s * 48000);
	for (size_t i = from; i < to; i++) {
		const double amp = ((i - from) / 4800) % 2 ? 800 : 8000;
		s[i] = (int16_t)(amp * std::sin(2 * M_PI * 300 * i / 48000.0));
	}
	struct aufile *f = nullptr;
	struct aufile_prm prm = {48000, 1, AUFMT_S16LE};
	if (aufile_open(&f, &prm, path.c_str(), AUFILE_WRITE))
		return "";
	(void)aufile_write(f, (const uint8_t *)s.data(), s.size() * 2);
	mem_deref(f);
	return path;
}

/* The samples of a 16-bit WAV file being written whose level is above
 * 1/8 of full scale. */
size_t loud_samples(const std::string &path)
{
	const std::string bytes = read_text_file(path);
	const size_t data = wav_data_start(bytes);
	if (data == std::string::npos)
		return 0;
	size_t loud = 0;
	for (size_t i = data; i + 1 < bytes.size(); i += 2) {
		const auto s = (int16_t)((uint8_t)bytes[i] |
					 (uint8_t)bytes[i + 1] << 8);
		loud += std::abs(s) > 4096;
	}
	return loud;
}

/* Polls the file until it holds that many loud samples. */
bool loud_samples_reach(const std::string &path, size_t wanted)
{
	return poll_until([&] { return loud_samples(path) >= wanted; });
}

class AudioSetupTest : public ::testing::Test {
protected:
	void TearDown() override { core_.stop(); }

	void start()
	{
		ASSERT_EQ(0, core_.start(R"({"audio":{"driver":"echoloop"}})"));
	}

	Json ok(const std::string &cmd, const std::string &args = "")
	{
		Json r = core_.command(cmd, args);
		EXPECT_TRUE(r.boolean("ok")) << cmd << " " << args << ": "
					     << r.text();
		return r.obj("data");
	}

	static Json element(const Json &arr, size_t i)
	{
		struct le *le = list_head(&arr.get()->lst);
		while (le && i--)
			le = le->next;
		return Json(le ? odict_entry_container(odict_entry_of(le))
			       : nullptr);
	}

	Json wait_for(const std::string &ev,
		      const std::function<bool(const Json &)> &pred,
		      std::chrono::milliseconds timeout = 10s, size_t from = 0)
	{
		return core_.wait_for([&](const Json &e) {
			return e.str("ev") == ev && pred(e);
		}, timeout, from);
	}

	CoreHarness core_;
};

TEST_F(AudioSetupTest, WithoutASoundServerTheDriversListTheDevices)
{
	NoPulseServer none;
	start();
	Json d = ok("audio.setup_devices");
	EXPECT_EQ("drivers", d.str("backend"));
	EXPECT_EQ(ODICT_ARRAY, d.type("inputs"));
	EXPECT_EQ(ODICT_ARRAY, d.type("outputs"));
	EXPECT_EQ("echoloop", d.obj("selected").obj("source").str("driver"));
}

TEST_F(AudioSetupTest, TheMixerListsTheDevicesForItsDriver)
{
	FakeMixer mixer;
	std::vector<FakeDevice> devs = builtin_card();
	devs[0].muted = true;
	ASSERT_TRUE(mixer.write(devs));
	start();

	Json d = ok("audio.setup_devices");
	EXPECT_EQ("fake", d.str("backend"));
	Json in = element(d.obj("inputs"), 0);
	EXPECT_EQ("coreaudio", in.str("driver"));
	EXPECT_EQ(devs[0].name, in.str("name"));
	EXPECT_EQ("Built-in Microphone", in.str("description"));
	EXPECT_TRUE(in.boolean("default"));
	EXPECT_TRUE(in.boolean("muted"));
	Json out = element(d.obj("outputs"), 0);
	EXPECT_EQ(devs[1].name, out.str("name"));
	EXPECT_FALSE(out.has("muted"));

	/* A mixer that names no driver, with no sound-server driver
	 * registered: the drivers' own lists. */
	ASSERT_TRUE(mixer.write(devs, ""));
	EXPECT_EQ("drivers", ok("audio.setup_devices").str("backend"));
}

TEST_F(AudioSetupTest, UnmuteReachesTheMixer)
{
	FakeMixer mixer;
	std::vector<FakeDevice> devs = builtin_card();
	devs[0].muted = true;
	ASSERT_TRUE(mixer.write(devs));
	start();

	EXPECT_EQ("invalid", core_.command("audio.unmute").str("error"));
	EXPECT_EQ("not_found", core_.command("audio.unmute",
		"\"name\":\"" + devs[1].name + "\"").str("error"));
	ok("audio.unmute", "\"name\":\"" + devs[0].name + "\"");
	Json in = element(ok("audio.setup_devices").obj("inputs"), 0);
	EXPECT_FALSE(in.boolean("muted"));
	Json mic = wait_for("audio.mic", [](const Json &e) {
		return !e.boolean("muted");
	});
	EXPECT_TRUE(mic.valid());
}

/* Refused, a monitor reports no levels. A level report runs on the
 * core's timers like the ring test's end, and the core's thread sends
 * what expires first first: a report that was due before the ring test
 * (made a few report periods long) ends would come before its end. */
TEST_F(AudioSetupTest, SeventeenMonitorsAreTooMany)
{
	FakeClock clock;
	clock.replace_delay("audio.ring_test", 300);
	start();
	std::string devs;
	for (int i = 0; i < 17; i++)
		devs += std::string(i ? "," : "") +
			R"({"driver":"echoloop","name":""})";
	for (const std::string &bad : {"[" + devs + "]", std::string("[]"),
				       std::string(R"([{"name":"x"}])"),
				       std::string(R"([{"driver":"echoloop"}])")}) {
		Json r = core_.command("audio.mic_monitor", "\"devices\":" + bad);
		EXPECT_EQ("invalid", r.str("error")) << bad;
	}
	ok("audio.ring_test");
	ASSERT_TRUE(core_.wait_event("audio.ring_test", 60s).valid());
	EXPECT_TRUE(core_.events_named("audio.mic_levels").empty());
}

TEST_F(AudioSetupTest, ASilentMicrophoneReadsMinus90AndSilent)
{
	start();
	Json d = ok("audio.mic_monitor",
		    R"("devices":[{"driver":"echoloop","name":""},)"
		    R"({"driver":"nosuch","name":"x"}])");
	EXPECT_TRUE(element(d.obj("devices"), 0).boolean("ok"));
	EXPECT_FALSE(element(d.obj("devices"), 1).boolean("ok"));

	Json first = core_.wait_event("audio.mic_levels");
	ASSERT_TRUE(first.valid());
	Json mic = element(first.obj("devices"), 0);
	EXPECT_EQ(-90.0, mic.dbl("level_db"));
	EXPECT_EQ(-90.0, mic.dbl("peak_db"));
	EXPECT_FALSE(mic.boolean("voice"));
	EXPECT_EQ("device_error", element(first.obj("devices"), 1).str("error"));

	Json silent = wait_for("audio.mic_levels", [](const Json &e) {
		return element(e.obj("devices"), 0).boolean("silent");
	});
	ASSERT_TRUE(silent.valid());
	EXPECT_EQ(-90.0, element(silent.obj("devices"), 0).dbl("level_db"));

	ok("audio.mic_monitor", R"("stop":true)");
}

TEST_F(AudioSetupTest, TheRingTestEndsWithDone)
{
	TempDir dir;
	const std::string path = dir.file("ring.wav");
	struct aufile *f = nullptr;
	struct aufile_prm prm = {48000, 1, AUFMT_S16LE};
	ASSERT_EQ(0, aufile_open(&f, &prm, path.c_str(), AUFILE_WRITE));
	std::vector<int16_t> tone(4800);
	for (size_t i = 0; i < tone.size(); i++)
		tone[i] = (int16_t)(8000 * std::sin(2 * M_PI * 784 * i / 48000.0));
	ASSERT_EQ(0, aufile_write(f, (const uint8_t *)tone.data(),
				  tone.size() * 2));
	mem_deref(f);
	FakeClock clock;
	start();

	/* A ring replaced by another ends without an event. A sound shorter
	 * than the test (here 0.1 s) plays over and over until the test's
	 * two minutes are up: the player's recording holds more of it than
	 * two plays could. */
	const std::string file = "\"file\":\"" + path + "\"";
	const std::string played = dir.file("played.wav");
	ok("audio.ring_test");
	ok("audio.ring_test",
	   file + R"(,"driver":"echoloop","device":")" + played + "\"");
	EXPECT_EQ((std::vector<uint64_t>{120000, 120000}),
		  clock.delays("audio.ring_test"));
	EXPECT_TRUE(loud_samples_reach(played, 3 * tone.size()))
		<< loud_samples(played) << " loud samples played";
	EXPECT_TRUE(core_.events_named("audio.ring_test").empty());

	clock.shorten("audio.ring_test");
	ok("audio.ring_test", file);
	Json done = core_.wait_event("audio.ring_test", 10s);
	ASSERT_TRUE(done.valid());
	EXPECT_TRUE(done.boolean("done"));
	/* The ring test ended on the core's thread: the answer to the next
	 * command comes after anything its end sent. */
	ok("audio.ring_test", R"("stop":true)");
	EXPECT_EQ(1u, core_.events_named("audio.ring_test").size());
	EXPECT_EQ("device_error", core_.command("audio.ring_test",
		R"("driver":"nosuch")").str("error"));
}

TEST_F(AudioSetupTest, VoiceReplayNeedsARecording)
{
	start();
	EXPECT_EQ("no_recording",
		  core_.command("audio.voice_replay").str("error"));
	ok("audio.voice_test");
	EXPECT_EQ("no_recording",
		  core_.command("audio.voice_replay").str("error"));
	ok("audio.voice_stop");
	EXPECT_EQ("device_error", core_.command("audio.voice_test",
		R"("driver":"nosuch")").str("error"));
}

TEST_F(AudioSetupTest, AVoiceTestWithoutSpeechRecordsFourSecondsIntegration)
{
	start();
	const auto t0 = std::chrono::steady_clock::now();
	ok("audio.voice_test");
	Json rec = wait_for("audio.voice_test", [](const Json &e) {
		return e.str("phase") == "recording";
	});
	ASSERT_TRUE(rec.valid());
	EXPECT_FALSE(rec.boolean("heard"));
	/* Three seconds of the device's samples: its clock may lead the
	 * wall clock by the frames a driver hands over at once. */
	EXPECT_GE(std::chrono::steady_clock::now() - t0, 3s - 100ms);

	Json playing = wait_for("audio.voice_test", [](const Json &e) {
		return e.str("phase") == "playing";
	}, 15s);
	ASSERT_TRUE(playing.valid());
	EXPECT_FALSE(playing.boolean("heard"));
	EXPECT_NEAR(4000, playing.num("duration_ms"), 40);
	EXPECT_EQ(120u, playing.obj("peaks").count());

	Json done = wait_for("audio.voice_test", [](const Json &e) {
		return e.str("phase") == "done";
	}, 15s);
	ASSERT_TRUE(done.valid());

	/* After a stop the last recording can still be played. */
	ok("audio.voice_stop");
	ok("audio.voice_replay");
}

TEST_F(AudioSetupTest, SpeechIsRecordedFromJustBeforeItUntilItEndsIntegration)
{
	TempDir dir;
	const std::string speech = speech_file(dir, 1.0, 1.5, 12);
	start();
	ok("audio.voice_test", R"("driver":"echoloop","device":")" + speech +
	   "\"");
	Json rec = wait_for("audio.voice_test", [](const Json &e) {
		return e.str("phase") == "recording";
	});
	ASSERT_TRUE(rec.valid());
	EXPECT_TRUE(rec.boolean("heard"));

	Json playing = wait_for("audio.voice_test", [](const Json &e) {
		return e.str("phase") == "playing";
	}, 15s);
	ASSERT_TRUE(playing.valid());
	EXPECT_TRUE(playing.boolean("heard"));
	/* 0.7 s of lead-in, 1.5 s of speech, 0.7 s of quiet. */
	EXPECT_NEAR(2900, playing.num("duration_ms"), 150);
	ok("audio.voice_stop");
}

TEST_F(AudioSetupTest, ALongSoundStopsTheRecordingAtEightSecondsIntegration)
{
	TempDir dir;
	const std::string speech = speech_file(dir, 1.0, 12, 1);
	start();
	ok("audio.voice_test", R"("driver":"echoloop","device":")" + speech +
	   "\"");
	Json playing = wait_for("audio.voice_test", [](const Json &e) {
		return e.str("phase") == "playing";
	}, 20s);
	ASSERT_TRUE(playing.valid());
	EXPECT_TRUE(playing.boolean("heard"));
	EXPECT_NEAR(8000, playing.num("duration_ms"), 100);
	ok("audio.voice_stop");
}

} // namespace
