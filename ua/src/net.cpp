// Local addresses and DNS. Until the network is built, the object holds no
// addresses and the DNS operations succeed without effect.
#include "net.h"

struct network {
	int unused;
};

int net_alloc(struct network **netp, const struct config_net *cfg)
{
	if (!netp)
		return EINVAL;
	*netp = (struct network *)mem_zalloc(sizeof(struct network), nullptr);
	return *netp ? 0 : ENOMEM;
}

int net_use_nameserver(struct network *net, const struct sa *srvv,
		       size_t srvc)
{
	return net ? 0 : EINVAL;
}

int net_dns_refresh(struct network *net)
{
	return net ? 0 : EINVAL;
}

void net_flush_addresses(struct network *net)
{
}

int net_add_address_ifname(struct network *net, const struct sa *sa,
			   const char *ifname)
{
	return net && sa ? 0 : EINVAL;
}

bool net_ifaddr_filter(const struct network *net, const char *ifname,
		       const struct sa *sa)
{
	return false;
}

int net_laddr_apply(const struct network *net, net_ifaddr_h *ifh, void *arg)
{
	return 0;
}
