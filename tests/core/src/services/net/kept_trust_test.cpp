// The CA file is judged once, at the core's start, and what was read then
// is trusted for the whole run: a file spoiled afterwards (garbage, a
// FIFO, /dev/zero, a 10 GB sparse file, a folder) or replaced by another
// authority changes nothing for the service's requests, its live channel
// (a WebSocket made after the change) or a SIP line over TLS.
#include "../../../../ua/src/tls_sip_peer.h"
#include "../data_fixture.h"
#include "certs.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/* A fresh core's first requests wait for its trust anchors: seconds, and
 * a minute and more under AddressSanitizer on a busy machine
 * (service_fixture.cpp says why). */
constexpr std::chrono::seconds reply_max(180);

/* The ways a CA file is spoiled in place; "" when it could not be. */
std::string spoil(const std::string &path, const std::string &how)
{
	std::error_code ec;
	fs::remove(path, ec);
	if (how == "garbage")
		return write_text_file(path, "not a certificate\n") ? how : "";
	if (how == "FIFO")
		return mkfifo(path.c_str(), 0600) == 0 ? how : "";
	if (how == "/dev/zero") {
		fs::create_symlink("/dev/zero", path, ec);
		return ec ? "" : how;
	}
	if (how == "sparse 10 GB") {
		if (!write_text_file(path, "-----BEGIN CERTIFICATE-----\n"))
			return "";
		fs::resize_file(path, 10ull << 30, ec);
		return ec ? "" : how;
	}
	if (how == "folder")
		return fs::create_directory(path, ec) ? how : "";
	if (how == "another authority")
		return svc::Cert::authority("another CA").write(path) ? how : "";
	return "";
}

class KeptTrust : public DataFixture {
protected:
	/* The core trusting a copy of the service's CA, signed in, with the
	 * SMS API of the service: its data in a folder of its own. */
	void start_signed_in(const std::string &ca, const std::string &data)
	{
		ASSERT_TRUE(write_text_file(ca, read_text_file(service.ca_file())));
		fs::create_directories(data);
		ASSERT_TRUE(write_text_file(data + "/iam.json",
			"{\"refresh_token\":\"" +
			service.identity().issue_refresh_token() +
			"\",\"email\":\"ada@example.com\"}"));
		ASSERT_EQ(0, core.start(
			"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			"\"127.0.0.1:0\",\"transports\":\"udp\",\"log_level\":"
			"\"debug\",\"audio\":{\"driver\":\"aufile\"},"
			"\"data_dir\":\"" + data + "\",\"ca_file\":\"" + ca +
			"\",\"iam_url\":\"" + service.url() +
			"\",\"sms_api_url\":\"" + service.url() + "\"}"));
	}

	/* Waits for an "sms.state" from index from on whose one mailbox is
	 * connected. */
	Json connected(size_t from)
	{
		return core.wait_for([](const Json &e) {
			return e.str("ev") == "sms.state" &&
			       e.obj("mailboxes").obj("0").boolean("connected");
		}, reply_max, from);
	}
};

TEST_F(KeptTrust, AFileSpoiledAfterTheStartChangesNothing)
{
	const char *const spoilt[] = {"garbage", "FIFO", "/dev/zero",
				      "sparse 10 GB", "folder",
				      "another authority"};
	for (size_t i = 0; i < std::size(spoilt); i++) {
		const std::string how = spoilt[i];
		SCOPED_TRACE(how);
		const std::string ca = dir.file("ca.pem");
		/* The live channel opens once the file is spoiled. */
		service.routes().hold("POST", "/api/v1/sms/mailboxes/*/ws-ticket");
		start_signed_in(ca, dir.file("data-" + std::to_string(i)));
		ASSERT_TRUE(service.routes().wait_held(1, reply_max));
		ASSERT_EQ(how, spoil(ca, how));
		const size_t from = core.event_count();
		service.routes().release();
		EXPECT_TRUE(connected(from).valid());

		/* And the service's own API. */
		ASSERT_TRUE(prov_start().boolean("ok"));
		EXPECT_TRUE(wait("prov.pairing", from, reply_max).valid());
		EXPECT_FALSE(core.wait_for([](const Json &e) {
			return e.str("ev") == "log" &&
			       (e.str("msg").find("CA file") != std::string::npos ||
				e.str("msg").find("certificate refused") !=
					std::string::npos);
		}, ms(0), from).valid());
		core.stop();
		std::error_code ec;
		fs::remove(ca, ec);
	}
}

/* The start's judgment still holds: another authority than the service's,
 * read at the start, is all the file trusts. */
TEST_F(KeptTrust, AnotherAuthorityAtTheStartIsRefusedAsBefore)
{
	const std::string ca = dir.file("other.pem");
	ASSERT_TRUE(svc::Cert::authority("another CA").write(ca));
	ASSERT_EQ(0, core.start(
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":\"127.0.0.1:0\","
		"\"transports\":\"udp\",\"audio\":{\"driver\":\"aufile\"},"
		"\"data_dir\":\"" + dir.file("other") + "\",\"ca_file\":\"" +
		ca + "\"}"));
	ASSERT_TRUE(prov_start().boolean("ok"));
	const Json err = wait_with("prov.error", "op", "pairing", 0, reply_max);
	ASSERT_TRUE(err.valid());
	EXPECT_NE(std::string::npos,
		  err.str("message").find("certificate issuer unknown"))
		<< err.text();
}

