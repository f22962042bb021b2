// The Opus send-quality adaptation in real calls with sipp: an Opus call
// gets its first encoder values at once, capped at the far end's bitrate;
// a G.711 call and a core started without adaptation get none.
#include "../call_fixture.h"

namespace {

class QualityIntegration : public CallFixture {
protected:
	Sipp *opus_callee(int maxbr)
	{
		return callee("call_uas_opus.xml", 0, 0,
			      {"-key", "maxbr", std::to_string(maxbr)});
	}
};

TEST_F(QualityIntegration, OpusCallIsTunedWithinTheFarEndsBitrate)
{
	start_core();
	add_line();
	auto bob = opus_callee(32000);
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	Json q = wait_event("call.quality", id, 0, ms(10000));
	ASSERT_TRUE(q.valid());
	EXPECT_EQ(32000, q.num("bitrate"));
	EXPECT_EQ(10, q.num("expected_loss_pct"));
	EXPECT_EQ(0, q.num("dred_ms"));
	EXPECT_EQ(0.0, q.dbl("loss_pct"));
	EXPECT_TRUE(q.has("tx_loss_pct") && q.has("rx_loss_pct"));

	/* Nothing changes in a clean call: no second event. */
	const size_t n = core.event_count();
	core.wait_for([](const Json &) { return false; }, ms(2500), n);
	EXPECT_EQ(1u, count_events("call.quality", id));
}

TEST_F(QualityIntegration, G711CallAndNoAdaptationAreLeftAlone)
{
	struct Case {
		const char *extra;
		bool opus;
	} const cases[] = {{"", false}, {"\"adaptive\":false,", true}};
	for (const Case &c : cases) {
		core_port = 0;
		TempDir data;
		const std::string opts =
			std::string("{\"net_interface\":\"127.0.0.1\",") +
			c.extra + "\"sip_listen\":\"127.0.0.1:0\","
			"\"transports\":\"udp\",\"audio\":{\"driver\":\"aufile\","
			"\"source\":\"" + mic() + "\",\"player\":\"" +
			speaker() + "\"},\"data_dir\":\"" + data.path() + "\"}";
		ASSERT_EQ(0, core.start(opts));
		add_line();
		auto bob = c.opus ? opus_callee(48000) : callee();
		const std::string id = dial(peer(bob->port()));
		ASSERT_TRUE(wait_state(id, "established").valid());
		const size_t n = core.event_count();
		core.wait_for([](const Json &) { return false; }, ms(3000), n);
		EXPECT_EQ(0u, count_events("call.quality", id)) << c.extra;
		core.stop();
	}
}

} // namespace
