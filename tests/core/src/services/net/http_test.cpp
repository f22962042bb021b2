// The HTTP layer against the local service over real HTTPS on loopback:
// the headers it adds, how it reads replies, which servers it trusts,
// and cancellation.
#include "../../../../ua/src/re_loop.h"
#include "collected_log.h"
#include "../fd_ballast.h"
#include "service.h"
#include "services/net/backoff.h"
#include "services/net/http.h"
#include "services/net/trust.h"
#include "services/net/urlpath.h"
#include "test_dirs.h"

#include "log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Each test scripts the local service's replies, then sends through the HTTP layer and runs the
// event loop until the reply handler has been called. That handler copies what it is told into an
// object of the test, so the checks run after the loop has stopped. Scripts have to be in place
// before the request goes out, and an object given to a handler has to outlive its request. Most
// tests share one client and service per case, while the trust tests start a service for each
// certificate. The last few check path, encoding and delay helpers without a server.
struct Outcome {
	bool done = false;
	// Starts at a value that is neither success nor an errno, so a reply that never came can't
	// pass for one without error.
	int err = -1;
	std::string errmsg;
	uint16_t status = 0;
	std::string etag;
	std::string body;
	bool json = false;
	int json_err = 0;
	std::string header;     /* the reply header asked for */
	// Set before sending, since on_reply looks the header up while it has the reply; left null, no
	// lookup is made.
	const char *want_header = nullptr;
};

// The texts are copied, so the checks don't depend on how long the reply lives. Of the JSON only
// its presence is kept, not the pointer.
void on_reply(const struct net_reply *r, void *arg)
{
	Outcome *o = (Outcome *)arg;
	o->done = true;
	o->err = r->err;
	o->errmsg = r->errmsg;
	o->status = r->status;
	o->etag = r->etag;
	o->body.assign((const char *)r->body, r->body_len);
	o->json = r->json != nullptr;
	o->json_err = r->json_err;
	if (o->want_header) {
		// A missing header gives null and is stored as "", so the tests can't tell it from an
		// empty one.
		const char *v = net_reply_header(r, o->want_header);
		o->header = v ? v : "";
	}
}

class HttpLayer : public ::testing::Test {
protected:
	// The service starts before the client is made, because the client is given the service's CA
	// file.
	void SetUp() override
	{
		ASSERT_TRUE(loop.ok());
		ASSERT_TRUE(service.start(dir.path()));
		ASSERT_EQ(0, net_client_alloc(&cli, service.ca_file().c_str()));
	}
	// The client goes while the loop and the service still exist. A test may have released it
	// already: cli is then null, which mem_deref accepts.
	void TearDown() override
	{
		mem_deref(cli);
		service.stop();
	}

	// Sends one request and runs the loop until its reply. The options come by value, so the
	// default URL can be filled in without changing the caller's. It checks with EXPECT because
	// gtest's ASSERT can't be used in a function that returns a value.
	Outcome fetch(struct net_opts o)
	{
		Outcome out;
		const std::string url = service.url() + path;
		if (!o.url)
			o.url = url.c_str();
		const int err = net_send(cli, &o, on_reply, &out);
		// A request refused at the start gets no wait on the loop: its error is handed back with
		// done still false.
		if (err) {
			out.err = err;
			return out;
		}
		EXPECT_TRUE(loop.run_until([&] { return out.done; }, 20000));
		return out;
	}

	TempDir dir;
	ReLoop loop;
	svc::Service service;
	struct net_client *cli = nullptr;
	std::string path = "/v1/thing";
};

// The etag is given bare and goes out quoted: r7 becomes "r7" with its quotes in If-None-Match.
// Without a body there is no Content-Type, though a type would describe one.
TEST_F(HttpLayer, AddsFixedHeadersAndCredentialsInOnePlace)
{
	service.routes().script("GET", "/v1/thing", {200, "{}"});
	struct net_opts o = {};
	o.bearer = "dev1.secret1";
	o.language = "fr-CA";
	o.etag = "r7";
	o.json = true;
	const Outcome out = fetch(o);
	ASSERT_EQ(0, out.err) << out.errmsg;
	ASSERT_EQ(1u, service.routes().count("GET", "/v1/thing"));
	const svc::Request req = service.routes().log().back();
	EXPECT_EQ("Sulvan Ilo/0.1.92", req.header("User-Agent"));
	EXPECT_EQ("Bearer dev1.secret1", req.header("Authorization"));
	EXPECT_EQ("fr-CA", req.header("Accept-Language"));
	EXPECT_EQ("\"r7\"", req.header("If-None-Match"));
	EXPECT_EQ("application/json", req.header("Accept"));
	EXPECT_FALSE(req.has_header("Content-Type"));
	EXPECT_EQ("0", req.header("Content-Length"));
}

