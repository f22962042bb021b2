// A call whose microphone and speaker are sound-server devices named by
// their descriptions, blanks and all ("Monitor of TestSink"), on a
// PulseAudio server of the test's own: the names travel from the start
// options to the driver whole, and the call's audio runs through them.
#include "call_fixture.h"

#include "../../ua/modules/coreaudio/pulse_server.h"

namespace {

using ms = std::chrono::milliseconds;

class AudioDeviceIntegration : public CallFixture {
protected:
	void start_with_devices(const std::string &source,
				const std::string &player)
	{
		const std::string opts =
			"{\"net_interface\":\"127.0.0.1\","
			"\"sip_listen\":\"127.0.0.1:0\",\"transports\":\"udp\","
			"\"log_level\":\"debug\",\"stats_interval\":1,"
			"\"audio\":{\"driver\":\"coreaudio\",\"source\":\"" +
			source + "\",\"player\":\"" + player + "\"},"
			"\"data_dir\":\"" + dir.path() + "\"}";
		ASSERT_EQ(0, core.start(opts));
	}
};

TEST_F(AudioDeviceIntegration, DeviceNamesWithBlanksWorkEndToEnd)
{
	PulseServer pulse;
	ASSERT_TRUE(pulse.ok());
	start_with_devices("Monitor of TestSink", "TestSink");
	add_line();
	Sipp *bob = callee();

	const std::string id = dial(peer(bob->port()));
	ASSERT_FALSE(id.empty());
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	/* Audio leaves through the monitor and comes back to the speaker. */
	Json stats = core.wait_for([&](const Json &ev) {
		return ev.str("ev") == "call.stats" && ev.str("call") == id &&
		       ev.num("tx_packets") > 10 && ev.num("rx_packets") > 10;
	}, ms(15000));
	EXPECT_TRUE(stats.valid());
	EXPECT_TRUE(logged("coreaudio: recorder: using device "
			   "'Monitor of TestSink'"));
	EXPECT_TRUE(logged("coreaudio: player: using device 'TestSink'"));
	EXPECT_TRUE(logged("audio: source started with sample format"));
	EXPECT_FALSE(logged("device not found"));
	EXPECT_FALSE(logged("start_source failed"));
	EXPECT_TRUE(command("call.hangup", id).boolean("ok"));
}

} // namespace
