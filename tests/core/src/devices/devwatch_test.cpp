// The device watch in a running core: plugged devices reported once and
// only when they stay, decisions kept across a restart, the microphone
// and its mute followed.
#include <gtest/gtest.h>

#include "core_harness.h"
#include "fake_mixer.h"
#include "pulse_devices.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

const char *const headset_key = "usb-Foo_Headset-00";

class DevwatchTest : public ::testing::Test {
protected:
	void TearDown() override { core_.stop(); }

	void start()
	{
		const size_t from = core_.event_count();
		ASSERT_EQ(0, core_.start("{\"data_dir\":\"" + dir_.path() +
					 "\"}"));
		/* The first query reports the microphone and nothing else. */
		ASSERT_TRUE(core_.wait_event("audio.mic", 5s, from).valid());
	}

	/* The core's work on what it saw so far is done and two more of
	 * its queries came: a change seen now would be reported by then. */
	void settle() { ASSERT_TRUE(mixer_.wait_more_reads(3)); }

	std::vector<Json> device_events()
	{
		return core_.events_named("audio.device");
	}

	Json ok(const std::string &cmd, const std::string &args = "")
	{
		Json r = core_.command(cmd, args);
		EXPECT_TRUE(r.boolean("ok")) << cmd << " " << args << ": "
					     << r.text();
		return r.obj("data");
	}

	TempDir dir_;
	FakeMixer mixer_;
	CoreHarness core_;
};

TEST_F(DevwatchTest, AHeadsetAppearingIsOneAddedEvent)
{
	ASSERT_TRUE(mixer_.write(builtin_card()));
	start();
	EXPECT_TRUE(device_events().empty());

	ASSERT_TRUE(mixer_.write(with_headset(builtin_card())));
	Json added = core_.wait_event("audio.device");
	ASSERT_TRUE(added.valid());
	settle();
	ASSERT_EQ(1u, device_events().size());

	EXPECT_EQ("added", added.str("action"));
	EXPECT_EQ(headset_key, added.str("device"));
	EXPECT_EQ("usb", added.str("bus"));
	EXPECT_TRUE(added.boolean("headset"));
	EXPECT_EQ("alsa_input.usb-Foo_Headset-00.mono-fallback",
		  added.str("input"));
	EXPECT_EQ("alsa_output.usb-Foo_Headset-00.analog-stereo",
		  added.str("output"));
	EXPECT_EQ("Foo Headset", added.str("description"));
	EXPECT_FALSE(added.has("decision"));

	Json known = ok("audio.known").obj("devices");
	ASSERT_EQ(1u, known.count());
	Json first(odict_entry_container(odict_entry_of(
		known.get()->lst.head)));
	EXPECT_EQ(headset_key, first.str("device"));
	EXPECT_TRUE(first.boolean("present"));
	EXPECT_GT(first.num("seen"), 0);

	ASSERT_TRUE(mixer_.write(builtin_card()));
	Json removed = core_.wait_for([](const Json &e) {
		return e.str("ev") == "audio.device" &&
		       e.str("action") == "removed";
	});
	ASSERT_TRUE(removed.valid());
	EXPECT_EQ(headset_key, removed.str("device"));
}

/* A headset whose microphone is a USB card of its own, beside its
 * speaker's card: one device with both, told apart from another USB
 * device by where it is attached. */
