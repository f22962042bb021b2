// Network: which interface addresses the engine may use, the address
// list, the address-family setting and the DNS server list.
#include <gtest/gtest.h>

#include "conf.h"
#include "log_capture.h"
#include "net.h"

#include <cstring>
#include <string>

namespace {

struct sa addr(const char *text)
{
	struct sa sa;
	EXPECT_EQ(0, sa_set_str(&sa, text, 0)) << text;
	return sa;
}

/* Every test captures the log, which keeps it off the standard output. */
class NetTest : public ::testing::Test {
protected:
	LogCapture log;
};

struct network *make(struct config_net cfg)
{
	struct network *net = nullptr;
	EXPECT_EQ(0, net_alloc(&net, &cfg));
	return net;
}

/* "<interface>=<address>;" for every address of the list, in order. */
std::string addresses(struct network *net)
{
	std::string seen;
	(void)net_laddr_apply(net, [](const char *ifname, const struct sa *sa,
				      void *arg) {
		char buf[64];
		re_snprintf(buf, sizeof(buf), "%s=%j;", ifname, sa);
		*static_cast<std::string *>(arg) += buf;
		return false;
	}, &seen);
	return seen;
}

TEST_F(NetTest, InterfaceAddressFilter)
{
	struct config_net any = {};
	any.use_linklocal = true;
	struct config_net lo = any;
	str_ncpy(lo.ifname, "127.0.0.1", sizeof(lo.ifname));
	struct config_net eth = any;
	str_ncpy(eth.ifname, "eth7", sizeof(eth.ifname));
	struct config_net v4 = any;
	v4.af = AF_INET;
	struct config_net no_ll = any;
	no_ll.use_linklocal = false;

	const struct {
		const char *what;
		struct config_net cfg;
		const char *ifname, *address;
		bool usable;
	} cases[] = {
		{"global address", any, "eth0", "192.0.2.1", true},
		{"loopback", any, "lo", "127.0.0.1", false},
		{"loopback named as the interface", lo, "lo", "127.0.0.1", true},
		{"another address than the named one", lo, "eth0", "192.0.2.1",
		 false},
		{"named interface", eth, "eth7", "192.0.2.1", true},
		{"other interface", eth, "eth0", "192.0.2.1", false},
		{"IPv6 under ipv4", v4, "eth0", "2001:db8::1", false},
		{"IPv4 under ipv4", v4, "eth0", "192.0.2.1", true},
		{"link-local allowed", any, "eth0", "fe80::1", true},
		{"link-local refused", no_ll, "eth0", "fe80::1", false},
	};
	for (const auto &c : cases) {
		struct network *net = make(c.cfg);
		const struct sa sa = addr(c.address);
		EXPECT_EQ(c.usable, net_ifaddr_filter(net, c.ifname, &sa))
			<< c.what;
		mem_deref(net);
	}
}

TEST_F(NetTest, LoopbackNamedByAddressIsTheOnlyAddress)
{
	struct config_net cfg = {};
	str_ncpy(cfg.ifname, "127.0.0.1", sizeof(cfg.ifname));
	struct network *net = make(cfg);

	EXPECT_EQ("lo=127.0.0.1;", addresses(net));
	const struct sa *v4 = net_laddr_af(net, AF_INET);
	ASSERT_NE(nullptr, v4);
	const struct sa loop = addr("127.0.0.1");
	EXPECT_TRUE(sa_cmp(v4, &loop, SA_ADDR));
	EXPECT_EQ(nullptr, net_laddr_af(net, AF_INET6));
	mem_deref(net);
}

TEST_F(NetTest, AddressListKeepsEachAddressOnce)
{
	struct config_net cfg = {};
	str_ncpy(cfg.ifname, "none0", sizeof(cfg.ifname));
	struct network *net = make(cfg);

	const struct sa a = addr("192.0.2.1"), b = addr("192.0.2.2");
	EXPECT_EQ(0, net_add_address_ifname(net, &a, "eth0"));
	EXPECT_EQ(0, net_add_address_ifname(net, &a, "eth1"));
	EXPECT_EQ(0, net_add_address_ifname(net, &b, "eth1"));
	EXPECT_EQ(EINVAL, net_add_address_ifname(net, &b, ""));

	EXPECT_EQ("eth0=192.0.2.1;eth1=192.0.2.2;", addresses(net));

	EXPECT_EQ(0, net_flush_addresses(net));
	EXPECT_EQ(nullptr, net_laddr_af(net, AF_INET));
	EXPECT_EQ(EINVAL, net_flush_addresses(nullptr));
	mem_deref(net);
}

TEST_F(NetTest, AddressFamilySetting)
{
	struct config_net cfg = {};
	cfg.af = AF_INET;
	struct network *net = make(cfg);
	EXPECT_EQ(AF_INET, net_af(net));
	EXPECT_TRUE(net_af_enabled(net, AF_INET));
	EXPECT_FALSE(net_af_enabled(net, AF_INET6));
	EXPECT_FALSE(net_af_enabled(net, 0));
	EXPECT_FALSE(net_af_enabled(nullptr, AF_INET));
	mem_deref(net);
}

TEST_F(NetTest, NameServers)
{
	struct config_net cfg = {};
	const char *servers[] = {"192.0.2.53:53", "192.0.2.54:53",
				 "192.0.2.55:53", "198.51.100.53:53"};
	for (size_t i = 0; i < 4; i++) {
		str_ncpy(cfg.nsv[i].addr, servers[i], sizeof(cfg.nsv[i].addr));
		cfg.nsv[i].fallback = i >= 3;
	}
	cfg.nsc = 4;
	/* Three main servers and one fallback fit. */
	struct network *net = make(cfg);
	ASSERT_NE(nullptr, net_dnsc(net));
	EXPECT_FALSE(log.has_prefix("net: too many DNS nameservers"));

	/* Four main servers given anew leave no room for the fallback. */
	struct sa four[4] = {addr("192.0.2.60"), addr("192.0.2.61"),
			     addr("192.0.2.62"), addr("192.0.2.63")};
	for (auto &s : four)
		sa_set_port(&s, 53);
	EXPECT_EQ(0, net_use_nameserver(net, four, 4));
	EXPECT_TRUE(log.has_prefix("net: too many DNS nameservers, "
				   "fallback DNS ignored"));
	mem_deref(net);

	str_ncpy(cfg.nsv[0].addr, "not an address", sizeof(cfg.nsv[0].addr));
	struct network *bad = nullptr;
	EXPECT_NE(0, net_alloc(&bad, &cfg));
	EXPECT_EQ(nullptr, bad);
	EXPECT_TRUE(log.has_prefix("net: dns_server: could not decode"));
}

} // namespace
