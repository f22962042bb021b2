// The agent group: the one SIP stack of the process with its transports on
// every usable local address, its TLS context and its request listeners,
// and the list of user agents. Stopping destroys the user agents (which
// un-register) and closes the stack; the stack's exit handler tells the
// core.
#include "ua.h"
#include "account.h"
#include "audio.h"
#include "bevent.h"
#include "compat_sipaccept.h"
#include "compat_sipsess.h"
#include "compat_sipudp.h"
#include "conf.h"
#include "log.h"
#include "net.h"
#include "siplisten.h"
#include "stream.h"
#include "svreg.h"
#include "svua.h"

#include <cstring>
#include <openssl/ssl.h>
#include <sys/resource.h>

namespace {

struct {
	struct list ua_list;
	struct sip *sip;
	struct sip_lsnr *lsnr;
	struct sipsess_sock *sock;
	struct sipevent_sock *evsock;
	uint32_t transports;
	bool delayed_close;
	ua_exit_h *exith;
	void *exit_arg;
	struct tls *tls;
	char *software;
	sip_trace_h *traceh;
} uag;

/* One walk of the local addresses adding transports. */
struct transp_walk {
	int err;
	unsigned added;
};

bool transp_enabled(enum sip_transp tp)
{
	return u32mask_enabled(uag.transports, (uint8_t)tp);
}

int tls_context(const struct config_sip *cfg)
{
	if (uag.tls)
		return 0;

	if (str_isset(cfg->cert))
		_info("SIP Certificate: %s\n", cfg->cert);
	int err = tls_alloc(&uag.tls, TLS_METHOD_SSLV23,
			    str_isset(cfg->cert) ? cfg->cert : nullptr,
			    nullptr);
	if (err) {
		_warning("ua: tls_alloc() failed: %m\n", err);
		return err;
	}

	struct ssl_ctx_st *ctx = tls_openssl_context(uag.tls);
	if (str_isset(cfg->cafile)) {
		_info("ua: adding SIP CA file: %s\n", cfg->cafile);
		err = tls_add_ca(uag.tls, cfg->cafile);
		if (err)
			_warning("ua: tls_add_ca() failed: %m\n", err);
	}
	if (str_isset(cfg->capath)) {
		_info("ua: adding SIP CA path: %s\n", cfg->capath);
		if (SSL_CTX_load_verify_locations(ctx, nullptr,
						  cfg->capath) != 1)
			_warning("ua: tls_add_ca() failed: %m\n", EINVAL);
	}
	if (cfg->verify_server) {
		if (!str_isset(cfg->cafile) && !str_isset(cfg->capath))
			(void)SSL_CTX_set_default_verify_paths(ctx);
		SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
		siptls_check_names(uag.tls);
	}
	if (cfg->verify_client)
		tls_set_verify_client(uag.tls);
	return 0;
}

/* The address to bind on for one local address, or none (skip it). */
int listen_addr(struct sa *laddr, const struct sa *local, bool *skip)
{
	const char *listen = uag_cfg()->sip.local;
	*skip = false;
	*laddr = *local;
	sa_set_port(laddr, 0);
	if (!str_isset(listen))
		return 0;

	struct sa want;
	if (sa_decode(&want, listen, str_len(listen)) &&
	    sa_set_str(&want, listen, 0)) {
		_warning("ua: decode failed: '%s'\n", listen);
		return EINVAL;
	}
	if (!sa_isset(&want, SA_ADDR)) {
		sa_set_port(laddr, sa_port(&want));
		return 0;
	}
	if (!sa_cmp(&want, local, SA_ADDR)) {
		*skip = true;
		return 0;
	}
	*laddr = want;
	return 0;
}

bool add_transp(const char *ifname, const struct sa *local, void *arg)
{
	struct transp_walk *w = (struct transp_walk *)arg;
	const struct config_sip *cfg = &uag_cfg()->sip;
	struct sa laddr;
	bool skip;

	if (!sa_isset(local, SA_ADDR)) {
		w->err = EINVAL;
		return true;
	}
	_debug("uag: add local address %j\n", local);
	w->err = listen_addr(&laddr, local, &skip);
	if (w->err)
		return true;
	if (skip)
		return false;

	if (transp_enabled(SIP_TRANSP_UDP))
		w->err = sipudp_transp_add(uag.sip, &laddr);
	if (!w->err && transp_enabled(SIP_TRANSP_TCP))
		w->err = sipaccept_transp_add(uag.sip, SIP_TRANSP_TCP, &laddr,
					      nullptr);
	if (w->err == EADDRNOTAVAIL) {
		/* Gone, or not ready again, since the addresses were read:
		 * the others still serve. */
		_warning("ua: SIP Transport on %j left out: %m\n", &laddr,
			 w->err);
		w->err = 0;
		return false;
	}
	if (w->err) {
		_warning("ua: SIP Transport failed: %m\n", w->err);
		return true;
	}

	if (transp_enabled(SIP_TRANSP_TLS)) {
		w->err = tls_context(cfg);
		if (w->err)
			return true;
		struct sa tls_addr = laddr;
		if (sa_port(&laddr))
			sa_set_port(&tls_addr, sa_port(&laddr) + 1);
		w->err = sipaccept_transp_add(uag.sip, SIP_TRANSP_TLS,
					      &tls_addr, uag.tls);
		if (w->err) {
			_warning("ua: SIP/TLS transport failed: %m\n", w->err);
			return true;
		}
	}

	if (transp_enabled(SIP_TRANSP_WS)) {
		w->err = sip_transp_add_websock(uag.sip, SIP_TRANSP_WS, &laddr,
						true, nullptr);
		if (w->err) {
			_warning("ua: could not add Websock transport (%m)\n",
				 w->err);
			return true;
		}
	}
	if (transp_enabled(SIP_TRANSP_WSS)) {
		w->err = sip_transp_add_websock(
			uag.sip, SIP_TRANSP_WSS, &laddr, true,
			str_isset(cfg->cert) ? cfg->cert : nullptr);
		if (w->err) {
			_warning("ua: could not add secure Websock transport "
				 "(%m)\n", w->err);
			return true;
		}
	}

	++w->added;
	return false;
}

/* Whether the configuration names the address or interface to use. */
bool address_pinned(void)
{
	const struct config *cfg = uag_cfg();
	struct sa want;
	return str_isset(cfg->net.ifname) ||
	       (str_isset(cfg->sip.local) &&
		((!sa_decode(&want, cfg->sip.local, str_len(cfg->sip.local)) ||
		  !sa_set_str(&want, cfg->sip.local, 0)) &&
		 sa_isset(&want, SA_ADDR)));
}

/* Transports on every usable local address. None at all is an error only
 * where "net_interface" or "sip_listen" names an address or interface
 * that has no usable address, not even one still being checked: without
 * them, the network may not be up yet (a start at login) and its change
 * brings the addresses. */
int add_transports(void)
{
	struct transp_walk w = {0, 0};
	(void)net_laddr_apply(svua_network(), add_transp, &w);
	if (w.err)
		return w.err;
	if (w.added)
		return 0;
	const char *ifname = uag_cfg()->net.ifname;
	_warning("ua: no SIP transport: no usable local address "
		 "(net_interface: %s)\n", str_isset(ifname) ? ifname : "-");
	return address_pinned() && !net_laddrs_pending(svua_network())
		? EADDRNOTAVAIL : 0;
}

/* A call whose route toward its peer's media now leaves from another
 * local address moves there by a re-INVITE, or ends when it can't. */
int move_call(struct call *call)
{
	const struct stream *strm = audio_strm(call_audio(call));
	const struct sa *raddr = sdp_media_raddr(stream_sdpmedia(strm));
	struct sa laddr;

	if (!strm || !sa_isset(raddr, SA_ADDR) ||
	    net_dst_source_addr_get(raddr, &laddr) ||
	    !sa_isset(&laddr, SA_ADDR) ||
	    sa_cmp(&laddr, call_laddr(call), SA_ADDR))
		return 0;

	if (call_refresh_allowed(call))
		return call_reset_transp(call, &laddr);

	static const char reason[] = "Transport of User Agent changed";
	call_hangup(call, 500, reason);
	(void)bevent_call_emit(BEVENT_CALL_CLOSED, call, reason);
	mem_deref(call);
	return 0;
}

int move_calls(struct ua *ua)
{
	int err = 0;
	struct le *le = list_head(ua_calls(ua));
	while (le) {
		struct call *call = (struct call *)le->data;
		le = le->next;
		err |= move_call(call);
	}
	return err;
}

/* libre 1.1.0 ends a session on a CANCEL in its transaction layer, which
 * no request handler sees: the trace is the only place where what the
 * CANCEL says (its Reason) can be read before the session closes. */
void note_cancel(const uint8_t *pkt, size_t len)
{
	static const char cancel[] = "CANCEL ";
	if (len < sizeof(cancel) || memcmp(pkt, cancel, sizeof(cancel) - 1))
		return;

	struct mbuf *mb = mbuf_alloc(len);
	struct sip_msg *msg = nullptr;
	if (mb && !mbuf_write_mem(mb, pkt, len)) {
		mb->pos = 0;
		if (!sip_msg_decode(&msg, mb))
			uag_closing_request(msg);
	}
	mem_deref(msg);
	mem_deref(mb);
}

void trace_handler(bool tx, enum sip_transp tp, const struct sa *src,
		   const struct sa *dst, const uint8_t *pkt, size_t len,
		   void *arg)
{
	if (!tx)
		note_cancel(pkt, len);
	sipaccept_traced(!tx, tp, tx ? dst : src, pkt, len);
	if (uag.traceh)
		uag.traceh(tx, tp, src, dst, pkt, len, arg);
}

void exit_handler(void *arg)
{
	(void)bevent_app_emit(BEVENT_EXIT, nullptr, nullptr);
	_debug("ua: sip-stack exit\n");
	if (uag.exith)
		uag.exith(uag.exit_arg);
}

/* libre's graceful close drops the stack's own reference: the stack
 * ends (and reports its exit) once every REGISTER client, transaction and
 * subscription still holding it has let go, that is once the
 * un-REGISTERs are answered. A forced close ends the pending requests,
 * and the REGISTER clients still waiting for them with them. */
void stack_close(bool forced)
{
	if (!uag.sip) {
		exit_handler(nullptr);
		return;
	}
	if (forced)
		svreg_drop_all();
	sip_close(uag.sip, forced);
}

void release_stack(void)
{
	svreg_drop_all();
	uag.sock = (struct sipsess_sock *)mem_deref(uag.sock);
	uag.evsock = (struct sipevent_sock *)mem_deref(uag.evsock);
	uag.lsnr = (struct sip_lsnr *)mem_deref(uag.lsnr);
	sipsess_fork_flush();
	siplisten_close();
	sipaccept_close();
	uag.sip = (struct sip *)mem_deref(uag.sip);
	siptls_check_names(nullptr);
	uag.tls = (struct tls *)mem_deref(uag.tls);
	uag.software = (char *)mem_deref(uag.software);
}

/* The soft descriptor limit up to the hard one: connections, calls and
 * files draw on one budget, which the usual soft limit of 1024 keeps far
 * below what the system grants. */
void raise_nofile(void)
{
	struct rlimit rl = {};
	if (getrlimit(RLIMIT_NOFILE, &rl) || rl.rlim_cur >= rl.rlim_max)
		return;
	const unsigned long long was = rl.rlim_cur;
	rl.rlim_cur = rl.rlim_max;
	if (setrlimit(RLIMIT_NOFILE, &rl))
		_warning("ua: descriptor limit stays at %llu (%m)\n", was,
			 errno);
	else
		_info("ua: descriptor limit raised from %llu to %llu\n", was,
		      (unsigned long long)rl.rlim_cur);
}

} // namespace

