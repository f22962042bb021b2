// The system mixer: the test file read like the sound server's lists, mute
// by name, and the sound server itself (a private PulseAudio), or a socket
// that hangs up on every connection in its place.
#include <gtest/gtest.h>

#include "devices/mixer.h"
#include "pulse_devices.h"
#include "test_dirs.h"

#include <atomic>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Six entries, of which the tests expect four devices: the monitor source and the bare string drop
// out. The tests index the rest by position, sources before sinks in file order: 0 is the built-in
// input, 1 the Buds input, 2 the speakers, 3 the Buds output.
const char *const fake_lists = R"({
 "driver": "coreaudio",
 "default_source": "alsa_input.pci-0000_00_1f.3.analog-stereo",
 "default_sink": "alsa_output.pci-0000_00_1f.3.analog-stereo",
 "sources": [
  {"name": "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor",
   "description": "Monitor", "monitor": true},
  {"name": "alsa_input.pci-0000_00_1f.3.analog-stereo",
   "description": "Built-in Audio", "muted": true, "bus": "pci",
   "form_factor": "internal"},
  {"name": "bluez_source.00_11_22.handsfree", "description": "",
   "bus": "bluetooth", "product": "Buds", "form_factor": "Handset"},
  "not an object"
 ],
 "sinks": [
  {"name": "alsa_output.pci-0000_00_1f.3.analog-stereo",
   "description": "Speakers", "bus": "pci"},
  {"name": "bluez_sink.00_11_22.a2dp", "description": "Buds",
   "product": "Buds", "bus": "bluetooth", "form_factor": "headphone"}
 ]
})";

class FakeMixerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Written anew for each test, since one test mutes through this file and another
		// overwrites it with broken text.
		ASSERT_TRUE(write_text_file(path_, fake_lists));
		setenv("SVILO_FAKE_MIXER", path_.c_str(), 1);
	}
	void TearDown() override { unsetenv("SVILO_FAKE_MIXER"); }

	TempDir dir_;
	// Initialised from dir_, so dir_ must stay declared above it: members are built in declaration
	// order.
	std::string path_ = dir_.file("mixer.json");
};

TEST_F(FakeMixerTest, ReadsTheListsAndLeavesMonitorsOut)
{
	struct mixer_info *mi = nullptr;
	ASSERT_EQ(0, mixer_query(&mi));
	EXPECT_STREQ("fake", mi->label);
	EXPECT_EQ("coreaudio", mi->driver);
	EXPECT_EQ("alsa_input.pci-0000_00_1f.3.analog-stereo",
		  mi->default_source);
	ASSERT_EQ(4u, mi->devices.size());

	const mixer_dev &mic = mi->devices[0];
	EXPECT_TRUE(mic.is_source);
	EXPECT_TRUE(mic.muted);
	EXPECT_EQ("Built-in Audio", mic.description);
	EXPECT_EQ("pci", mic.bus);
	EXPECT_FALSE(mic.headset);

	const mixer_dev &bt = mi->devices[1];
	// The file gives this source an empty description, so its name stands in for it.
	EXPECT_EQ("bluez_source.00_11_22.handsfree", bt.description);
	EXPECT_TRUE(bt.headset);
	EXPECT_FALSE(bt.muted);
	EXPECT_EQ("Buds", bt.product);

	EXPECT_FALSE(mi->devices[2].is_source);
	EXPECT_FALSE(mi->devices[2].headset);
	EXPECT_TRUE(mi->devices[3].headset);
	mem_deref(mi);
}

TEST_F(FakeMixerTest, MuteByNameRewritesOnlyInputs)
{
	EXPECT_EQ(EINVAL, mixer_set_mute("", false));
	// This name is in the file, but as a sink; only sources are searched, hence ENOENT.
	EXPECT_EQ(ENOENT, mixer_set_mute("alsa_output.pci-0000_00_1f.3."
					 "analog-stereo", true));
	ASSERT_EQ(0, mixer_set_mute("alsa_input.pci-0000_00_1f.3.analog-stereo",
				    false));

	struct mixer_info *mi = nullptr;
	// A fresh query shows that the change outlives the call, and the description that the rewrite
	// kept the entry's other fields.
	ASSERT_EQ(0, mixer_query(&mi));
	ASSERT_EQ(4u, mi->devices.size());
	EXPECT_FALSE(mi->devices[0].muted);
	EXPECT_EQ("Built-in Audio", mi->devices[0].description);
	mem_deref(mi);
}

TEST_F(FakeMixerTest, ABrokenFileIsAnError)
{
	// The array is never closed, so parsing fails. Muting reports the same error, not ENOENT for
	// the unknown name "x", because the lists must be read before a name can be looked up.
	ASSERT_TRUE(write_text_file(path_, "{\"sources\": ["));
	struct mixer_info *mi = nullptr;
	EXPECT_EQ(EBADMSG, mixer_query(&mi));
	EXPECT_EQ(EBADMSG, mixer_set_mute("x", true));
	setenv("SVILO_FAKE_MIXER", dir_.file("none.json").c_str(), 1);
	EXPECT_EQ(ENOENT, mixer_query(&mi));
}

TEST(PulseMixerTest, NoSoundServerIsNoDevice)
{
	NoPulseServer none;
	struct mixer_info *mi = nullptr;
	EXPECT_EQ(ENODEV, mixer_query(&mi));
	EXPECT_EQ(ENODEV, mixer_set_mute("x", true));
}

