// The engine on its own main loop, against sipp on 127.0.0.1: requests
// outside a dialog behind a digest challenge, and the REGISTER client's
// wire form with SIP-outbound and q parameters.
#include <gtest/gtest.h>

#include "account.h"
#include "conf.h"
#include "log_capture.h"
#include "sipp.h"
#include "svreg.h"
#include "svua.h"
#include "ua.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using ms = std::chrono::milliseconds;

// These tests run the engine's main loop in the test's own thread while a sipp peer answers over
// UDP. SetUp brings up libre, the configuration, svua and the user agents in that order, and
// TearDown stops the agents and closes the layers in reverse. A test sends a request with record()
// as its handler, then calls run_until(), because sockets and timers are served only while the
// loop runs. Afterwards it checks the result stored in struct answer and the messages that sipp
// saw.
class EngineIntegration : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, libre_init());
		const std::string text = "net_interface 127.0.0.1\n"
					 "sip_listen 127.0.0.1:0\n"
					 "sip_transports udp\n";
		ASSERT_EQ(0, conf_configure_buf((const uint8_t *)text.data(),
						text.size()));
		ASSERT_EQ(0, svua_init(conf_config()));
		ASSERT_EQ(0, ua_init("svilo-test", true, false, false));
	}

	void TearDown() override
	{
		ua_stop_all(true);
		ua_close();
		svua_close();
		conf_close();
		libre_close();
	}

	/* Runs the main loop until done() holds or the time is up. */
	bool run_until(const std::function<bool()> &done, ms timeout)
	{
		struct poll_state st = {&done,
					std::chrono::steady_clock::now() +
						timeout,
					{}, false};
		tmr_init(&st.tmr);
		// The zero delay makes the first check run as soon as the loop starts. re_main then blocks
		// until poll() calls re_cancel().
		tmr_start(&st.tmr, 0, poll, &st);
		(void)re_main(nullptr);
		// st lives on this stack frame, so no timer may still point at it on return, even if the
		// loop ended for another reason than poll().
		tmr_cancel(&st.tmr);
		return st.ok;
	}

	struct poll_state {
		const std::function<bool()> *done;
		std::chrono::steady_clock::time_point deadline;
		struct tmr tmr;
		bool ok;
	};

	static void poll(void *arg)
	{
		auto *s = static_cast<struct poll_state *>(arg);
		// The condition is tested before the deadline, so one that comes true in the last pass
		// still counts. The timer fires once per start, hence the new start every 10 ms until
		// either holds.
		s->ok = (*s->done)();
		if (s->ok || std::chrono::steady_clock::now() > s->deadline)
			re_cancel();
		else
			tmr_start(&s->tmr, 10, poll, s);
	}

	LogCapture log;
};

struct answer {
	int calls = 0;
	// -1 tells "never called" from 0, which the handler reports for success.
	int err = -1;
	uint16_t scode = 0;
};

void record(int err, const struct sip_msg *msg, void *arg)
{
	auto *a = static_cast<struct answer *>(arg);
	++a->calls;
	a->err = err;
	// msg is null when the request ended without a response; the status is then 0.
	a->scode = msg ? msg->scode : 0;
}

bool got_options(const SippMsg &m)
{
	return m.received && m.is_request("OPTIONS");
}

uint32_t cseq_of(const SippMsg &m)
{
	// strtoul stops at the space, so "2 OPTIONS" gives 2.
	return (uint32_t)std::strtoul(m.header("CSeq").c_str(), nullptr, 10);
}

