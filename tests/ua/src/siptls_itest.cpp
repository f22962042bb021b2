// SIP over TLS against servers whose certificates a test authority signed:
// a line registers (directly or through its outbound proxy) and a call
// goes out only where the server's certificate names the host the request
// is routed to; otherwise the line or the call reads why, the log names
// the host and the certificate's names, and the server receives nothing.
// The authority is trusted through "sip_cafile" or through the system's
// store, as the program runs.
#include <gtest/gtest.h>

#include "account.h"
#include "bevent.h"
#include "call.h"
#include "certs.h"
#include "conf.h"
#include "dns_peer.h"
#include "log_capture.h"
#include "module.h"
#include "proc_stats.h"
#include "re_loop.h"
#include "svua.h"
#include "test_dirs.h"
#include "tls_sip_peer.h"
#include "ua.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Path { Registrar, Proxy, Call };

struct Case {
	const char *what;
	Path path;
	const char *host;                 /* of the registrar, proxy or callee */
	std::vector<std::string> names;   /* of the server's certificate */
	const char *refusal;              /* the line's or call's text, or
					   * nullptr when it goes through */
	bool trusted = true;              /* signed by the test authority */
	bool system_store = false;        /* no "sip_cafile" */
};

const char NOT_FOR_SIP_TEST[] =
	"TLS: the server's certificate is not for sip.test";
/* Any failure: a chain that does not verify ends the handshake. */
const char CHAIN_REFUSED[] = "";

/* What became of the line's registration or of its call. */
struct Outcome {
	bool done = false;
	bool ok = false;
	std::string text;
};

void bus_h(enum bevent_ev ev, struct bevent *event, void *arg)
{
	auto *out = static_cast<Outcome *>(arg);
	if (out->done)
		return;
	const bool ok = ev == BEVENT_REGISTER_OK;
	if (ok || ev == BEVENT_REGISTER_FAIL || ev == BEVENT_CALL_CLOSED) {
		out->done = true;
		out->ok = ok;
		out->text = bevent_get_text(event) ? bevent_get_text(event)
						   : "";
	}
}