TEST_F(DevwatchTest, AHeadsetWhoseMicrophoneIsACardOfItsOwnIsOneDevice)
{
	ASSERT_TRUE(mixer_.write(builtin_card()));
	start();
	std::vector<FakeDevice> devs = builtin_card();
	devs.push_back({"alsa_output.usb-Foo_Headset-00.analog-stereo", false,
			"usb", "headset", false, "Foo Headset",
			"pci-0000:00:14.0-usb-0:2:1.0"});
	devs.push_back({"alsa_input.usb-Foo_Headset_Mic-00.mono-fallback", true,
			"usb", "", false, "Foo Headset Mic",
			"pci-0000:00:14.0-usb-0:2:1.3"});
	devs.push_back({"alsa_input.usb-Bar_Camera-00.analog-stereo", true,
			"usb", "", false, "Bar Camera",
			"pci-0000:00:14.0-usb-0:3:1.0"});
	ASSERT_TRUE(mixer_.write(devs));
	ASSERT_TRUE(core_.wait_event("audio.device").valid());
	settle();
	const std::vector<Json> added = device_events();
	ASSERT_EQ(2u, added.size());
	const auto of = [&](const std::string &key) {
		for (const Json &e : added)
			if (e.str("device") == key)
				return e;
		return Json();
	};
	const Json headset = of(headset_key);
	ASSERT_TRUE(headset.valid());
	EXPECT_EQ("alsa_output.usb-Foo_Headset-00.analog-stereo",
		  headset.str("output"));
	EXPECT_EQ("alsa_input.usb-Foo_Headset_Mic-00.mono-fallback",
		  headset.str("input"));
	EXPECT_TRUE(headset.boolean("headset"));
	const Json camera = of("usb-Bar_Camera-00");
	ASSERT_TRUE(camera.valid());
	EXPECT_FALSE(camera.has("output"));
}

/* A headset seen by one query and gone at the next is never reported. A
 * loaded machine may let the core query twice before the test takes the
 * headset away: then it was there, and comes and goes. */
TEST_F(DevwatchTest, ADeviceThatFlickersIsNotReported)
{
	ASSERT_TRUE(mixer_.write(builtin_card()));
	start();
	int flickers = 0;
	for (int round = 0; flickers < 3; round++) {
		ASSERT_LT(round, 30) << "the headset was never seen only once";
		const size_t before = device_events().size();
		ASSERT_TRUE(mixer_.write(with_headset(builtin_card())));
		ASSERT_TRUE(mixer_.wait_reads_since_write(1));
		ASSERT_TRUE(mixer_.write(builtin_card()));
		const size_t seen = mixer_.reads_of_the_write_before();
		ASSERT_TRUE(mixer_.wait_reads_since_write(3));
		const std::vector<Json> events = device_events();
		if (seen == 1) {
			++flickers;
			EXPECT_EQ(before, events.size());
		}
		else {
			ASSERT_EQ(before + 2, events.size());
			EXPECT_EQ("added", events[before].str("action"));
			EXPECT_EQ("removed", events[before + 1].str("action"));
		}
	}
}

TEST_F(DevwatchTest, DecisionsComeBackWithTheDeviceAndSurviveARestart)
{
	ASSERT_TRUE(mixer_.write(builtin_card()));
	start();
	for (const char *bad : {R"("device":"x","decision":"maybe")",
				R"("device":"","decision":"use")",
				R"("device":"x")"}) {
		Json r = core_.command("audio.device_decide", bad);
		EXPECT_FALSE(r.boolean("ok")) << bad;
		EXPECT_EQ("invalid", r.str("error")) << bad;
	}

	ok("audio.device_decide", std::string("\"device\":\"") + headset_key +
	   "\",\"decision\":\"ignore\"");
	ASSERT_TRUE(mixer_.write(with_headset(builtin_card())));
	Json added = core_.wait_event("audio.device");
	ASSERT_TRUE(added.valid());
	EXPECT_EQ("ignore", added.str("decision"));

	core_.stop();
	start();
	Json known = ok("audio.known").obj("devices");
	ASSERT_EQ(1u, known.count());
	Json entry(odict_entry_container(odict_entry_of(
		known.get()->lst.head)));
	EXPECT_EQ(headset_key, entry.str("device"));
	EXPECT_EQ("ignore", entry.str("decision"));
	EXPECT_EQ("Foo Headset", entry.str("description"));
	EXPECT_TRUE(entry.boolean("present"));

	/* An empty decision keeps the device but forgets the decision. */
	ok("audio.device_decide", std::string("\"device\":\"") + headset_key +
	   "\",\"decision\":\"\"");
	entry = Json(odict_entry_container(odict_entry_of(
		ok("audio.known").obj("devices").get()->lst.head)));
	EXPECT_EQ(headset_key, entry.str("device"));
	EXPECT_FALSE(entry.has("decision"));
}

