// The device choice: what "audio.select" stores and refuses, what
// "audio.devices" reports, and which microphone counts as a headset.
#include <gtest/gtest.h>

#include "core_harness.h"
#include "corefeatures.h"
#include "devices/audiodev.h"
#include "devices/mixer.h"
#include "fake_mixer.h"

#include "conf.h"

namespace {

// Runs the core's own commands, then reads the outcome back through a second command instead of
// looking at the core's state. AudioSelectTest starts a core on the echo-loop driver for each
// test, and SelectPresenceTest puts a fake mixer under it first, so that names can be checked
// against a device list. MicHeadsetTest needs no core: it writes the choice straight into the
// global configuration and calls audiodev_mic_headset().
class AudioSelectTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, core_.start(R"({"audio":{"driver":"echoloop"}})"));
	}
	void TearDown() override { core_.stop(); }

	// Asks the core anew on each call, so the result shows what the commands before it left. The
	// check is an EXPECT because ASSERT can't be used in a function that returns a value.
	Json selected(const char *which)
	{
		Json r = core_.command("audio.devices");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		return r.obj("data").obj("selected").obj(which);
	}

	CoreHarness core_;
};

TEST_F(AudioSelectTest, AnUnknownDriverIsRefusedButStaysSelected)
{
	Json r = core_.command("audio.select",
			       R"("source":{"driver":"nosuch","name":"mic"})");
	EXPECT_FALSE(r.boolean("ok"));
	EXPECT_EQ("unknown_driver", r.str("error"));
	EXPECT_EQ("nosuch", selected("source").str("driver"));
	EXPECT_EQ("mic", selected("source").str("name"));
}

TEST_F(AudioSelectTest, TheAlertIsOnlyStored)
{
	Json r = core_.command("audio.select",
			       R"("alert":{"driver":"echoloop","name":"bell"})");
	EXPECT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ("echoloop", selected("alert").str("driver"));
	EXPECT_EQ("bell", selected("alert").str("name"));
}

TEST_F(AudioSelectTest, ABadChoiceIsInvalidWhileTheGoodOnesAreStored)
{
	const std::string long_name(128, 'n');
	// In the raw strings \n and \r are JSON escapes, so the control characters only appear once
	// the core has parsed the request. The long name has 128 characters, one more than the 127
	// accepted at the end of this test.
	const std::vector<std::string> bad = {
		R"({"driver":"echoloop"})",                      /* no name */
		R"({"driver":"echoloop","name":"a\nb"})",
		R"({"driver":"echo\rloop","name":"x"})",
		R"({"driver":"a_driver_name_16","name":"x"})",
		"{\"name\":\"" + long_name + "\"}",
		R"({"driver":7,"name":"x"})",
	};
	for (const std::string &b : bad) {
		// Every request pairs the bad source with a good player: the answer is "invalid" although
		// the player is stored.
		Json r = core_.command("audio.select", "\"source\":" + b +
				       R"(,"player":{"driver":"echoloop","name":"spk"})");
		EXPECT_EQ("invalid", r.str("error")) << b;
	}
	EXPECT_EQ("spk", selected("player").str("name"));
	// "x" is the name in the entries whose driver is at fault, so finding it would mean half of a
	// refused choice was stored.
	EXPECT_NE("x", selected("source").str("name"));

	const std::string longest(127, 'n');
	Json r = core_.command("audio.select", "\"alert\":{\"name\":\"" +
			       longest + "\"}");
	EXPECT_TRUE(r.boolean("ok")) << r.text();
}

TEST_F(AudioSelectTest, TheDriversListTheirDevices)
{
	Json r = core_.command("audio.devices");
	ASSERT_TRUE(r.boolean("ok"));
	Json data = r.obj("data");
	EXPECT_EQ(ODICT_ARRAY, data.type("sources"));
	EXPECT_EQ(ODICT_ARRAY, data.type("players"));
	for (const char *which : {"source", "player", "alert"})
		EXPECT_TRUE(data.obj("selected").obj(which).has("driver"))
			<< which;
}

/* A device that is not in the system's lists is refused before anything
 * changes; the system default, the listed devices (by either name) and
 * another driver's names are taken. */
class SelectPresenceTest : public AudioSelectTest {
protected:
	void SetUp() override
	{
		// The mixer is written before the core starts, and names "echoloop" as the driver its
		// devices belong to. That is what subjects echo-loop names to the list.
		ASSERT_TRUE(mixer_.write(builtin_card(), "echoloop"));
		AudioSelectTest::SetUp();
	}

