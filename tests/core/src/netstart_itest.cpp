// A start while the network comes up, in a network namespace of the
// test's own: an IPv6 address still being checked for duplicates
// (tentative) can't be bound yet, a deprecated one is on its way out.
// The core starts with what it can bind, leaves those out, and takes the
// tentative address once its check ends. Needs root for `ip netns`.
#include <gtest/gtest.h>

#include "core_harness.h"
#include "sipp.h"
#include "test_dirs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

/* A network namespace with loopback up and a veth pair whose far end is
 * down: without a carrier, the duplicate check of an IPv6 address on v0
 * waits until far_end_up(). Removed at the end. */
class NetNs {
public:
	NetNs() : name_("svilo-" + std::to_string(getpid()) + "-" +
			std::to_string(count_++))
	{
		ok_ = run("ip netns add " + name_) &&
		      ip("link set lo up") &&
		      ip("link add v0 type veth peer name v1") &&
		      ip("link set v0 up");
	}
	~NetNs() { (void)run("ip netns del " + name_ + " 2>/dev/null"); }
	NetNs(const NetNs &) = delete;
	NetNs &operator=(const NetNs &) = delete;

	bool ok() const { return ok_; }

	/* `ip -n <ns> <args>`. */
	bool ip(const std::string &args)
	{
		return run("ip -n " + name_ + " " + args);
	}

	bool far_end_up() { return ip("link set v1 up"); }

	/* Runs fn on a thread of its own inside the namespace; threads that
	 * it starts (the core's) stay inside. */
	bool in(const std::function<void()> &fn)
	{
		bool entered = false;
		std::thread t([&] {
			const int fd = open(("/var/run/netns/" + name_).c_str(),
					    O_RDONLY | O_CLOEXEC);
			entered = fd >= 0 && !setns(fd, CLONE_NEWNET);
			if (fd >= 0)
				close(fd);
			if (entered)
				fn();
		});
		t.join();
		return entered;
	}

private:
	static bool run(const std::string &cmd)
	{
		return system((cmd + " >/dev/null").c_str()) == 0;
	}

	static inline int count_ = 0;
	std::string name_;
	bool ok_ = false;
};

/* The error of binding a UDP socket to addr:port (0 when it could). */
int bind_error(const char *addr, int port)
{
	struct sockaddr_in6 a6 = {};
	struct sockaddr_in a4 = {};
	const bool v6 = strchr(addr, ':') != nullptr;
	a6.sin6_family = AF_INET6;
	a6.sin6_port = htons((uint16_t)port);
	a4.sin_family = AF_INET;
	a4.sin_port = htons((uint16_t)port);
	if (v6 ? inet_pton(AF_INET6, addr, &a6.sin6_addr) != 1
	       : inet_pton(AF_INET, addr, &a4.sin_addr) != 1)
		return EINVAL;
	const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
	if (fd < 0)
		return errno;
	const int r = v6 ? bind(fd, (struct sockaddr *)&a6, sizeof(a6))
			 : bind(fd, (struct sockaddr *)&a4, sizeof(a4));
	const int err = r ? errno : 0;
	close(fd);
	return err;
}

class NetStartIntegration : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (geteuid() != 0 || !ns_.ok())
			GTEST_SKIP() << "no network namespace here (needs root "
					"and `ip netns`)";
	}
	void TearDown() override { core_.stop(); }

	/* Starts the core inside the namespace on port_; its result. */
	int start(const std::string &extra = "")
	{
		int err = -1;
		const std::string opts = "{" + extra + "\"sip_listen\":\"0.0.0.0:" +
			std::to_string(port_) + "\",\"transports\":\"udp\","
			"\"audio\":{\"driver\":\"aufile\"},\"data_dir\":\"" +
			dir_.path() + "\"}";
		EXPECT_TRUE(ns_.in([&] { err = core_.start(opts); }));
		return err;
	}

	/* Whether the core holds port_ on addr (a bind there finds it in
	 * use), looked at inside the namespace. */
	int bound_error(const char *addr)
	{
		int err = -1;
		EXPECT_TRUE(ns_.in([&] { err = bind_error(addr, port_); }));
		return err;
	}

	bool logged(const std::string &text, std::chrono::milliseconds wait)
	{
		return core_.wait_for([&](const Json &e) {
			return e.str("ev") == "log" &&
			       e.str("msg").find(text) != std::string::npos;
		}, wait).valid();
	}

	/* Whether the core reported addr among its addresses once it was
	 * checked (it looks for a good two minutes). */
	bool ready(const std::string &addr)
	{
		return core_.wait_for([&](const Json &e) {
			const std::string msg = e.str("msg");
			return e.str("ev") == "log" &&
			       msg.find("local addresses ready") != std::string::npos &&
			       msg.find(addr) != std::string::npos;
		}, 150s).valid();
	}

	NetNs ns_;
	TempDir dir_;
	CoreHarness core_;
	int port_ = free_udp_port();
};

TEST_F(NetStartIntegration, StartsOnWhatItCanBindAndLeavesTheRestOut)
{
	ASSERT_TRUE(ns_.ip("addr add 192.0.2.10/24 dev v0"));
	ASSERT_TRUE(ns_.ip("addr add 2001:db8::10/64 dev v0"));
	ASSERT_TRUE(ns_.ip("addr add 2001:db8::20/64 dev v0 preferred_lft 0"));
	ASSERT_EQ(0, start());

	EXPECT_EQ(EADDRINUSE, bound_error("192.0.2.10"));
	const struct {
		const char *addr;
		const char *why;
	} left_out[] = {
		{"2001:db8::10", "tentative"},
		{"2001:db8::20", "deprecated"},
	};
	for (const auto &c : left_out) {
		EXPECT_TRUE(logged(std::string("v0 ") + c.addr + " left out: " +
				   c.why, 0ms)) << c.addr;
	}
}

TEST_F(NetStartIntegration, TakesATentativeAddressOnceItsCheckEnds)
{
	/* Nothing usable at all yet: the network is still coming up. */
	ASSERT_TRUE(ns_.ip("addr add 2001:db8::10/64 dev v0"));
	ASSERT_EQ(0, start());
	EXPECT_TRUE(logged("ua: no SIP transport", 0ms));
	EXPECT_EQ(EADDRNOTAVAIL, bound_error("2001:db8::10"));

	/* The duplicate check ends about a second after the carrier; no
	 * network change is announced: the core looks again by itself. */
	ASSERT_TRUE(ns_.far_end_up());
	EXPECT_TRUE(ready("2001:db8::10"));
	EXPECT_EQ(EADDRINUSE, bound_error("2001:db8::10"));
}

TEST_F(NetStartIntegration, APinnedInterfaceStillBeingCheckedIsWaitedFor)
{
	ASSERT_TRUE(ns_.ip("addr add 2001:db8::10/64 dev v0"));
	ASSERT_EQ(0, start("\"net_interface\":\"v0\","));
	ASSERT_TRUE(ns_.far_end_up());
	EXPECT_TRUE(ready("2001:db8::10"));
	EXPECT_EQ(EADDRINUSE, bound_error("2001:db8::10"));
}

TEST_F(NetStartIntegration, APinnedInterfaceWithNoAddressFailsTheStart)
{
	EXPECT_EQ(EADDRNOTAVAIL, start("\"net_interface\":\"v0\","));
}

} // namespace
