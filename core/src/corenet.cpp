// Network changes: the local addresses read again, the SIP transports
// rebuilt on the new ones and the lines registered again. The SIP stack's
// TLS context, made with its first TLS transport (at the start, or once a
// network brings an address), trusts what the service's clients trust: the
// system's authorities and the CA file as the start read it. An IPv6 address
// that is still being checked for duplicates on its link (as at a start
// right after login) is left out until the check ends; no watcher of
// interface lists sees that end, so the core looks again by itself, less
// and less often, while such an address waits.
#include "core.h"

#include "corefeatures.h"
#include "log.h"
#include "net.h"
#include "services/net/trust.h"
#include "svua.h"
#include "ua.h"

#include <cstring>

namespace {

/* Looks for waiting addresses after 0.5 s, then twice as long each time:
 * eight looks span about two minutes, then the next network change
 * starts again. */
constexpr uint64_t PENDING_FIRST_MS = 500;
constexpr unsigned PENDING_LOOKS = 8;

struct tmr pending_tmr;
uint64_t pending_wait;
unsigned pending_looks;
/* The SIP stack's TLS context that was given the CA file. */
const struct tls *sip_trusted;

/* Gives a new TLS context of the SIP stack the CA file's certificates
 * (the stack adds the system's authorities itself), before any of its
 * connections is verified. */
void sip_trust(void)
{
	struct tls *tls = uag_tls();
	if (!tls || tls == sip_trusted)
		return;
	sip_trusted = tls;
	const int err = net_trust_add_file(tls_openssl_context(tls),
					   core_cafile());
	if (err)
		_warning("core: CA file %s not given to SIP (%m)\n",
			 core_cafile(), err);
}

bool print_laddr(const char *ifname, const struct sa *sa, void *arg)
{
	return re_hprintf((struct re_printf *)arg, "%s=%J;", ifname, sa) != 0;
}

int print_laddrs(struct re_printf *pf, void *arg)
{
	return net_laddr_apply((const struct network *)arg, print_laddr, pf);
}

void pending_look(void *arg);

/* Starts the looks afresh when addresses wait, else stops them. */
void pending_watch(void)
{
	tmr_cancel(&pending_tmr);
	if (!net_laddrs_pending(svua_network()))
		return;
	pending_wait = PENDING_FIRST_MS;
	pending_looks = 0;
	tmr_start(&pending_tmr, pending_wait, pending_look, nullptr);
}

void pending_look(void *arg)
{
	(void)arg;
	if (core_is_stopping())
		return;
	if (core_net_reread()) {
		/* Said once the transports are bound on them. */
		(void)uag_reset_transp(true, true);
		sip_trust();
		prov_kick_registrations();
		_info("core: local addresses ready: %H\n", print_laddrs,
		      svua_network());
	}
	if (!net_laddrs_pending(svua_network()) ||
	    ++pending_looks >= PENDING_LOOKS)
		return;
	pending_wait *= 2;
	tmr_start(&pending_tmr, pending_wait, pending_look, nullptr);
}

} // namespace

bool core_net_reread(void)
{
	struct network *net = svua_network();
	char *before = nullptr, *after = nullptr;

	(void)re_sdprintf(&before, "%H", print_laddrs, net);
	(void)net_laddrs_read(net);
	(void)re_sdprintf(&after, "%H", print_laddrs, net);

	const bool changed = !before || !after || strcmp(before, after) != 0;
	mem_deref(before);
	mem_deref(after);
	return changed;
}

int core_net_changed(void)
{
	(void)core_net_reread();
	const int err = uag_reset_transp(true, true);
	sip_trust();
	prov_kick_registrations();
	pending_watch();
	return err;
}

void core_net_start(void)
{
	tmr_init(&pending_tmr);
	sip_trust();
	pending_watch();
}

void core_net_close(void)
{
	tmr_cancel(&pending_tmr);
	sip_trusted = nullptr;
}
