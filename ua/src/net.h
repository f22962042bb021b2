// Local addresses and the DNS client of the engine.
#pragma once

#include "compat.h"

struct network;
struct config_net;

int  net_alloc(struct network **netp, const struct config_net *cfg);
int  net_use_nameserver(struct network *net, const struct sa *srvv,
			size_t srvc);
int  net_dns_refresh(struct network *net);
void net_flush_addresses(struct network *net);
int  net_add_address_ifname(struct network *net, const struct sa *sa,
			    const char *ifname);
bool net_ifaddr_filter(const struct network *net, const char *ifname,
		       const struct sa *sa);
int  net_laddr_apply(const struct network *net, net_ifaddr_h *ifh,
		     void *arg);
