// Local addresses and the DNS client of the engine.
#pragma once

#include "compat.h"

struct network;
struct config_net;

int  net_alloc(struct network **netp, const struct config_net *cfg);
struct dnsc *net_dnsc(const struct network *net);
int  net_use_nameserver(struct network *net, const struct sa *srvv,
			size_t srvc);
int  net_dns_refresh(struct network *net);
int  net_af(const struct network *net);
bool net_af_enabled(const struct network *net, int af);
int  net_flush_addresses(struct network *net);
/* Forgets the local addresses and reads them again from the system: those
 * that pass the filter and can be bound now. EINVAL without a network. */
int  net_laddrs_read(struct network *net);
/* How many addresses the last read left out only until the system's
 * duplicate check on them ends (IPv6 tentative). */
unsigned net_laddrs_pending(const struct network *net);
int  net_add_address_ifname(struct network *net, const struct sa *sa,
			    const char *ifname);
bool net_ifaddr_filter(const struct network *net, const char *ifname,
		       const struct sa *sa);
bool net_laddr_apply(const struct network *net, net_ifaddr_h *ifh,
		     void *arg);
const struct sa *net_laddr_af(const struct network *net, int af);
const struct sa *net_laddr_for(const struct network *net,
			      const struct sa *dst);
int  net_set_dst_scopeid(const struct network *net, struct sa *dst);