/* A socket where PULSE_SERVER points that takes every connection and
 * hangs up at once: a sound server that can't be reached, whose
 * connection attempts can be counted. */
class HangingUpServer {
public:
	HangingUpServer()
	{
		const std::string path = dir_.file("native");
		struct sockaddr_un sun = {};
		sun.sun_family = AF_UNIX;
		snprintf(sun.sun_path, sizeof(sun.sun_path), "%s", path.c_str());
		fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		// Listening starts before PULSE_SERVER is set, so a client that connects before the thread
		// first polls waits in the backlog and is not refused.
		ok_ = fd_ >= 0 && !bind(fd_, (struct sockaddr *)&sun, sizeof(sun)) &&
		      !listen(fd_, 8);
		setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
		thread_ = std::thread([this] {
			while (!stop_) {
				struct pollfd p = {fd_, POLLIN, 0};
				// The 20 ms timeout lets the loop look at stop_ again; a bare accept would block
				// for ever once no more clients come, and the destructor's join with it.
				if (poll(&p, 1, 20) != 1)
					continue;
				const int c = accept(fd_, nullptr, nullptr);
				if (c >= 0) {
					// Counted before the close, so a client that has seen the hang-up finds its
					// attempt already in the count.
					attempts_++;
					close(c);
				}
			}
		});
	}
	~HangingUpServer()
	{
		// The thread must have ended before fd_ is closed, as it polls and accepts on it until
		// then.
		stop_ = true;
		thread_.join();
		close(fd_);
		unsetenv("PULSE_SERVER");
	}

	bool ok() const { return ok_; }
	int attempts() const { return attempts_; }

private:
	TempDir dir_;
	int fd_ = -1;
	bool ok_ = false;
	std::atomic<bool> stop_{false};
	std::atomic<int> attempts_{0};
	std::thread thread_;
};

TEST(PulseMixerTest, AnUnreachableServerIsNotAskedAtEveryQuestion)
{
	HangingUpServer server;
	ASSERT_TRUE(server.ok());
	// Forgets a failure that an earlier test in this process may have left, which could hold back
	// the first attempt counted here.
	mixer_retry_now();
	struct mixer_info *mi = nullptr;
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(ENODEV, mixer_query(&mi));
	EXPECT_EQ(ENODEV, mixer_set_mute("x", true));
	// Ten queries and one mute make eleven failed calls but a single connection: after the first
	// failure the rest are answered without trying.
	EXPECT_EQ(1, server.attempts());

	/* What the user asks for tries at once. */
	mixer_retry_now();
	EXPECT_EQ(ENODEV, mixer_query(&mi));
	EXPECT_EQ(2, server.attempts());
	mixer_close();
}

TEST(PulseMixerIntegration, ListsTheServersDevicesWithTheirProperties)
{
	PulseServer pulse;
	ASSERT_TRUE(pulse.ok());
	PulseDevices devs;
	ASSERT_TRUE(devs.plug_headset("usb-Foo_Headset-00", "FooHeadset"));

	struct mixer_info *mi = nullptr;
	ASSERT_EQ(0, mixer_query(&mi));
	EXPECT_STREQ("pulse", mi->label);
	EXPECT_EQ("coreaudio", mi->driver);
	EXPECT_FALSE(mi->default_sink.empty());
	const mixer_dev *in = nullptr, *out = nullptr;
	for (const mixer_dev &d : mi->devices) {
		// The headset's null sink brings a monitor source of its own, so the server does have one
		// to leave out.
		EXPECT_EQ(std::string::npos, d.uid.find(".monitor")) << d.uid;
		if (d.uid == "alsa_input.usb-Foo_Headset-00.analog-stereo")
			in = &d;
		if (d.uid == "alsa_output.usb-Foo_Headset-00.analog-stereo")
			out = &d;
	}
	ASSERT_NE(nullptr, in);
	ASSERT_NE(nullptr, out);
	EXPECT_TRUE(in->is_source);
	EXPECT_EQ("usb", in->bus);
	EXPECT_TRUE(in->headset);
	EXPECT_EQ("FooHeadset", in->description);
	/* Named as the driver names it; both halves of the card share the
	 * key of the server's names. */
	EXPECT_EQ("FooHeadset", in->name);
	// The uid without its direction prefix and profile suffix:
	// "alsa_input.usb-Foo_Headset-00.analog-stereo" gives "usb-Foo_Headset-00".
	EXPECT_EQ("usb-Foo_Headset-00", in->group);
	EXPECT_FALSE(out->is_source);
	EXPECT_TRUE(out->headset);
	EXPECT_EQ("FooHeadset", out->name);
	EXPECT_EQ(in->group, out->group);
	// A copy, because in and out point into mi's devices and dangle after the mem_deref.
	const std::string mic = in->name;
	mem_deref(mi);

	/* Mute by name reaches the server. */
	ASSERT_EQ(0, mixer_set_mute(mic.c_str(), true));
	ASSERT_EQ(0, mixer_query(&mi));
	for (const mixer_dev &d : mi->devices) {
		// The headset's output bears the same name as its input, so outputs are passed over; among
		// the inputs, the named one must be muted and no other.
		if (d.is_source) {
			EXPECT_EQ(d.name == mic, d.muted) << d.name;
		}
	}
	mem_deref(mi);
	EXPECT_EQ(ENOENT, mixer_set_mute("testsink", true));
}

} // namespace