TEST_F(HttpLayer, LeavesOutWhatIsNotGiven)
{
	service.routes().script("GET", "/v1/thing", {200, "{}"});
	struct net_opts o = {};
	// An empty language counts as none given. An empty bearer is treated differently:
	// RefusesUnsafeOptions expects EINVAL for it.
	o.language = "";
	const Outcome out = fetch(o);
	ASSERT_EQ(0, out.err) << out.errmsg;
	const svc::Request req = service.routes().log().back();
	for (const char *h : {"Accept-Language", "Authorization",
			      "If-None-Match", "Content-Type"})
		EXPECT_FALSE(req.has_header(h)) << h;
}

TEST_F(HttpLayer, SendsABodyWithItsTypeAndMethod)
{
	service.routes().script("PATCH", "/v1/thing", {200, "{\"ok\":true}"});
	const std::string body = "{\"a\":\"b\"}";
	struct net_opts o = {};
	o.method = "PATCH";
	o.ctype = "application/json";
	o.body = body.data();
	o.body_len = body.size();
	o.json = true;
	const Outcome out = fetch(o);
	ASSERT_EQ(0, out.err) << out.errmsg;
	EXPECT_TRUE(out.json);
	const svc::Request req = service.routes().log().back();
	EXPECT_EQ(body, req.body);
	EXPECT_EQ("application/json", req.header("Content-Type"));
	// An Expect header would ask the server for an interim answer before the body is sent.
	EXPECT_FALSE(req.has_header("Expect"));
}

// A body that isn't JSON doesn't fail the request: err stays 0 and json_err alone tells. {"a":1,}
// gives EBADMSG for its trailing comma, while an empty body gives ENOENT, so "nothing there" and
// "unreadable" stay apart.
TEST_F(HttpLayer, ReadsStatusEtagAndStrictJson)
{
	struct Case {
		svc::Scripted reply;
		uint16_t status;
		const char *etag;
		bool json;
		int json_err;
	} cases[] = {
		{{200, "{\"a\":1}", "abc"}, 200, "abc", true, 0},
		{{200, "{\"a\":1,}"}, 200, "", false, EBADMSG},
		{{200, "hello"}, 200, "", false, EBADMSG},
		{{404, ""}, 404, "", false, ENOENT},
		{{200, "{\"long\":\"a chunked body of some length\"}", "", 0,
		  true}, 200, "", true, 0},
	};
	for (const Case &c : cases) {
		// Drops the former row's script, so that each row is answered by its own.
		service.routes().clear_scripts();
		service.routes().script("GET", "/v1/thing", c.reply);
		struct net_opts o = {};
		o.json = true;
		const Outcome out = fetch(o);
		ASSERT_EQ(0, out.err) << out.errmsg;
		EXPECT_EQ(c.status, out.status) << c.reply.body;
		EXPECT_EQ(c.etag, out.etag) << c.reply.body;
		EXPECT_EQ(c.json, out.json) << c.reply.body;
		EXPECT_EQ(c.json_err, out.json_err) << c.reply.body;
		if (c.status != 404) {
			EXPECT_EQ(c.reply.body, out.body);
		}
	}
}

// Quotes come off only as a pair. A lone quote is both first and last character and stays, and a
// weak tag such as W/"x" stays whole because it doesn't begin with a quote.
TEST(HttpEtag, UnquotesOnlyAQuotedValue)
{
	struct { const char *in, *out; } cases[] = {
		{"\"abc\"", "abc"}, {"\"", "\""}, {"abc", "abc"},
		{"W/\"x\"", "W/\"x\""}, {"\"\"", ""},
	};
	for (const auto &c : cases) {
		struct pl in, out;
		pl_set_str(&in, c.in);
		net_etag_unquote(&out, &in);
		// A pl is a pointer and a length with no terminator of its own, so the string is built
		// from both.
		EXPECT_EQ(c.out, std::string(out.p, out.l)) << c.in;
	}
}