class SipTlsIntegration : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop.ok());
		ASSERT_TRUE(dns.ready());
		ASSERT_TRUE(ca.ok() && ca.write(dir.file("ca.pem")));
		ASSERT_TRUE(stranger.ok());
	}

	void TearDown() override
	{
		stop_engine();
		unsetenv("SSL_CERT_FILE");
	}

	/* The engine with TLS only, names resolved by the test's name
	 * server; the test authority trusted through "sip_cafile", or
	 * through the system's store pointed at it; more: configuration
	 * lines besides. */
	void start_engine(bool system_store, const std::string &more = "")
	{
		std::string text = "net_interface 127.0.0.1\n"
				   "sip_listen 127.0.0.1:0\n"
				   "sip_transports tls\n"
				   "sip_verify_server yes\n"
				   "dns_server 127.0.0.1:" +
				   std::to_string(dns.port()) + "\n"
				   "module g711.so\n"
				   "module ausine.so\n"
				   "module aufile.so\n"
				   "audio_source ausine,1000\n"
				   "audio_player aufile," +
				   dir.file("speaker.wav") + "\n" + more;
		if (system_store)
			ASSERT_EQ(0, setenv("SSL_CERT_FILE",
					    dir.file("ca.pem").c_str(), 1));
		else
			text += "sip_cafile " + dir.file("ca.pem") + "\n";
		ASSERT_EQ(0, conf_configure_buf((const uint8_t *)text.data(),
						text.size()));
		ASSERT_EQ(0, svua_init(conf_config()));
		ASSERT_EQ(0, ua_init("svilo-test", false, false, true));
		ASSERT_EQ(0, conf_modules());
		ASSERT_EQ(0, bevent_register(bus_h, &outcome));
		running = true;
	}

	void stop_engine()
	{
		if (!running)
			return;
		bevent_unregister(bus_h);
		ua_stop_all(true);
		ua_close();
		mod_close();
		svua_close();
		conf_close();
		unsetenv("SSL_CERT_FILE");
		ua = nullptr;
		running = false;
	}

	/* A server with a certificate for names, signed by the test
	 * authority or by one the engine does not know. */
	std::unique_ptr<TlsSipPeer> server(const Case &c)
	{
		const svc::Cert cert = svc::Cert::server(
			c.trusted ? ca : stranger, c.names);
		const std::string file = dir.file("server.pem");
		EXPECT_TRUE(cert.ok() && cert.write(file, true));
		return std::make_unique<TlsSipPeer>(file, file);
	}

	/* Starts what the case exercises towards the server at port. */
	void start(const Case &c, int port)
	{
		const std::string at = std::string(c.host) + ":" +
				       std::to_string(port) + ";transport=tls";
		switch (c.path) {
		case Path::Registrar:
			ASSERT_EQ(0, ua_alloc(&ua, ("<sip:alice@" + at +
						    ">").c_str()));
			ASSERT_EQ(0, ua_register(ua));
			break;
		case Path::Proxy:
			ASSERT_EQ(0, ua_alloc(&ua, "<sip:alice@example.test;"
						   "transport=tls>"));
			ASSERT_EQ(0, account_set_outbound(ua_account(ua),
				("sip:" + at).c_str(), 0));
			ASSERT_EQ(0, ua_register(ua));
			break;
		case Path::Call:
			ASSERT_EQ(0, ua_alloc(&ua, "<sip:alice@127.0.0.1>"));
			ASSERT_EQ(0, account_set_regint(ua_account(ua), 0));
			ASSERT_EQ(0, ua_connect(ua, nullptr, nullptr,
						("sip:bob@" + at).c_str(),
						VIDMODE_OFF));
			break;
		}
	}

	void run_case(const Case &c)
	{
		SCOPED_TRACE(c.what);
		outcome = Outcome();
		log_from = log.lines().size();
		const std::unique_ptr<TlsSipPeer> peer = server(c);
		ASSERT_TRUE(peer->ready());
		start_engine(c.system_store);
		start(c, peer->port());
		ASSERT_TRUE(loop.run_until([this] { return outcome.done; },
					   15000));

		const std::vector<std::string> got = peer->messages();
		if (!c.refusal) {
			EXPECT_EQ(c.path == Path::Call ? "486 Busy Here"
						       : "200 OK",
				  outcome.text);
			ASSERT_FALSE(got.empty());
			EXPECT_EQ(0u, got[0].rfind(c.path == Path::Call
						   ? "INVITE " : "REGISTER ",
						   0)) << got[0];
		}
		else {
			EXPECT_FALSE(outcome.ok) << outcome.text;
			EXPECT_TRUE(got.empty()) << got[0];
			if (*c.refusal)
				expect_name_refused(c, *peer);
		}
		stop_engine();
	}

	/* The handshake went through (the chain is good), nothing was sent
	 * on the connection, which the engine closed, and both the event
	 * and the log say why. */
	void expect_name_refused(const Case &c, const TlsSipPeer &peer)
	{
		EXPECT_EQ(c.refusal, outcome.text);
		EXPECT_TRUE(loop.run_until([&peer] {
			return peer.handshakes() >= 1 &&
			       peer.closed_by_client() >= 1;
		}, 10000)) << peer.handshakes() << " handshakes";
		const std::vector<LogCapture::Line> lines = log.lines();
		bool logged = false;
		for (size_t i = log_from; i < lines.size(); i++) {
			const LogCapture::Line &l = lines[i];
			logged |= l.level == LEVEL_WARN &&
				  l.text.find("is not for '" +
					      std::string(c.host) + "'") !=
					  std::string::npos &&
				  l.text.find("DNS:" + c.names[0]) !=
					  std::string::npos;
		}
		EXPECT_TRUE(logged);
	}

	ReLoop loop;
	LogCapture log;
	TempDir dir;
	DnsPeer dns{{"sip.test", "proxy.test", "other.test"}};
	svc::Cert ca = svc::Cert::authority("Svilo Test Authority");
	svc::Cert stranger = svc::Cert::authority("Unknown Authority");
	struct ua *ua = nullptr;
	Outcome outcome;
	size_t log_from = 0;
	bool running = false;
};