	FakeMixer mixer_;
};

TEST_F(SelectPresenceTest, AMissingDeviceIsRefusedAndChangesNothing)
{
	const std::string mic = "alsa_input.pci-0000_00_1f.3.analog-stereo";
	const std::string spk = "alsa_output.pci-0000_00_1f.3.analog-stereo";
	const std::string headset = "alsa_output.usb-Foo_Headset-00.analog-stereo";
	// The rows run in order on one core, so an accepted choice is still there for the rows after
	// it. The first row stores the microphone as source; the later refused row with an empty
	// source would visibly clear it if it were applied in part.
	const struct {
		std::string args;
		bool ok;
	} cases[] = {
		{R"("source":{"name":")" + mic + "\"}", true},
		{R"("player":{"driver":"echoloop","name":"Built-in Speakers"})", false},
		{R"("player":{"driver":"ECHOLOOP","name":")" + spk + "\"}", true},
		/* An input is no output. */
		{R"("alert":{"name":")" + mic + "\"}", false},
		/* Gone, in any of the three. */
		{R"("player":{"name":")" + headset + "\"}", false},
		{R"("source":{"name":")" + spk + "\"}", false},
		{R"("alert":{"name":")" + headset + "\"}", false},
		{R"("source":{"name":""},"player":{"name":")" + headset + "\"}",
		 false},
		/* The system default, and names of a driver with no list. */
		{R"("source":{"name":""},"player":{"name":"default"})", true},
		{R"("player":{"driver":"aufile","name":"/tmp/x.wav"})", true},
	};
	// Joins all three choices into one string, such as "echoloop/bell;" for one of them, so a
	// single comparison notices a change in any.
	const auto choices = [this] {
		std::string all;
		for (const char *kind : {"source", "player", "alert"})
			all += selected(kind).str("driver") + "/" +
			       selected(kind).str("name") + ";";
		return all;
	};
	for (const auto &c : cases) {
		const std::string before = choices();
		Json r = core_.command("audio.select", c.args);
		EXPECT_EQ(c.ok, r.boolean("ok")) << c.args << " " << r.text();
		if (c.ok)
			continue;
		EXPECT_EQ("not_found", r.str("error")) << c.args;
		EXPECT_EQ("No such device", r.str("message")) << c.args;
		EXPECT_EQ(before, choices()) << c.args;
	}
}

/* Which microphone is in use, and whether it is a headset. */
class MicHeadsetTest : public ::testing::Test {
protected:
	// The configuration is global to the process, so the whole audio part is put back for the
	// tests that follow.
	void SetUp() override { saved_ = conf_config()->audio; }
	void TearDown() override { conf_config()->audio = saved_; }

	// Goes round the checks of "audio.select", which lets a test choose a device that no list
	// holds.
	void choose(const char *driver, const char *name)
	{
		struct config_audio *a = &conf_config()->audio;
		str_ncpy(a->src_mod, driver, sizeof(a->src_mod));
		str_ncpy(a->src_dev, name, sizeof(a->src_dev));
	}

	FakeMixer mixer_;
	struct config_audio saved_;
};

TEST_F(MicHeadsetTest, ABluetoothMicrophoneCountsAsAHeadset)
{
	std::vector<FakeDevice> devs = builtin_card();
	// No field here says "headset", so the answer has to come from something else in the entry.
	devs.push_back({"bluez_source.00_11_22.handsfree", true, "bluetooth",
			"", false, "Buds"});
	ASSERT_TRUE(mixer_.write(devs));

	choose("coreaudio", "bluez_source.00_11_22.handsfree");
	EXPECT_TRUE(audiodev_mic_headset());

	/* Another driver's choice: the mixer's default input is used. */
	choose("echoloop", "bluez_source.00_11_22.handsfree");
	// The name is the same as before, so a lookup that ignored the driver would wrongly answer
	// true.
	EXPECT_FALSE(audiodev_mic_headset());

	ASSERT_TRUE(mixer_.write(with_headset(builtin_card())));
	choose("CoreAudio", "alsa_input.usb-Foo_Headset-00.mono-fallback");
	EXPECT_TRUE(audiodev_mic_headset());
	choose("coreaudio", "gone");
	EXPECT_FALSE(audiodev_mic_headset());

	// With no devices and no driver named there is no microphone to judge, and the answer is a
	// plain false.
	ASSERT_TRUE(mixer_.write({}, ""));
	choose("coreaudio", "");
	EXPECT_FALSE(audiodev_mic_headset());
}

} // namespace