TEST_F(HttpLayer, OtherHeadersOfTheReplyCanBeRead)
{
	svc::Scripted s{200, "{}"};
	s.headers = {{"Retry-After", "7"}};
	service.routes().script("GET", "/v1/thing", s);
	Outcome out;
	// Written in lower case while the service sends Retry-After: the lookup must ignore case. The
	// test sends by itself because fetch makes its own Outcome and would leave no place to set
	// this.
	out.want_header = "retry-after";
	const std::string url = service.url() + path;
	struct net_opts o = {};
	o.url = url.c_str();
	ASSERT_EQ(0, net_send(cli, &o, on_reply, &out));
	ASSERT_TRUE(loop.run_until([&] { return out.done; }, 20000));
	EXPECT_EQ("7", out.header);
}

// The Location is a bare path, so it has to be resolved against the first URL. The caller sees
// only the final reply: status 200, not 302, and the JSON of the second body.
TEST_F(HttpLayer, FollowsARedirect)
{
	svc::Scripted moved{302, ""};
	moved.headers = {{"Location", "/v1/other"}};
	service.routes().script("GET", "/v1/thing", moved);
	service.routes().script("GET", "/v1/other", {200, "{\"x\":2}"});
	struct net_opts o = {};
	o.json = true;
	const Outcome out = fetch(o);
	ASSERT_EQ(0, out.err) << out.errmsg;
	EXPECT_EQ(200, out.status);
	EXPECT_TRUE(out.json);
}

TEST_F(HttpLayer, CapsTheReplySize)
{
	service.routes().script("GET", "/v1/thing",
				{200, std::string(5000, 'x')});
	struct net_opts o = {};
	// The body of 5000 bytes is five times the cap. The status stays 0 although the service
	// answered 200, so a cut reply can't be taken for a good one.
	o.reply_max = 1000;
	const Outcome out = fetch(o);
	EXPECT_EQ(EFBIG, out.err);
	EXPECT_FALSE(out.errmsg.empty());
	EXPECT_EQ(0, out.status);
}

TEST_F(HttpLayer, TimesOut)
{
	svc::Scripted slow{200, "{}"};
	slow.delay_ms = 3000;
	service.routes().script("GET", "/v1/thing", slow);
	struct net_opts o = {};
	// A tenth of the 3000 ms the service waits, and far below the 20 seconds fetch allows, so it
	// is the request's own limit that ends it.
	o.timeout_ms = 300;
	const Outcome out = fetch(o);
	EXPECT_EQ(ETIMEDOUT, out.err);
	EXPECT_EQ(0, out.status);
}

// Each row has one bad field, and a null URL is replaced by a good one, so nothing else can cause
// the refusal. A line break in the bearer would start another header, a quote would end the etag
// early, and a space in the method would alter the request line. The error comes from net_send
// itself, before anything is queued or sent.
TEST_F(HttpLayer, RefusesUnsafeOptions)
{
	struct Case {
		const char *url, *bearer, *etag, *method;
	} cases[] = {
		{"ftp://127.0.0.1/x", nullptr, nullptr, nullptr},
		{nullptr, "dev\r\nX-Evil: 1", nullptr, nullptr},
		{nullptr, "", nullptr, nullptr},
		{nullptr, nullptr, "a\"b", nullptr},
		{nullptr, nullptr, nullptr, "GET /x"},
	};
	const std::string url = service.url() + path;
	for (const Case &c : cases) {
		struct net_opts o = {};
		o.url = c.url ? c.url : url.c_str();
		o.bearer = c.bearer;
		o.etag = c.etag;
		o.method = c.method;
		Outcome out;
		EXPECT_EQ(EINVAL, net_send(cli, &o, on_reply, &out));
	}
	EXPECT_EQ(0u, net_pending(cli, nullptr));
	EXPECT_EQ(0u, service.routes().log().size());
}

struct Counted {
	int calls = 0;
	// When set, the client pointer that count_reply releases from inside the handler.
	struct net_client **release = nullptr;
};

void count_reply(const struct net_reply *r, void *arg)
{
	Counted *c = (Counted *)arg;
	c->calls++;
	// mem_deref returns null, so the test's own pointer is cleared in the same step and TearDown
	// doesn't release the client twice.
	if (c->release)
		*c->release = (struct net_client *)mem_deref(*c->release);
}