TEST_F(EngineIntegration, RequestAnswersAChallengeAndReportsOnce)
{
	Sipp server("options_auth.xml", free_udp_port());
	const std::string uri = "sip:alice@127.0.0.1:" +
				std::to_string(server.port());
	struct ua *ua = nullptr;
	ASSERT_EQ(0, ua_alloc(&ua, ("<" + uri + ">").c_str()));
	ASSERT_EQ(0, account_set_regint(ua_account(ua), 0));
	ASSERT_EQ(0, account_set_auth_pass(ua_account(ua), "secret"));

	struct answer a;
	ASSERT_EQ(0, ua_options_send(ua, uri.c_str(), record, &a));
	EXPECT_TRUE(run_until([&a] { return a.calls > 0; }, ms(15000)));
	EXPECT_EQ(1, a.calls);
	EXPECT_EQ(0, a.err);
	EXPECT_EQ(200, a.scode);

	// The first OPTIONS draws the challenge and the second carries the credentials. Both belong to
	// one request, so the Call-ID stays the same and the CSeq goes up by one.
	const auto opts = server.wait_messages(got_options, 2, ms(1000));
	ASSERT_EQ(2u, opts.size());
	EXPECT_EQ(opts[0].header("Call-ID"), opts[1].header("Call-ID"));
	EXPECT_EQ(cseq_of(opts[0]) + 1, cseq_of(opts[1]));
	EXPECT_EQ("application/sdp", opts[0].header("Accept"));
	EXPECT_EQ("", opts[0].header("Route"));
	const std::string auth = opts[1].header("Proxy-Authorization");
	// rfind with position 0 yields 0 only if the header starts with this text.
	EXPECT_EQ(0u, auth.rfind("Digest username=\"alice\", "
				 "realm=\"svilo.test\"", 0)) << auth;
	EXPECT_EQ(expected_response(EVP_md5(), auth, "OPTIONS"),
		  digest_param(auth, "response"));
	EXPECT_EQ(EINVAL, ua_options_send(ua, "", record, &a));
	ua_destroy(ua);
}

// Hands out the same credentials for whatever realm is asked. Both strings are fresh allocations
// passed to the caller, and an error from the first str_dup is returned before the second is
// tried.
int alice(char **user, char **pass, const char *realm, void *arg)
{
	int err = str_dup(user, "alice");
	return err ? err : str_dup(pass, "secret");
}

/* SIP outbound (reg-id) and q-values are not used by the core's lines,
 * but the REGISTER client puts them where they belong. */
TEST_F(EngineIntegration, RegisterClientContactParameters)
{
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "60"});
	const std::string port = std::to_string(registrar.port());
	const std::string aor = "sip:alice@127.0.0.1:" + port;
	const std::string reg_uri = "sip:127.0.0.1:" + port;
	// The values are matched to the fields by position, so their order must follow the struct. The
	// pointers lead into reg_uri and aor, which therefore have to outlive the client.
	const struct svreg_prm prm = {
		reg_uri.c_str(), aor.c_str(), "Alice", aor.c_str(), "alice",
		nullptr, 600, 1, "q=0.5", "svilo-test", alice, nullptr, false,
	};
	struct answer a;
	struct svreg *reg = nullptr;
	ASSERT_EQ(0, svreg_alloc(&reg, uag_sip(), &prm, record, &a,
				 "X-Test: %u\r\n", 7u));
	ASSERT_EQ(0, svreg_set_contact_params(reg, "pn-provider=x"));
	ASSERT_EQ(0, svreg_send(reg));
	EXPECT_TRUE(run_until([&a] { return a.calls > 0; }, ms(15000)));
	EXPECT_EQ(200, a.scode);
	EXPECT_TRUE(svreg_registered(reg));
	// The client asked for 600 seconds, but the registrar was started with 60, and the registrar's
	// value is the one reported.
	EXPECT_EQ(60u, svreg_proxy_expires(reg));
	EXPECT_EQ(EINVAL, svreg_set_rwait(reg, 4));
	EXPECT_EQ(EINVAL, svreg_set_rwait(reg, 96));

	/* Released while registered: one un-REGISTER, answered. */
	mem_deref(reg);
	EXPECT_TRUE(run_until([&registrar] {
		// Six messages are three REGISTERs with an answer each, so the loop runs on until the
		// un-REGISTER has been answered too.
		return registrar.messages().size() >= 6;
	}, ms(15000)));

	const auto regs = registrar.wait_messages(sipp_got_register, 3,
						  ms(1000));
	ASSERT_EQ(3u, regs.size());
	for (size_t i = 0; i < 3; i++) {
		// The first two REGISTERs ask for 600 seconds; the third, sent on release, removes the
		// binding with 0.
		const std::string expires = i < 2 ? "600" : "0";
		const std::string contact = regs[i].header("Contact");
		// pn-provider belongs to the URI and must stand inside the angle brackets; expires, q and
		// reg-id are parameters of the Contact header and follow the ">".
		EXPECT_NE(std::string::npos,
			  contact.find(";pn-provider=x>;expires=" + expires +
				       ";q=0.5;reg-id=1"))
			<< contact;
		EXPECT_EQ("gruu, outbound, path", regs[i].header("Supported"));
		EXPECT_EQ("7", regs[i].header("X-Test"));
		EXPECT_EQ("svilo-test", regs[i].header("User-Agent"));
	}
	EXPECT_EQ(cseq_of(regs[1]) + 1, cseq_of(regs[2]));
}

} // namespace