int ua_init(const char *software, bool udp, bool tcp, bool tls)
{
	const struct config *cfg = uag_cfg();
	struct network *net = svua_network();
	if (!net) {
		_warning("ua: no network\n");
		return EINVAL;
	}

	uag.delayed_close = false;
	uag.transports = cfg->sip.transports;
	if (!uag.transports) {
		u32mask_enable(&uag.transports, SIP_TRANSP_UDP, udp);
		u32mask_enable(&uag.transports, SIP_TRANSP_TCP, tcp);
		u32mask_enable(&uag.transports, SIP_TRANSP_TLS, tls);
		u32mask_enable(&uag.transports, SIP_TRANSP_WS, true);
		u32mask_enable(&uag.transports, SIP_TRANSP_WSS, true);
	}

	raise_nofile();
	int err = str_dup(&uag.software, software);
	if (!err)
		err = sipaccept_open();
	if (!err)
		err = sip_alloc(&uag.sip, net_dnsc(net), 16, 16, 16, software,
				exit_handler, nullptr);
	if (err) {
		_warning("ua: sip stack failed: %m\n", err);
		goto out;
	}

	sip_set_trace_handler(uag.sip, trace_handler);

	/* Listeners put first run before everything registered below. */
	err = siplisten_init(uag.sip);
	if (!err)
		err = add_transports();
	if (!err)
		err = sip_listen(&uag.lsnr, uag.sip, true, uag_request_handler,
				 nullptr);
	if (!err)
		err = sipevent_listen(&uag.evsock, uag.sip, 16, 16,
				      uag_subscribe_handler, nullptr);
	/* After the request handler, which learns what a BYE or CANCEL of
	 * a call says before the session ends it. */
	if (!err)
		err = sipsess_listen(&uag.sock, uag.sip, 32,
				     uag_sipsess_conn_handler, nullptr);
 out:
	if (err) {
		_warning("ua: init failed (%m)\n", err);
		release_stack();
	}
	return err;
}