TEST_F(HttpLayer, CancelsOneOwnersRequestsOnly)
{
	svc::Scripted slow{200, "{}"};
	slow.delay_ms = 300;
	service.routes().script("GET", "/v1/thing", slow);
	const std::string url = service.url() + path;
	// Only the addresses serve, as keys for the owners; the values are never read.
	int owner_a, owner_b;
	Counted a, b;
	struct net_opts o = {};
	o.url = url.c_str();
	// The two owners' requests alternate, so cancelling has to pick by owner and not by position.
	for (int i = 0; i < 2; i++) {
		o.owner = &owner_a;
		ASSERT_EQ(0, net_send(cli, &o, count_reply, &a));
		o.owner = &owner_b;
		ASSERT_EQ(0, net_send(cli, &o, count_reply, &b));
	}
	EXPECT_EQ(2u, net_pending(cli, &owner_a));
	net_cancel(cli, &owner_a);
	EXPECT_EQ(0u, net_pending(cli, &owner_a));
	EXPECT_TRUE(loop.run_until([&] { return b.calls == 2; }, 20000));
	// Longer than the 300 ms delay of the replies, so a cancelled request that still reported
	// would be counted.
	loop.run_for(400);
	EXPECT_EQ(0, a.calls);
	EXPECT_EQ(2, b.calls);
}

// Two requests are pending when the first reply's handler releases the client. The layer must get
// through the rest of that callback without it and drop the second request unreported.
TEST_F(HttpLayer, AHandlerMayReleaseItsClient)
{
	service.routes().script("GET", "/v1/thing", {200, "{}"});
	const std::string url = service.url() + path;
	Counted c;
	c.release = &cli;
	struct net_opts o = {};
	o.url = url.c_str();
	ASSERT_EQ(0, net_send(cli, &o, count_reply, &c));
	ASSERT_EQ(0, net_send(cli, &o, count_reply, &c));
	EXPECT_TRUE(loop.run_until([&] { return c.calls > 0; }, 20000));
	loop.run_for(200);
	EXPECT_EQ(1, c.calls);  /* the other one went with its client */
	EXPECT_EQ(nullptr, cli);
}

/* The test's loop watches libre's first 1024 descriptors: a request whose
 * socket is numbered past them fails alone, with EMFILE, and the layer
 * goes on serving the others and later requests. */
TEST_F(HttpLayer, ASocketPastTheLoopsLimitFailsItsRequestOnly)
{
	// The ballast below alone takes 1100 descriptors, so the process needs a limit well above
	// that.
	FileLimit limit(4096);
	ASSERT_TRUE(limit.ok());
	svc::Scripted slow{200, "{\"slow\":true}"};
	slow.delay_ms = 600;
	service.routes().script("GET", "/v1/slow", slow);
	service.routes().script("GET", "/v1/thing", {200, "{}"});
	const std::string slow_url = service.url() + "/v1/slow";
	const std::string url = service.url() + path;
	struct net_opts o = {};
	o.url = slow_url.c_str();
	Outcome before;
	ASSERT_EQ(0, net_send(cli, &o, on_reply, &before));
	// The slow request must have its socket before the ballast is opened, or it would be numbered
	// past the limit like the others.
	ASSERT_TRUE(loop.run_until([&] {
		return service.routes().count("GET", "/v1/slow") == 1;
	}, 10000)) << "the slow request is on its socket";

	// New descriptors take the lowest free number, so with 1100 more in use the next socket is
	// numbered above 1024.
	Ballast ballast(1100);
	ASSERT_TRUE(ballast.ok());
	o.url = url.c_str();
	Outcome past[3];
	for (Outcome &out : past)
		ASSERT_EQ(0, net_send(cli, &o, on_reply, &out));
	ASSERT_TRUE(loop.run_until([&] {
		return before.done && past[0].done && past[1].done &&
		       past[2].done;
	}, 20000));
	for (const Outcome &out : past) {
		EXPECT_EQ(EMFILE, out.err);
		EXPECT_EQ(0, out.status);
		EXPECT_EQ("socket past the descriptor limit", out.errmsg);
	}
	EXPECT_EQ(0, before.err) << before.errmsg;
	EXPECT_EQ(200, before.status);
	EXPECT_EQ(0u, net_pending(cli, nullptr));

	// Gives the low numbers back, so the next request's socket is within the loop's reach again.
	ballast.release();
	const Outcome after = fetch({});
	EXPECT_EQ(0, after.err) << after.errmsg;
	EXPECT_EQ(200, after.status);
}

