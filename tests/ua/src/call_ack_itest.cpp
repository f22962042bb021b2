// The order on the wire of an outgoing call's set-up against a sipp
// callee: the ACK to the 200 leaves before the audio devices and the
// codecs start. The audio drivers of the call are probes: each one, when
// the audio path opens it, looks in sipp's own message trace for the ACK.
// Were a device opened before the ACK, the core thread would still hold
// the ACK while the probe waits, and the probe would find none.
#include <gtest/gtest.h>

#include "account.h"
#include "auplay.h"
#include "ausrc.h"
#include "call.h"
#include "conf.h"
#include "module.h"
#include "re_loop.h"
#include "sipp.h"
#include "svua.h"
#include "ua.h"

#include <atomic>
#include <chrono>
#include <string>

namespace {

constexpr auto ACK_WAIT = std::chrono::seconds(5);

const Sipp *callee;
/* Written where the audio opens (its own thread), read by the test. */
std::atomic<int> acks_at_source_start{-1};
std::atomic<int> acks_at_player_start{-1};

int acks_now()
{
	return (int)callee->wait_messages(got_ack, 1, ACK_WAIT).size();
}

/* The probes start nothing: the source fails (the call goes on without
 * sending), the player gets a state that plays nothing. */
int probe_src_alloc(void **stp, const struct ausrc *as, struct ausrc_prm *prm,
		    const char *device, ausrc_read_h *rh, ausrc_error_h *errh,
		    void *arg)
{
	acks_at_source_start = acks_now();
	return ENODEV;
}

int probe_play_alloc(void **stp, const struct auplay *ap,
		     struct auplay_prm *prm, const char *device,
		     auplay_write_h *wh, void *arg)
{
	acks_at_player_start = acks_now();
	*stp = mem_zalloc(1, nullptr);
	return *stp ? 0 : ENOMEM;
}

class CallAckOrderIntegration : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop.ok());
		const std::string text = "net_interface 127.0.0.1\n"
					 "sip_listen 127.0.0.1:" +
					 std::to_string(free_udp_port()) + "\n"
					 "sip_transports udp\n"
					 "module g711.so\n"
					 "audio_source probe,mic\n"
					 "audio_player probe,speaker\n";
		ASSERT_EQ(0, conf_configure_buf((const uint8_t *)text.data(),
						text.size()));
		ASSERT_EQ(0, svua_init(conf_config()));
		ASSERT_EQ(0, ua_init("svilo-test", true, false, false));
		ASSERT_EQ(0, conf_modules());
		ASSERT_EQ(0, ausrc_register(&src, svua_ausrcl(), "probe",
					    probe_src_alloc));
		ASSERT_EQ(0, auplay_register(&play, svua_auplayl(), "probe",
					     probe_play_alloc));
		ASSERT_EQ(0, ua_alloc(&ua, "<sip:alice@127.0.0.1>"));
		ASSERT_EQ(0, account_set_regint(ua_account(ua), 0));
	}

	void TearDown() override
	{
		ua_stop_all(true);
		ua_close();
		mem_deref(src);
		mem_deref(play);
		mod_close();
		svua_close();
		conf_close();
		callee = nullptr;
	}

	ReLoop loop;
	struct ua *ua = nullptr;
	struct ausrc *src = nullptr;
	struct auplay *play = nullptr;
};

TEST_F(CallAckOrderIntegration, TheAckLeavesBeforeTheAudioStarts)
{
	Sipp bob("call_uas.xml", free_udp_port(),
		 {"-key", "ring_ms", "0", "-key", "reinv_ms", "0"});
	callee = &bob;

	struct call *call = nullptr;
	ASSERT_EQ(0, ua_connect(ua, &call, nullptr,
				("sip:bob@127.0.0.1:" +
				 std::to_string(bob.port())).c_str(),
				VIDMODE_OFF));
	ASSERT_TRUE(loop.run_until([] {
		return acks_at_source_start >= 0 && acks_at_player_start >= 0;
	}, 20000));
	EXPECT_EQ(CALL_STATE_ESTABLISHED, call_state(call));
	EXPECT_EQ(1, acks_at_source_start);
	EXPECT_EQ(1, acks_at_player_start);
}

} // namespace