void ua_close(void)
{
	release_stack();
	list_flush(&uag.ua_list);
	uag.exith = nullptr;
	uag.exit_arg = nullptr;
}

void ua_stop_all(bool forced)
{
	_info("ua: stop all (forced=%d)\n", forced);

	unsigned in_use = 0;
	struct le *le = uag.ua_list.head;
	while (le) {
		struct ua *ua = (struct ua *)le->data;
		le = le->next;
		if (ua_destroy(ua))
			++in_use;
	}

	if (in_use) {
		_info("ua: in use (%u) by app module\n", in_use);
		uag.delayed_close = true;
		return;
	}
	stack_close(forced);
}

void uag_ua_gone(void)
{
	if (uag.delayed_close && list_isempty(&uag.ua_list)) {
		uag.delayed_close = false;
		stack_close(false);
	}
}

void uag_set_trace_handler(sip_trace_h *traceh)
{
	uag.traceh = traceh;
}

void uag_closing_request(const struct sip_msg *msg)
{
	for (struct le *le = uag.ua_list.head; le; le = le->next) {
		struct le *cle = list_head(ua_calls((struct ua *)le->data));
		for (; cle; cle = cle->next)
			if (call_closing_request((struct call *)cle->data, msg))
				return;
	}
}

void uag_set_exit_handler(ua_exit_h *exith, void *arg)
{
	uag.exith = exith;
	uag.exit_arg = arg;
}