// The client was made in SetUp, before the variables were set, and its two fetches end
// differently: the variables count when a request is made, not when the client is. The single
// request in the service's log shows that the first one didn't reach it directly.
TEST_F(HttpLayer, HonoursTheProxyVariables)
{
	service.routes().script("GET", "/v1/thing", {200, "{}"});
	/* A proxy that refuses every connection: the request must go to it. */
	setenv("https_proxy", "http://127.0.0.1:1", 1);
	setenv("no_proxy", "", 1);
	const Outcome refused = fetch({});
	setenv("no_proxy", "127.0.0.1", 1);
	const Outcome direct = fetch({});
	// The environment belongs to the whole process, and later tests need to connect directly.
	unsetenv("https_proxy");
	unsetenv("no_proxy");
	EXPECT_EQ(ECONNREFUSED, refused.err);
	EXPECT_EQ(0, direct.err) << direct.errmsg;
	EXPECT_EQ(1u, service.routes().count("GET", "/v1/thing"));
}

/* No credential of a request reaches the log, even at debug level. */
TEST_F(HttpLayer, KeepsCredentialsOutOfTheLog)
{
	service.routes().script("GET", "/v1/thing", {401, "{}"});
	struct log lh = {};
	lh.h = collect_log;
	const enum log_level old = log_level_get();
	log_level_set(LEVEL_DEBUG);
	log_register_handler(&lh);
	struct net_opts o = {};
	o.bearer = "dev9.TOPSECRET";
	const Outcome out = fetch(o);
	// The handler is a local object, so it has to be unregistered before the test returns. The
	// level is put back for the tests that follow.
	log_unregister_handler(&lh);
	log_level_set(old);
	EXPECT_EQ(401, out.status);
	std::lock_guard<std::mutex> g(log_lock);
	for (const std::string &l : log_lines)
		EXPECT_EQ(std::string::npos, l.find("TOPSECRET")) << l;
}

/* The servers that must be refused, each with a clear reason. */
class HttpTrust : public ::testing::Test {
protected:
	// A service of its own for each call, since the certificate is fixed when it starts. An empty
	// ca_file makes a client without an extra CA.
	Outcome fetch_from(const svc::Cert &cert, const std::string &ca_file)
	{
		svc::Service srv;
		EXPECT_TRUE(srv.start_with(cert));
		srv.routes().script("GET", "/v1/thing", {200, "{}"});
		struct net_client *c = nullptr;
		EXPECT_EQ(0, net_client_alloc(&c, ca_file.c_str()));
		const std::string url = srv.url() + "/v1/thing";
		struct net_opts o = {};
		o.url = url.c_str();
		Outcome out;
		EXPECT_EQ(0, net_send(c, &o, on_reply, &out));
		EXPECT_TRUE(loop.run_until([&] { return out.done; }, 20000));
		mem_deref(c);
		return out;
	}

	TempDir dir;
	ReLoop loop;
};

// Each refused certificate differs from the right one in a single point: its name, its issuer or
// its dates. The expired one ran from ten days ago to one day ago. A refusal also leaves the
// status at 0, so no reply was taken from that server.
TEST_F(HttpTrust, RefusesWrongNameUnknownCaAndExpiredCertificates)
{
	const svc::Cert ca = svc::Cert::authority("test CA");
	const svc::Cert stranger = svc::Cert::authority("stranger CA");
	const std::string ca_file = dir.file("ca.pem");
	ASSERT_TRUE(ca.write(ca_file));

	struct Case {
		const char *what;
		svc::Cert cert;
		int err;
		const char *says;
	} cases[] = {
		{"right", svc::Cert::server(ca, {"127.0.0.1"}), 0, ""},
		{"other host", svc::Cert::server(ca, {"other.example"}),
		 EKEYREJECTED, "name"},
		{"unknown CA", svc::Cert::server(stranger, {"127.0.0.1"}),
		 EKEYREJECTED, "issuer"},
		{"expired", svc::Cert::server(ca, {"127.0.0.1"}, -86400 * 10,
					      -86400), EKEYREJECTED, "expired"},
	};
	for (const Case &c : cases) {
		const Outcome out = fetch_from(c.cert, ca_file);
		EXPECT_EQ(c.err, out.err) << c.what << ": " << out.errmsg;
		EXPECT_NE(std::string::npos, out.errmsg.find(c.says))
			<< c.what << ": " << out.errmsg;
		EXPECT_EQ(c.err ? 0 : 200, out.status) << c.what;
	}
}