TEST_F(SipTlsIntegration, RequestsGoOnlyToServersTheirCertificateNames)
{
	const Case cases[] = {
		{"registrar by address", Path::Registrar, "127.0.0.1",
		 {"127.0.0.1"}, nullptr},
		{"registrar by address, certificate for a name",
		 Path::Registrar, "127.0.0.1", {"other.test"},
		 "TLS: the server's certificate is not for 127.0.0.1"},
		{"registrar by name", Path::Registrar, "sip.test",
		 {"sip.test"}, nullptr},
		{"registrar by name, certificate for another name",
		 Path::Registrar, "sip.test", {"other.test"},
		 NOT_FOR_SIP_TEST},
		{"registrar by name, certificate for a wildcard",
		 Path::Registrar, "sip.test", {"*.test"}, NOT_FOR_SIP_TEST},
		{"registrar's certificate from an unknown authority",
		 Path::Registrar, "sip.test", {"sip.test"}, CHAIN_REFUSED,
		 false},
		{"system store: registrar by name", Path::Registrar,
		 "sip.test", {"sip.test"}, nullptr, true, true},
		{"system store: certificate for another name",
		 Path::Registrar, "sip.test", {"other.test"},
		 NOT_FOR_SIP_TEST, true, true},
		{"outbound proxy by name", Path::Proxy, "proxy.test",
		 {"proxy.test"}, nullptr},
		{"outbound proxy with the registrar's certificate",
		 Path::Proxy, "proxy.test", {"example.test"},
		 "TLS: the server's certificate is not for proxy.test"},
		{"call to a callee by name", Path::Call, "sip.test",
		 {"sip.test"}, nullptr},
		{"call, callee's certificate for another name", Path::Call,
		 "sip.test", {"other.test"}, NOT_FOR_SIP_TEST},
	};
	for (const Case &c : cases)
		run_case(c);
}

/* A line registered over TLS pings its connection, each ping a TLS record
 * as a message would be, and takes the registrar's answers for answers:
 * the connection stays, well past the 10 s within which an unanswered
 * ping ends it. */
TEST_F(SipTlsIntegration, ARegisteredLineKeepsItsConnectionAlive)
{
	const Case c = {"keep-alive", Path::Registrar, "127.0.0.1",
			{"127.0.0.1"}, nullptr};
	const std::unique_ptr<TlsSipPeer> peer = server(c);
	ASSERT_TRUE(peer->ready());
	start_engine(false, "sip_keepalive_interval 300\n");
	start(c, peer->port());

	/* 50 pings: 12 to 15 s. */
	EXPECT_TRUE(loop.run_until([&] { return peer->pings() >= 50; },
				   60000)) << peer->pings() << " pings";
	EXPECT_TRUE(outcome.ok) << outcome.text;
	EXPECT_EQ(1, peer->handshakes());
	EXPECT_EQ(0, peer->closed_by_client());
	stop_engine();
}

/* A registrar that answers and then streams CRLF keep-alives, never
 * reading what comes back: the engine, which answers each, closes the
 * connection while it holds at most 32 MB more for it, and gives that
 * back. */
TEST_F(SipTlsIntegration, ARegistrarThatNeverReadsLosesItsConnection)
{
	sigpipe_ignore();
	const Case c = {"flood", Path::Registrar, "127.0.0.1", {"127.0.0.1"},
			nullptr};
	const svc::Cert cert = svc::Cert::server(ca, c.names);
	const std::string file = dir.file("server.pem");
	ASSERT_TRUE(cert.ok() && cert.write(file, true));
	TlsSipPeer peer(file, file, true);
	ASSERT_TRUE(peer.ready());
	start_engine(false);

	const long before = proc_held_kib();
	long peak = before;
	start(c, peer.port());
	EXPECT_TRUE(loop.run_until([&] {
		peak = std::max(peak, proc_held_kib());
		return peer.flood_ended();
	}, 120000));
	EXPECT_TRUE(outcome.ok) << outcome.text;
	EXPECT_GE(32 * 1024, peak - before)
		<< "KiB before " << before << ", at most " << peak;
	stop_engine();
	EXPECT_GE(32 * 1024, proc_held_kib() - before)
		<< "KiB before " << before << ", at most " << peak;
}

} // namespace