int uag_reset_transp(bool reg, bool reinvite)
{
	if (!uag.sip)
		return EINVAL;

	sip_transp_flush(uag.sip);
	int err = add_transports();
	if (err)
		return err;

	for (struct le *le = uag.ua_list.head; le; le = le->next) {
		struct ua *ua = (struct ua *)le->data;
		const struct account *acc = ua_account(ua);
		if (reg && account_regint(acc))
			err |= account_prio(acc) ? ua_fallback(ua)
						 : ua_register(ua);
		if (reinvite)
			err |= move_calls(ua);
	}
	return err;
}

struct list *uag_list(void)
{
	return &uag.ua_list;
}

struct config *uag_cfg(void)
{
	return conf_config();
}

struct sip *uag_sip(void)
{
	return uag.sip;
}

const char *uag_software(void)
{
	return uag.software;
}

struct sipevent_sock *uag_sipevent_sock(void)
{
	return uag.evsock;
}

/* Releasing libre's subscription sends the un-SUBSCRIBE; the subscription
 * then stays on by itself until a last NOTIFY comes, or for 10 s, and holds
 * the SIP stack with its sockets that long: a stop would take its whole
 * guard and leave the port bound. Only the un-SUBSCRIBE's transaction is
 * waited for: a subscription that stays on is ended at once. It stays on
 * exactly when it still holds its reference to the event socket. */
void uag_sipsub_release(struct sipsub *sub)
{
	if (!sub)
		return;
	const uint32_t refs = mem_nrefs(uag.evsock);
	mem_deref(sub);
	if (uag.evsock && mem_nrefs(uag.evsock) == refs)
		mem_deref(sub);
}

struct tls *uag_tls(void)
{
	return uag.tls;
}

struct sipsess_sock *uag_sipsess_sock(void)
{
	return uag.sock;
}

struct call *uag_call_find(const char *id)
{
	if (!str_isset(id))
		return nullptr;
	for (struct le *le = uag.ua_list.head; le; le = le->next) {
		struct call *call = call_find_id(
			ua_calls((const struct ua *)le->data), id);
		if (call)
			return call;
	}
	return nullptr;
}

void uag_filter_calls(call_list_h *listh, call_match_h *matchh, void *arg)
{
	if (!listh)
		return;
	for (struct le *le = uag.ua_list.head; le; le = le->next) {
		struct le *cle = list_tail(ua_calls((const struct ua *)le->data));
		while (cle) {
			struct call *call = (struct call *)cle->data;
			cle = cle->prev;
			if (!matchh || matchh(call, arg))
				listh(call, arg);
		}
	}
}

uint32_t uag_call_count(void)
{
	uint32_t n = 0;
	for (struct le *le = uag.ua_list.head; le; le = le->next)
		n += list_count(ua_calls((const struct ua *)le->data));
	return n;
}
