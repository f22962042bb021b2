// The WebSocket client against the local service's live channel over
// real TLS on loopback: the upgrade, fragments, binary frames, pings and
// closes, and which servers it trusts.
#include "../../../../ua/src/re_loop.h"
#include "collected_log.h"
#include "refused_frame.h"
#include "../fd_ballast.h"
#include "fake_clock.h"
#include "service.h"
#include "services/net/trust.h"
#include "services/net/websock.h"
#include "test_dirs.h"

#include "log.h"

#include <gtest/gtest.h>

#include <map>
#include <openssl/x509.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ms = std::chrono::milliseconds;
using svc::ws_frame;

// What the handlers saw of one connection, passed to them as their arg. Tests that connect again
// assign a fresh Peer first, or the flags of the last connection would satisfy the next wait.
struct Peer {
	bool open = false;
	bool closed = false;
	// Stays -1 until the close handler runs, so a clean close, reported as 0, can't be mistaken
	// for no close.
	int err = -1;
	std::vector<std::string> texts;
	bool done = false;
	struct ws_conn **shut_on_text = nullptr;  /* shut down at a text */
};

// Declared ahead because on_text hands it to ws_shutdown.
void on_done(void *arg);

void on_estab(void *arg) { ((Peer *)arg)->open = true; }

void on_text(const char *text, size_t len, void *arg)
{
	Peer *p = (Peer *)arg;
	p->texts.emplace_back(text, len);
	// The shutdown is started from inside the text handler. Clearing the caller's pointer keeps a
	// later text from shutting down again and TearDown from releasing a connection that was given
	// up.
	if (p->shut_on_text && *p->shut_on_text) {
		ws_shutdown(*p->shut_on_text, on_done, p);
		*p->shut_on_text = nullptr;
	}
}

void on_close(int err, void *arg)
{
	Peer *p = (Peer *)arg;
	p->closed = true;
	p->err = err;
}

void on_done(void *arg) { ((Peer *)arg)->done = true; }

bool logged(const std::string &part)
{
	// The lock is held for the whole search, as the collected lines are shared with the log
	// handler.
	std::lock_guard<std::mutex> g(log_lock);
	for (const std::string &l : log_lines)
		if (l.find(part) != std::string::npos)
			return true;
	return false;
}

class WebSocket : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop.ok());
		ASSERT_TRUE(service.start(dir.path()));
		ASSERT_EQ(0, net_trust_store(&trust, service.ca_file().c_str()));
		{
			// Lines left by an earlier test would satisfy logged(), so they go before this test's
			// handler is registered.
			std::lock_guard<std::mutex> g(log_lock);
			log_lines.clear();
		}
		lh.h = collect_log;
		log_register_handler(&lh);
	}
	void TearDown() override
	{
		// The connection goes first, while the anchors and the service it was made with still
		// exist. After a shutdown wc is null, which mem_deref accepts.
		mem_deref(wc);
		X509_STORE_free(trust);
		// The handler is a member of the fixture, so it must leave the log's list before the
		// fixture is destroyed.
		log_unregister_handler(&lh);
		service.stop();
	}

	// The port is that of srv, but the ticket comes from the fixture's own service. A test that
	// reaches another server has to build its URL with that server's ticket.
	std::string url(const svc::Service &srv, const std::string &did)
	{
		return "wss://127.0.0.1:" + std::to_string(srv.port()) +
		       "/api/v1/sms/ws?ticket=" + ticket_of(did);
	}
	std::string ticket_of(const std::string &did)
	{
		return service.sms().issue_ticket(did);
	}

	// A result of 0 means only that the attempt has begun: a refused certificate or upgrade
	// arrives later through on_close, so tests run the loop before they look at peer.
	int connect(const std::string &to, X509_STORE *anchors)
	{
		struct ws_opts o = {};
		o.url = to.c_str();
		o.trust = anchors;
		o.header = "User-Agent: test\r\n";
		return ws_connect(&wc, &o, on_estab, on_text, on_close, &peer);
	}

	TempDir dir;
	ReLoop loop;
	svc::Service service;
	struct log lh = {};
	struct ws_conn *wc = nullptr;
	Peer peer;
	X509_STORE *trust = nullptr;  /* the system's and the service's CA */
};

} // namespace