/* A network namespace of a thread's own, loopback up: a core started
 * on that thread, and a server made there, stay inside. */
class OwnNetwork {
public:
	OwnNetwork()
	{
		thread_ = std::thread([this] { serve(); });
		std::unique_lock<std::mutex> lk(lock_);
		cond_.wait(lk, [this] { return state_ != State::starting; });
	}
	~OwnNetwork()
	{
		{
			std::lock_guard<std::mutex> lk(lock_);
			state_ = State::ending;
		}
		cond_.notify_all();
		thread_.join();
	}
	bool ok()
	{
		std::lock_guard<std::mutex> lk(lock_);
		return state_ == State::ready;
	}

	/* Runs fn inside the namespace and waits for it. */
	void in(std::function<void()> fn)
	{
		std::unique_lock<std::mutex> lk(lock_);
		job_ = std::move(fn);
		cond_.notify_all();
		cond_.wait(lk, [this] { return !job_; });
	}

	/* `ip <args>` inside the namespace. */
	bool ip(const std::string &args)
	{
		const std::string line = "ip " + args + " >/dev/null";
		bool done = false;
		in([&] { done = system(line.c_str()) == 0; });
		return done;
	}

private:
	enum class State { starting, ready, failed, ending };

	void serve()
	{
		const bool entered = unshare(CLONE_NEWNET) == 0 &&
			system("ip link set lo up && ip link add d0 type veth"
			       " peer name d1 && ip link set d1 up"
			       " && ip link set d0 up") == 0;
		std::unique_lock<std::mutex> lk(lock_);
		state_ = entered ? State::ready : State::failed;
		cond_.notify_all();
		for (;;) {
			cond_.wait(lk, [this] {
				return job_ || state_ == State::ending;
			});
			if (!job_)
				return;
			job_();
			job_ = nullptr;
			cond_.notify_all();
		}
	}

	std::mutex lock_;
	std::condition_variable cond_;
	State state_ = State::starting;
	std::function<void()> job_;
	std::thread thread_;
};

/* The SIP stack trusts the same, whenever its TLS context is made: at the
 * start, or once a network brings the first address (the core started
 * with none); a line over TLS registers at a registrar whose certificate
 * the start's file vouches for, the file spoiled since the start. */
TEST_F(KeptTrust, ASipLineOverTlsKeepsTheStartsTrust)
{
	const svc::Cert ca = svc::Cert::authority("SIP test CA");
	const svc::Cert server = svc::Cert::server(ca, {"127.0.0.1"});
	const std::string ca_file = dir.file("sip-ca.pem");
	ASSERT_TRUE(server.write(dir.file("server.pem"), true));
	const std::string address = "addr add 192.0.2.10/24 dev d0";

	for (const bool address_later : {false, true}) {
		SCOPED_TRACE(address_later ? "the address comes later"
					   : "an address at the start");
		OwnNetwork net;
		if (!net.ok())
			GTEST_SKIP() << "no network namespace here (needs root)";
		ASSERT_TRUE(ca.write(ca_file));
		if (!address_later) {
			ASSERT_TRUE(net.ip(address));
		}
		const std::string data =
			dir.file(address_later ? "sip-later" : "sip");
		std::unique_ptr<TlsSipPeer> registrar;
		int started = -1;
		const size_t from = core.event_count();
		net.in([&] {
			registrar = std::make_unique<TlsSipPeer>(
				dir.file("server.pem"), dir.file("server.pem"));
			started = core.start(
				"{\"sip_listen\":\"0.0.0.0:0\","
				"\"transports\":\"tls\",\"audio\":{\"driver\":"
				"\"aufile\"},\"data_dir\":\"" + data +
				"\",\"ca_file\":\"" + ca_file + "\"}");
		});
		ASSERT_TRUE(registrar->ready());
		ASSERT_EQ(0, started);
		ASSERT_EQ("garbage", spoil(ca_file, "garbage"));
		if (address_later) {
			ASSERT_TRUE(net.ip(address));
			ASSERT_TRUE(core.command("net.changed").boolean("ok"));
		}
		ASSERT_TRUE(core.command("account.add",
			"\"account\":{\"id\":\"t1\",\"uri\":\"sip:alice@"
			"127.0.0.1:" + std::to_string(registrar->port()) +
			"\",\"transport\":\"tls\"}").boolean("ok"));
		const Json state = core.wait_for([](const Json &e) {
			return e.str("ev") == "account.state" &&
			       (e.str("state") == "registered" ||
				e.str("state") == "failed");
		}, reply_max, from);
		ASSERT_TRUE(state.valid());
		EXPECT_EQ("registered", state.str("state")) << state.text();
		core.stop();
		std::error_code ec;
		fs::remove(ca_file, ec);
	}
}

} // namespace