TEST_F(DevwatchTest, TheMicrophoneAndItsMuteAreFollowed)
{
	ASSERT_TRUE(mixer_.write(builtin_card()));
	start();
	Json mic = ok("audio.mic");
	EXPECT_EQ("alsa_input.pci-0000_00_1f.3.analog-stereo", mic.str("name"));
	EXPECT_EQ("Built-in Microphone", mic.str("description"));
	EXPECT_FALSE(mic.boolean("muted"));

	std::vector<FakeDevice> muted = builtin_card();
	muted[0].muted = true;
	const size_t from = core_.event_count();
	ASSERT_TRUE(mixer_.write(muted));
	Json ev = core_.wait_event("audio.mic", 5s, from);
	ASSERT_TRUE(ev.valid());
	EXPECT_TRUE(ev.boolean("muted"));
	settle();
	EXPECT_EQ(2u, core_.events_named("audio.mic").size());
}

/* The test plugs the headset's two halves one after the other: on a
 * loaded machine a poll may come between them, and the device is then
 * added with one half, then again with both. What the user sees is one
 * device that comes with both halves and goes once. */
TEST(DevwatchIntegration, APluggedUsbHeadsetIsOneAddedEvent)
{
	PulseServer pulse;
	ASSERT_TRUE(pulse.ok());
	TempDir dir;
	CoreHarness core;
	ASSERT_EQ(0, core.start("{\"data_dir\":\"" + dir.path() + "\"}"));
	ASSERT_TRUE(core.wait_event("audio.mic", 60s).valid());

	PulseDevices devs;
	ASSERT_TRUE(devs.plug_headset(headset_key, "FooHeadset"));
	/* The halves under the names the set-up list gives them. */
	Json added = core.wait_for([](const Json &e) {
		return e.str("ev") == "audio.device" && e.str("action") == "added" &&
		       e.str("input") == "FooHeadset" && e.str("output") == "FooHeadset";
	}, 60s);
	ASSERT_TRUE(added.valid());
	EXPECT_EQ(headset_key, added.str("device"));
	EXPECT_EQ("usb", added.str("bus"));
	EXPECT_TRUE(added.boolean("headset"));

	devs.unplug_all();
	Json removed = core.wait_for([](const Json &e) {
		return e.str("ev") == "audio.device" &&
		       e.str("action") == "removed";
	}, 60s);
	ASSERT_TRUE(removed.valid());
	/* One device throughout, removed once, at the end. */
	const std::vector<Json> events = core.events_named("audio.device");
	for (const Json &e : events)
		EXPECT_EQ(headset_key, e.str("device")) << e.text();
	EXPECT_EQ("removed", events.back().str("action"));
	EXPECT_EQ(1, std::count_if(events.begin(), events.end(), [](const Json &e) {
			  return e.str("action") == "removed";
		  }));
	core.stop();
}

/* A sound server that starts after the core: there was nothing before
 * it, so its devices are plugged in. */
TEST(DevwatchIntegration, TheDevicesOfAServerStartedLaterAreAdded)
{
	NoPulseServer none;
	TempDir dir;
	CoreHarness core;
	ASSERT_EQ(0, core.start("{\"data_dir\":\"" + dir.path() + "\"}"));
	ASSERT_TRUE(core.wait_for([](const Json &e) {
		return e.str("ev") == "log" &&
		       e.str("msg").rfind("devwatch: no sound server", 0) == 0;
	}).valid());
	EXPECT_TRUE(core.events_named("audio.mic").empty());

	PulseServer pulse(none.socket());
	ASSERT_TRUE(pulse.ok());
	/* The mixer tries an absent server again after a growing pause. */
	Json added = core.wait_event("audio.device", 60s);
	ASSERT_TRUE(added.valid());
	EXPECT_EQ("added", added.str("action"));
	EXPECT_EQ("TestSink", added.str("description"));
	EXPECT_FALSE(added.str("output").empty());
	EXPECT_TRUE(core.wait_event("audio.mic").valid());
	core.stop();
}

} // namespace