// The same kind of certificate that passes as "right" above, so the missing CA file alone makes
// the difference.
TEST_F(HttpTrust, WithoutTheCaFileTheLocalCaIsUnknown)
{
	const svc::Cert ca = svc::Cert::authority("test CA");
	const Outcome out = fetch_from(svc::Cert::server(ca, {"127.0.0.1"}), "");
	EXPECT_EQ(EKEYREJECTED, out.err) << out.errmsg;
}

// A bad CA file is reported when the client is made, not at its first request, and the caller's
// pointer stays null.
TEST(HttpClient, RefusesAnUnreadableCaFile)
{
	TempDir dir;
	ASSERT_TRUE(write_text_file(dir.file("junk.pem"), "not a certificate"));
	struct net_client *c = nullptr;
	EXPECT_EQ(ENOENT, net_client_alloc(&c, dir.file("none.pem").c_str()));
	EXPECT_EQ(EBADMSG, net_client_alloc(&c, dir.file("junk.pem").c_str()));
	EXPECT_EQ(nullptr, c);
}

/* A CA file is judged by its size before it is read: one larger than
 * SVILO_CA_FILE_MAX is refused even when its start holds a good
 * certificate, and one that is no regular file is refused as such. */
TEST(HttpClient, RefusesACaFileTooLargeOrNoFile)
{
	TempDir dir;
	const svc::Cert ca = svc::Cert::authority("test CA");
	const std::string fits = dir.file("fits.pem"), huge = dir.file("huge.pem");
	ASSERT_TRUE(ca.write(fits));
	ASSERT_TRUE(ca.write(huge));
	{
		// Appending keeps the good certificate at the start, and the filler alone already equals
		// the limit, so the file is surely over it. The inner block closes the stream, which puts
		// the bytes in the file before its size is checked.
		std::ofstream more(huge, std::ios::app);
		more << std::string(SVILO_CA_FILE_MAX, '#') << "\n";
		ASSERT_TRUE(more.good());
	}
	ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.pem")));
	const struct {
		std::string path;
		int err;
	} cases[] = {
		{fits, 0},
		{huge, EFBIG},
		{dir.file("folder.pem"), EINVAL},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.err, net_trust_check_file(c.path.c_str())) << c.path;
	struct net_client *cli = nullptr;
	EXPECT_EQ(EFBIG, net_client_alloc(&cli, huge.c_str()));
	EXPECT_EQ(nullptr, cli);
}

// "." and ".." are refused because they would move within the path, while "..." and ".a" are
// ordinary names. A percent sign is refused too, as %2f could be decoded to a slash later.
TEST(UrlPath, SegmentsCannotLeaveTheirPlace)
{
	struct { const char *seg; bool ok; } cases[] = {
		{"abc-123_X.y~", true}, {"", false}, {"a b", false},
		{"a/b", false}, {"a?b", false}, {"a#b", false},
		{"a%2f", false}, {"a\tb", false}, {"a\x7f", false},
		{"\xc3\xa9", false}, {"..", false}, {".", false},
		{"...", true}, {".a", true},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.ok, net_path_segment_ok(c.seg)) << c.seg;
	EXPECT_FALSE(net_path_segment_ok(nullptr));
}

TEST(UrlPath, PercentEncodesAllButUnreserved)
{
	char buf[64];
	// %H makes re_snprintf call the encoder on the argument. It works byte by byte: é is C3 A9 in
	// UTF-8 and gives two escapes.
	re_snprintf(buf, sizeof(buf), "%H", net_pct_encode, "a-Z._~ /&é");
	EXPECT_STREQ("a-Z._~%20%2F%26%C3%A9", buf);
}

TEST(Backoff, DoublesFromFirstUpToCap)
{
	std::vector<uint32_t> got;
	uint32_t d = 0;
	// Each delay is fed back in, and 0 stands for no delay yet, which gives the first one, 5.
	// After 160 the double would be 320, so the cap of 300 holds from there on.
	for (int i = 0; i < 8; i++)
		got.push_back(d = backoff_next(d, 5, 300));
	EXPECT_EQ((std::vector<uint32_t>{5, 10, 20, 40, 80, 160, 300, 300}),
		  got);
	// A delay under way is doubled whatever the first one is: 40 would become 80 and is cut to 60.
	EXPECT_EQ(60u, backoff_next(40, 1, 60));
}

} // namespace