TEST_F(WebSocket, ReadsWholeTextMessagesAnswersPingsAndSends)
{
	// The first message comes in three fragments with a ping between them: {"part": then "one then
	// "} must join to {"part":"one"}. The binary frame must add no text, so the second text is the
	// last frame's.
	const std::string did = "+15550102000";
	service.sms().set_on_connect(did, {
		ws_frame(svc::WS_OP_TEXT, "{\"part\":", false),
		ws_frame(svc::WS_OP_PING, "are you there"),
		ws_frame(svc::WS_OP_CONT, "\"one", false),
		ws_frame(svc::WS_OP_CONT, "\"}", true),
		ws_frame(svc::WS_OP_BINARY, "\x00\x01", true),
		svc::ws_text("{\"part\":\"two\"}"),
	});
	ASSERT_EQ(0, connect(url(service, did), trust));
	ASSERT_TRUE(loop.run_until([&] { return peer.texts.size() >= 2; },
				   15000));
	EXPECT_TRUE(peer.open);
	EXPECT_EQ((std::vector<std::string>{"{\"part\":\"one\"}",
					    "{\"part\":\"two\"}"}), peer.texts);
	// A pong carries the ping's payload back, so the service must have recorded the same words.
	EXPECT_TRUE(service.sms().wait_control("pong:are you there", ms(5000)));

	const std::string hello = "{\"action\":\"hello\"}";
	ASSERT_EQ(0, ws_send_text(wc, hello.data(), hello.size()));
	loop.run_until([&] { return service.sms().received(did).size() == 1; },
		       10000);
	EXPECT_EQ((std::vector<std::string>{hello}), service.sms().received(did));

	/* the server's close frame ends the connection cleanly */
	service.sms().close_all();
	ASSERT_TRUE(loop.run_until([&] { return peer.closed; }, 10000));
	EXPECT_EQ(0, peer.err);
	// The closed connection still belongs to the test until TearDown, so it can be asked to send,
	// and answers ENOTCONN.
	EXPECT_EQ(ENOTCONN, ws_send_text(wc, "x", 1));
}

TEST_F(WebSocket, ShutdownSendsACloseFrameAndEndsWhenAnswered)
{
	ASSERT_EQ(0, connect(url(service, "+15550102000"), trust));
	ASSERT_TRUE(loop.run_until([&] { return peer.open; }, 15000));
	ws_shutdown(wc, on_done, &peer);
	// ws_shutdown took over the connection; a pointer kept here would be released a second time in
	// TearDown.
	wc = nullptr;
	ASSERT_TRUE(loop.run_until([&] { return peer.done; }, 10000));
	EXPECT_FALSE(peer.closed) << "no close handler after a shutdown";
	EXPECT_TRUE(service.sms().wait_control("close", ms(5000)));
	EXPECT_TRUE(service.sms().wait_open(0, ms(5000)));
	EXPECT_FALSE(logged("certificate refused"));
}

/* The server breaks the close: before it answers the client's close
 * frame it sends one the client must refuse. The shutdown still ends (the
 * connection freed, the done handler called), with no close handler. */
TEST_F(WebSocket, ShutdownEndsWhenTheServerBreaksTheClose)
{
	const std::string did = "+15550102000";
	// Both frames are joined in one string, so the bad one follows right behind the text whose
	// handler starts the shutdown. The client therefore meets it while it is already closing.
	service.sms().set_on_connect(did, {svc::ws_text("{\"shut\":1}") +
					   masked_text_frame("{}")});
	// Set before connecting, because the service sends its frames as soon as the channel opens. It
	// points at wc itself, so the handler sees the value ws_connect stores there.
	peer.shut_on_text = &wc;
	ASSERT_EQ(0, connect(url(service, did), trust));
	ASSERT_TRUE(loop.run_until([&] { return peer.done; }, 15000));
	EXPECT_EQ(nullptr, wc);
	EXPECT_FALSE(peer.closed) << "no close handler after a shutdown";
	EXPECT_TRUE(logged("bad frame from the server"));
}

TEST_F(WebSocket, PingsKeepAConnectionAndSilenceEndsIt)
{
	// The fake clock lets the silence be made by a jump instead of a real wait.
	FakeClock clock;
	struct ws_opts o = {};
	const std::string to = url(service, "+15550102000");
	o.url = to.c_str();
	o.trust = trust;
	o.keepalive_s = 1;
	ASSERT_EQ(0, ws_connect(&wc, &o, on_estab, on_text, on_close, &peer));
	ASSERT_TRUE(loop.run_until([&] { return peer.open; }, 15000));
	/* the service answers the pings: the connection stays */
	ASSERT_TRUE(loop.run_until([&] {
		return !service.sms().controls().empty();
	}, 10000));
	EXPECT_EQ("ping:", service.sms().controls().at(0));
	// With a keepalive of 1 second, 2500 ms is longer than the two intervals after which silence
	// would end the connection.
	loop.run_for(2500);
	EXPECT_FALSE(peer.closed);
	/* nothing heard for longer than two intervals */
	clock.advance_ms(10000);
	// The jump of 10 seconds exceeds two intervals of 1 second, so the next check finds the
	// connection silent for too long.
	ASSERT_TRUE(loop.run_until([&] { return peer.closed; }, 10000));
	EXPECT_EQ(ETIMEDOUT, peer.err);
}

