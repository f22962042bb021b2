// Local addresses and DNS: the addresses the engine may use (filtered by
// the configured interface and address family, never loopback, and only
// those that can be bound now), the DNS client with its main and fallback
// name servers, and the source address that the system picks toward a
// destination.
#include "net.h"
#include "conf.h"
#include "log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/if_addr.h>
#include <sys/socket.h>
#include <unistd.h>

enum {
	NET_NS_MAX = 4,
};

struct network {
	struct config_net cfg;
	struct list laddrs;
	struct dnsc *dnsc;
	struct sa nsv[NET_NS_MAX];
	uint32_t nsn;
	struct sa fbsv[NET_NS_MAX];
	uint32_t fbsn;
	unsigned pending;   /* addresses left out until their check ends */
};

namespace {

struct laddr {
	struct le le;
	char *ifname;
	struct sa sa;
};

void laddr_destructor(void *arg)
{
	struct laddr *la = (struct laddr *)arg;
	list_unlink(&la->le);
	mem_deref(la->ifname);
}

void net_destructor(void *arg)
{
	struct network *net = (struct network *)arg;
	list_flush(&net->laddrs);
	mem_deref(net->dnsc);
}

/* The server list handed to the DNS client: the main servers, else the
 * system's; then the fallback servers when all fit. */
uint32_t server_list(const struct network *net, struct sa *srvv)
{
	uint32_t n = 0;

	if (net->nsn) {
		n = net->nsn;
		for (uint32_t i = 0; i < n; i++)
			srvv[i] = net->nsv[i];
	}
	else {
		char domain[64];
		n = NET_NS_MAX;
		if (dns_srv_get(domain, sizeof(domain), srvv, &n))
			n = 0;
	}

	if (n + net->fbsn > NET_NS_MAX) {
		if (net->fbsn)
			_debug("net: too many DNS nameservers, "
			       "fallback DNS ignored\n");
		return n;
	}
	for (uint32_t i = 0; i < net->fbsn; i++)
		srvv[n++] = net->fbsv[i];
	return n;
}

int add_nameserver(struct network *net, const struct config_dns_server *ns)
{
	struct sa sa;
	int err = sa_decode(&sa, ns->addr, str_len(ns->addr));
	if (err) {
		_warning("net: dns_server: could not decode `%s' (%m)\n",
			 ns->addr, err);
		return err;
	}

	struct sa *v = ns->fallback ? net->fbsv : net->nsv;
	uint32_t *n = ns->fallback ? &net->fbsn : &net->nsn;
	if (*n >= NET_NS_MAX) {
		_warning("net: failed to add nameserver: %m\n", E2BIG);
		return E2BIG;
	}
	v[(*n)++] = sa;
	return 0;
}

/* The kernel's flags (IFA_F_*) of a local IPv6 address, as listed in
 * if_inet6 of this thread's network namespace; 0 when it isn't. A
 * link-local address is looked up on its own interface. */
unsigned ipv6_flags(const struct sa *sa)
{
	FILE *f = fopen("/proc/thread-self/net/if_inet6", "re");
	if (!f)
		return 0;
	const uint8_t *want = sa->u.in6.sin6_addr.s6_addr;
	const uint32_t scope = sa->u.in6.sin6_scope_id;
	char hex[33], ifname[32];
	unsigned idx, plen, scp, flags, found = 0;
	while (fscanf(f, "%32s %x %x %x %x %31s", hex, &idx, &plen, &scp,
		      &flags, ifname) == 6) {
		uint8_t a[16];
		bool ok = strlen(hex) == 32;
		for (int i = 0; ok && i < 16; i++) {
			unsigned b;
			ok = sscanf(hex + 2 * i, "%2x", &b) == 1;
			a[i] = (uint8_t)b;
		}
		if (ok && !memcmp(a, want, sizeof(a)) && (!scope || idx == scope)) {
			found = flags;
			break;
		}
	}
	fclose(f);
	return found;
}

/* Whether a socket can be bound to the address now; true when that can't
 * be told (the transports then find out). */
bool bindable(const struct sa *sa)
{
	struct sa a = *sa;
	sa_set_port(&a, 0);
	const int fd = socket(sa_af(&a), SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return true;
	const bool ok = !bind(fd, &a.u.sa, a.len) || errno != EADDRNOTAVAIL;
	close(fd);
	return ok;
}

enum addr_state {
	ADDR_USABLE,
	ADDR_PENDING,     /* usable once its duplicate check ends */
	ADDR_UNUSABLE,
};

/* Whether a local address can carry calls now. An IPv6 address still
 * being checked for duplicates on its link (tentative) can't be bound
 * until the check ends; a deprecated one is on its way out; one found a
 * duplicate stays unusable; any address may have gone by now. */
enum addr_state addr_state_of(const struct sa *sa, const char **why)
{
	if (sa_af(sa) == AF_INET6) {
		const unsigned flags = ipv6_flags(sa);
		if (flags & IFA_F_DADFAILED) {
			*why = "duplicate";
			return ADDR_UNUSABLE;
		}
		if (flags & IFA_F_DEPRECATED) {
			*why = "deprecated";
			return ADDR_UNUSABLE;
		}
		if (flags & IFA_F_TENTATIVE) {
			*why = "tentative";
			return ADDR_PENDING;
		}
	}
	if (!bindable(sa)) {
		*why = "cannot be bound";
		return ADDR_UNUSABLE;
	}
	return ADDR_USABLE;
}

bool add_usable(const char *ifname, const struct sa *sa, void *arg)
{
	struct network *net = (struct network *)arg;
	if (!net_ifaddr_filter(net, ifname, sa))
		return false;
	const char *why = "";
	switch (addr_state_of(sa, &why)) {
	case ADDR_USABLE:
		(void)net_add_address_ifname(net, sa, ifname);
		return false;
	case ADDR_PENDING:
		net->pending++;
		break;
	case ADDR_UNUSABLE:
		break;
	}
	_info("net: %s %j left out: %s\n", ifname, sa, why);
	return false;
}

bool print_laddr(const char *ifname, const struct sa *sa, void *arg)
{
	_info(" %10s:  %j\n", ifname, sa);
	return false;
}

bool same_ip(const struct sa *a, const struct sa *b)
{
	return sa_cmp(a, b, SA_ADDR);
}

} // namespace

int net_alloc(struct network **netp, const struct config_net *cfg)
{
	if (!netp || !cfg)
		return EINVAL;

	struct network *net = (struct network *)mem_zalloc(sizeof(*net),
							   net_destructor);
	if (!net)
		return ENOMEM;
	net->cfg = *cfg;
	list_init(&net->laddrs);

	int err = 0;
	for (size_t i = 0; i < cfg->nsc && !err; i++)
		err = add_nameserver(net, &cfg->nsv[i]);
	if (err)
		goto out;

	{
		struct sa srvv[NET_NS_MAX];
		const uint32_t n = server_list(net, srvv);
		err = dnsc_alloc(&net->dnsc, nullptr, srvv, n);
		if (err) {
			_warning("net: dns_init: %m\n", err);
			goto out;
		}
	}

	(void)net_laddrs_read(net);

	_info("Local network addresses:\n");
	if (list_isempty(&net->laddrs))
		_info("  None available for net_interface: %s\n",
		      str_isset(cfg->ifname) ? cfg->ifname : "-");
	else
		(void)net_laddr_apply(net, print_laddr, nullptr);

 out:
	if (err)
		mem_deref(net);
	else
		*netp = net;
	return err;
}

struct dnsc *net_dnsc(const struct network *net)
{
	return net ? net->dnsc : nullptr;
}

int net_dns_refresh(struct network *net)
{
	if (!net)
		return EINVAL;
	struct sa srvv[NET_NS_MAX];
	const uint32_t n = server_list(net, srvv);
	return dnsc_srv_set(net->dnsc, srvv, n);
}

int net_use_nameserver(struct network *net, const struct sa *srvv,
		       size_t srvc)
{
	if (!net || (srvc && !srvv))
		return EINVAL;
	net->nsn = (uint32_t)(srvc < (size_t)NET_NS_MAX ? srvc
						      : (size_t)NET_NS_MAX);
	for (uint32_t i = 0; i < net->nsn; i++)
		net->nsv[i] = srvv[i];
	return net_dns_refresh(net);
}

int net_af(const struct network *net)
{
	return net ? net->cfg.af : 0;
}

bool net_af_enabled(const struct network *net, int af)
{
	if (!net || !af)
		return false;
	return !net->cfg.af || net->cfg.af == af;
}

bool net_ifaddr_filter(const struct network *net, const char *ifname,
		       const struct sa *sa)
{
	if (!net || !sa || !sa_isset(sa, SA_ADDR))
		return false;
	if (sa_is_linklocal(sa) && !net->cfg.use_linklocal)
		return false;

	if (str_isset(net->cfg.ifname)) {
		struct sa want;
		const bool by_addr = !sa_set_str(&want, net->cfg.ifname, 0);
		if (by_addr && same_ip(&want, sa))
			return true;
		if (str_cmp(ifname, net->cfg.ifname))
			return false;
	}

	const int af = sa_af(sa);
	if (af != AF_INET && af != AF_INET6)
		return false;
	if (net->cfg.af && net->cfg.af != af)
		return false;
	return !sa_is_loopback(sa);
}

int net_add_address_ifname(struct network *net, const struct sa *sa,
			   const char *ifname)
{
	if (!net || !sa || !str_isset(ifname))
		return EINVAL;

	for (struct le *le = net->laddrs.head; le; le = le->next) {
		const struct laddr *la = (const struct laddr *)le->data;
		if (same_ip(&la->sa, sa))
			return 0;
	}

	struct laddr *la = (struct laddr *)mem_zalloc(sizeof(*la),
						      laddr_destructor);
	if (!la)
		return ENOMEM;
	int err = str_dup(&la->ifname, ifname);
	if (err) {
		mem_deref(la);
		return err;
	}
	la->sa = *sa;
	list_append(&net->laddrs, &la->le, la);
	return 0;
}

int net_flush_addresses(struct network *net)
{
	if (!net)
		return EINVAL;
	list_flush(&net->laddrs);
	net->pending = 0;
	return 0;
}

int net_laddrs_read(struct network *net)
{
	const int err = net_flush_addresses(net);
	if (!err)
		(void)net_if_apply(add_usable, net);
	return err;
}

unsigned net_laddrs_pending(const struct network *net)
{
	return net ? net->pending : 0;
}

bool net_laddr_apply(const struct network *net, net_ifaddr_h *ifh, void *arg)
{
	if (!net || !ifh)
		return true;
	for (struct le *le = net->laddrs.head; le; le = le->next) {
		const struct laddr *la = (const struct laddr *)le->data;
		if (ifh(la->ifname, &la->sa, arg))
			return true;
	}
	return false;
}

const struct sa *net_laddr_af(const struct network *net, int af)
{
	if (!net)
		return nullptr;

	struct sa probe, src;
	const bool routed =
		!sa_set_str(&probe, af == AF_INET6 ? "1::1" : "1.1.1.1", 53) &&
		!net_dst_source_addr_get(&probe, &src);

	const struct sa *any = nullptr, *global = nullptr;
	for (struct le *le = net->laddrs.head; le; le = le->next) {
		const struct laddr *la = (const struct laddr *)le->data;
		if (sa_af(&la->sa) != af)
			continue;
		if (!any)
			any = &la->sa;
		if (sa_is_linklocal(&la->sa))
			continue;
		if (routed && same_ip(&la->sa, &src))
			return &la->sa;
		if (!global)
			global = &la->sa;
	}
	return global ? global : any;
}

const struct sa *net_laddr_for(const struct network *net,
			       const struct sa *dst)
{
	struct sa src;
	if (!net || !dst || !sa_isset(dst, SA_ADDR) ||
	    net_dst_source_addr_get(dst, &src))
		return nullptr;

	for (struct le *le = net->laddrs.head; le; le = le->next) {
		const struct laddr *la = (const struct laddr *)le->data;
		if (same_ip(&la->sa, &src))
			return &la->sa;
	}
	return nullptr;
}

int net_set_dst_scopeid(const struct network *net, struct sa *dst)
{
	if (!net || !dst)
		return EINVAL;

	for (struct le *le = net->laddrs.head; le; le = le->next) {
		const struct laddr *la = (const struct laddr *)le->data;
		if (sa_af(&la->sa) != AF_INET6 || !sa_is_linklocal(&la->sa))
			continue;

		struct sa probe = *dst, src;
		probe.u.in6.sin6_scope_id = la->sa.u.in6.sin6_scope_id;
		if (net_dst_source_addr_get(&probe, &src))
			continue;
		if (same_ip(&src, &la->sa)) {
			dst->u.in6.sin6_scope_id = probe.u.in6.sin6_scope_id;
			return 0;
		}
	}
	return ECONNREFUSED;
}