TEST_F(WebSocket, RefusesTheServersTheHttpLayerRefuses)
{
	// The keys must match the names svc::refusals gives: at() throws for a refusal without an
	// entry, so a new kind needs its word here.
	const std::map<std::string, const char *> says = {
		{"other host", "mismatch"}, {"unknown CA", "issuer"},
		{"expired", "expired"},
	};
	for (const svc::Refusal &c : svc::refusals(service.ca())) {
		svc::Service other;
		ASSERT_TRUE(other.start_with(c.cert));
		const std::string t = other.sms().issue_ticket("+15550102000");
		Peer p;
		peer = Peer();
		ASSERT_EQ(0, connect("wss://127.0.0.1:" +
				     std::to_string(other.port()) +
				     "/api/v1/sms/ws?ticket=" + t,
				     trust));
		ASSERT_TRUE(loop.run_until([&] { return peer.closed; }, 15000))
			<< c.what;
		EXPECT_EQ(EKEYREJECTED, peer.err) << c.what;
		EXPECT_FALSE(peer.open) << c.what;
		// The refusal comes during the TLS handshake, before the upgrade request with its ticket
		// is sent, so the service counts no connection.
		EXPECT_EQ(0u, other.sms().connections_made()) << c.what;
		EXPECT_TRUE(logged(std::string("certificate refused: ")))
			<< c.what;
		EXPECT_TRUE(logged(says.at(c.what))) << c.what;
		// mem_deref returns null, which clears wc for the next round, and the connection is freed
		// before the server it was made to leaves scope.
		wc = (struct ws_conn *)mem_deref(wc);
	}
	/* the right server passes */
	peer = Peer();
	ASSERT_EQ(0, connect(url(service, "+15550102000"), trust));
	ASSERT_TRUE(loop.run_until([&] { return peer.open; }, 15000));
}

TEST_F(WebSocket, RefusesPlainAndMalformedUrlsAndARefusedUpgrade)
{
	// In order: two wrong schemes, an empty host, a port below and one above the range of 1 to
	// 65535, and a space in the host and in the path. Each fails in the call itself, so no
	// connection is left to free.
	for (const char *bad : {"ws://127.0.0.1/x", "https://127.0.0.1/x",
				"wss:///x", "wss://127.0.0.1:0/x",
				"wss://127.0.0.1:99999/x", "wss://a b/x",
				"wss://127.0.0.1/x y"}) {
		EXPECT_EQ(EINVAL, connect(bad, trust)) << bad;
		EXPECT_EQ(nullptr, wc) << bad;
	}
	/* without anchors to verify with, nothing goes out */
	EXPECT_EQ(EINVAL, connect(url(service, "+15550102000"), nullptr));
	EXPECT_EQ(nullptr, wc);
	/* a ticket the service does not know: 403, no upgrade */
	ASSERT_EQ(0, connect("wss://127.0.0.1:" + std::to_string(service.port()) +
			     "/api/v1/sms/ws?ticket=unknown", trust));
	ASSERT_TRUE(loop.run_until([&] { return peer.closed; }, 15000));
	// Here the certificate passes and the HTTP answer is what fails, hence EPROTO and not
	// EKEYREJECTED.
	EXPECT_EQ(EPROTO, peer.err);
	EXPECT_TRUE(logged("upgrade refused (403)"));
}

/* A connection whose socket the loop cannot watch (numbered past libre's
 * first 1024 on the test's loop) ends with EMFILE from the loop; the
 * next one, once descriptors are free, opens. */
TEST_F(WebSocket, ASocketPastTheLoopsLimitEndsTheConnectionWithEmfile)
{
	// The raised limit must come first: 1100 descriptors held open push the next socket's number
	// past 1024, while 4096 still lets that socket be created. The failure then comes from the
	// loop and not from opening the socket.
	FileLimit limit(4096);
	ASSERT_TRUE(limit.ok());
	Ballast ballast(1100);
	ASSERT_TRUE(ballast.ok());
	ASSERT_EQ(0, connect(url(service, "+15550102000"), trust));
	ASSERT_TRUE(loop.run_until([&] { return peer.closed; }, 15000));
	EXPECT_EQ(EMFILE, peer.err);
	EXPECT_FALSE(peer.open);
	EXPECT_EQ(0u, service.sms().connections_made());

	ballast.release();
	wc = (struct ws_conn *)mem_deref(wc);
	peer = Peer();
	ASSERT_EQ(0, connect(url(service, "+15550102000"), trust));
	ASSERT_TRUE(loop.run_until([&] { return peer.open; }, 15000));
	// One connection in total: the attempt that ended with EMFILE never reached the service's
	// count.
	EXPECT_TRUE(service.sms().wait_made(1, ms(5000)));
}
