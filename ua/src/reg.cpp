// Registration: each user agent keeps its account registered through one
// REGISTER client per outbound proxy (two with failover), reports every
// outcome on the event bus, and carries the REGISTER Call-ID and CSeq
// over from one REGISTER client to the next.
#include "reg.h"
#include "account.h"
#include "bevent.h"
#include "conf.h"
#include "custom_hdrs.h"
#include "log.h"
#include "svreg.h"
#include "ua.h"

#include <cstring>
#include <ctime>

// Registers a user agent with its registrar and answers questions about the state. ua_register and
// ua_fallback both go through start_registration, which creates the entries if there are none and
// calls reg_register on each with its proxy. reg_register replaces the entry's REGISTER client,
// whose answers arrive in resp_handler; that stores the status and emits the events. An interval
// of 0 marks a fallback registration and selects other events. The queries at the end combine the
// stored status with the state of the client.
enum {
	REG_PARAMS_MAX = 255,
	REG_SCODE_ERROR = 999,
	/* The first CSeq of a fixed Call-ID comes from the clock. */
	CSEQ_EPOCH = 1700000000,
	CSEQ_SPAN = 268435455,
};

struct reg {
	struct le le;
	struct ua *ua;
	struct svreg *sipreg;
	int id;
	// Interval of the current client; 0 means fallback, which resp_handler relies on.
	uint32_t regint;
	// Last CSeq of the client replaced most recently; 0 as long as there was none, which makes
	// apply_account take one from the clock.
	uint32_t cseq;
	// Own copy of the proxy in use, compared with the next one in reg_register.
	char *route;
	struct sa paddr;
	// 0 until a final answer arrives, REG_SCODE_ERROR when the request failed without one.
	uint16_t scode;
	char *srv;
	int af;
	struct list custom_hdrs;
};

namespace {

void reg_destructor(void *arg)
{
	struct reg *reg = (struct reg *)arg;
	// The user agent is a plain pointer without a reference, so it must outlive its entries.
	list_unlink(&reg->le);
	mem_deref(reg->sipreg);
	mem_deref(reg->route);
	mem_deref(reg->srv);
	list_flush(&reg->custom_hdrs);
}

bool count_handler(const struct sip_hdr *hdr, const struct sip_msg *msg,
		   void *arg)
{
	++*(uint32_t *)arg;
	// false keeps sip_msg_hdr_apply going, so that every Contact is counted; gruu_handler returns
	// true to stop at the first match.
	return false;
}

/* A Contact of ours that carries the registrar's public GRUU. */
bool gruu_handler(const struct sip_hdr *hdr, const struct sip_msg *msg,
		  void *arg)
{
	struct reg *reg = (struct reg *)arg;
	struct sip_addr c;
	struct pl gruu;

	if (sip_addr_decode(&c, &hdr->val) ||
	    pl_strcmp(&c.uri.user, ua_local_cuser(reg->ua)) ||
	    msg_param_decode(&c.params, "pub-gruu", &gruu))
		return false;
	// Strips the quotes: pl_advance drops the first character and shortens the length by one, the
	// next line drops the last. A quoted text of 7 characters leaves 5.
	if (gruu.l >= 2 && gruu.p[0] == '"' && gruu.p[gruu.l - 1] == '"') {
		pl_advance(&gruu, 1);
		gruu.l -= 1;
	}
	(void)ua_pub_gruu_set(reg->ua, &gruu);
	return true;
}

const char *af_name(int af)
{
	switch (af) {
	case AF_INET:  return "v4";
	case AF_INET6: return "v6";
	default:       return "v?";
	}
}

// Handles the outcome of a REGISTER, including the refreshes a client sends later. A transport
// error and a status of 300 or more are reported as failures, a 2xx as success, and a provisional
// answer changes no status.
void resp_handler(int err, const struct sip_msg *msg, void *arg)
{
	struct reg *reg = (struct reg *)arg;
	struct ua *ua = reg->ua;
	const struct account *acc = ua_account(ua);
	const bool fallback = reg->regint == 0;

	if (err || !msg) {
		if (!fallback)
			_warning("reg: %s (prio %u): Register: %m\n",
				 account_aor(acc), account_prio(acc), err);
		reg->scode = REG_SCODE_ERROR;
		(void)bevent_ua_emit(fallback ? BEVENT_FALLBACK_FAIL
					      : BEVENT_REGISTER_FAIL,
				     ua, "%H", siptls_print_error, &err);
		return;
	}

	const struct sip_hdr *server = sip_msg_hdr(msg, SIP_HDR_SERVER);
	if (server) {
		// Only an answer with a Server header replaces the stored text; otherwise the previous one
		// stays.
		reg->srv = (char *)mem_deref(reg->srv);
		(void)pl_strdup(&reg->srv, &server->val);
	}

	if (msg->scode < 200)
		return;

	if (msg->scode < 300) {
		uint32_t bindings = 0;
		reg->paddr = msg->src;
		(void)sip_msg_hdr_apply(msg, true, SIP_HDR_CONTACT,
					count_handler, &bindings);
		reg->af = sa_af(&msg->dst);
		// Logs only a changed status, so refreshes answered alike stay quiet. reg_register resets
		// the status to 0, so the first answer to a new client is logged again. The status must
		// therefore be stored after this test.
		if (msg->scode != reg->scode && !fallback)
			_info("%H: (prio %u) {%d/%s/%s} %u %r (%s) "
			      "[%u binding%s]\n", ua_print_uri, ua,
			      account_prio(acc), reg->id,
			      sip_transp_name(msg->tp), af_name(reg->af),
			      msg->scode, &msg->reason,
			      reg->srv ? reg->srv : "", bindings,
			      bindings == 1 ? "" : "s");
		reg->scode = msg->scode;
		/* The answer to an un-REGISTER leaves the line unregistered:
		 * telling "registered" then would be wrong. */
		if (!fallback && !svreg_registered(reg->sipreg))
			return;
		(void)sip_msg_hdr_apply(msg, true, SIP_HDR_CONTACT,
					gruu_handler, reg);
		(void)bevent_ua_emit(fallback ? BEVENT_FALLBACK_OK
					      : BEVENT_REGISTER_OK,
				     ua, "%u %r", msg->scode, &msg->reason);
		return;
	}

	_warning("reg: %s (prio %u): %u %r (%s)\n", account_aor(acc),
		 account_prio(acc), msg->scode, &msg->reason,
		 reg->srv ? reg->srv : "");
	reg->scode = msg->scode;
	(void)bevent_ua_emit(fallback ? BEVENT_FALLBACK_FAIL
				      : BEVENT_REGISTER_FAIL,
			     ua, "%u %r", msg->scode, &msg->reason);
}

/* The registration's connection went and a REGISTER is on its way. */
void again_handler(void *arg)
{
	struct reg *reg = (struct reg *)arg;
	if (reg->regint)
		(void)bevent_ua_emit(BEVENT_REGISTERING, reg->ua, nullptr);
}

int print_custom_hdrs(struct re_printf *pf, const struct reg *reg)
{
	return custom_hdrs_print(pf, &reg->custom_hdrs);
}

/* Applies the account's settings to a new REGISTER client. */
int apply_account(struct reg *reg, struct svreg *sr, const struct account *acc)
{
	// Errors are OR-ed: each setting is tried even if an earlier one failed, and a nonzero result
	// means that at least one did.
	int err = 0;
	if (acc->rwait)
		err |= svreg_set_rwait(sr, acc->rwait);
	if (acc->contact_params)
		err |= svreg_set_contact_params(sr, acc->contact_params);
	if (acc->fbregint)
		err |= svreg_set_fbregint(sr, acc->fbregint);
	if (acc->reg_callid) {
		// A fixed Call-ID needs a CSeq that keeps rising across restarts. 100 s after the epoch
		// gives 100 * 8 + 1 = 801, a second later 809, which leaves room for some requests per
		// second. The largest value, 268435454 * 8 + 1 = 2147483633, stays below the SIP limit of
		// 2^31.
		if (!reg->cseq)
			reg->cseq = (uint32_t)(((uint64_t)time(nullptr) -
						CSEQ_EPOCH) % CSEQ_SPAN) * 8 + 1;
		err |= svreg_set_callid(sr, acc->reg_callid, reg->cseq);
	}
	return err;
}

/* The Contact header parameters, each with its leading ';'. */
int print_params(char *buf, size_t size, const struct ua *ua)
{
	const struct account *acc = ua_account(ua);
	const char *uuid = uag_cfg()->sip.uuid;
	// The configured UUID takes precedence over the account's own.
	const char *instance = str_isset(uuid) ? uuid : acc->instance;

	int n = 0;
	buf[0] = '\0';
	if (str_isset(instance))
		n = re_snprintf(buf, size, ";+sip.instance=\"<urn:uuid:%s>\"",
				instance);
	if (n >= 0 && acc->regq)
		n = re_snprintf(buf + n, size - (size_t)n, ";q=%s", acc->regq);
	// A completely filled buffer counts as cut off: with 256 bytes, 254 characters pass and 255
	// give ENOMEM.
	return n < 0 || strlen(buf) >= size - 1 ? ENOMEM : 0;
}

int start_registration(struct ua *ua, bool fallback)
{
	struct account *acc = ua_account(ua);
	if (!acc)
		return EINVAL;
	// An account without a registration interval is no error; there is just nothing to do, for a
	// fallback too.
	if (!acc->regint)
		return 0;

	char *reg_uri = nullptr;
	char params[REG_PARAMS_MAX + 1];
	int err = re_sdprintf(&reg_uri, "%H", account_print_reg_uri, acc);
	if (!err)
		err = print_params(params, sizeof(params), ua);
	// Existing entries are reused, so a change in the number of proxies takes effect only once the
	// list has been emptied.
	if (!err && list_isempty(ua_regl(ua)))
		err = reg_clients_alloc(ua);
	if (err)
		goto out;

	if (!fallback && !list_isempty(ua_regl(ua)))
		(void)bevent_ua_emit(BEVENT_REGISTERING, ua, nullptr);

	{
		unsigned i = 0;
		for (struct le *le = ua_regl(ua)->head; le; le = le->next) {
			struct reg *reg = (struct reg *)le->data;
			// Copied before reg_register, which passes the entry's headers on to its new client.
			if (!list_isempty(&acc->custom_hdrs))
				(void)reg_set_custom_hdrs(reg,
							  &acc->custom_hdrs);
			// Entries and proxies are paired by position: the first entry gets index 0, the second
			// index 1.
			err = reg_register(reg, reg_uri, params,
					   fallback ? 0 : acc->regint,
					   account_outbound(acc, i++));
			if (err) {
				_warning("ua: SIP%s register failed: %m\n",
					 fallback ? " fallback" : "", err);
				(void)bevent_ua_emit(
					fallback ? BEVENT_FALLBACK_FAIL
						 : BEVENT_REGISTER_FAIL,
					ua, "%m", err);
				// The first failure ends the round; entries after it keep the client they had.
				break;
			}
		}
	}
 out:
	mem_deref(reg_uri);
	return err;
}

/* Two proxies are the same when both are absent or their texts are. */
bool same_route(const char *a, const char *b)
{
	return (!a && !b) || (a && b && !strcmp(a, b));
}

// Entry at a position counted from 0, or NULL past the end of the list.
struct reg *reg_at(const struct ua *ua, unsigned ix)
{
	struct le *le = list_head(ua_regl(ua));
	while (le && ix--)
		le = le->next;
	return le ? (struct reg *)le->data : nullptr;
}

} // namespace

int reg_add(struct list *lst, struct ua *ua, int regid)
{
	if (!lst || !ua)
		return EINVAL;
	struct reg *reg = (struct reg *)mem_zalloc(sizeof(*reg),
						   reg_destructor);
	if (!reg)
		return ENOMEM;
	reg->ua = ua;
	reg->id = regid;
	list_init(&reg->custom_hdrs);
	// The list now owns the entry, and removing it from there releases its client as well.
	list_append(lst, &reg->le, reg);
	return 0;
}

int reg_clients_alloc(struct ua *ua)
{
	const struct account *acc = ua_account(ua);
	struct list *lst = ua_regl(ua);
	if (!acc || !lst)
		return EINVAL;
	if (!acc->regint)
		return 0;
	// Failover needs a second proxy. With both set there are two entries, with only the second set
	// there is one.
	if (acc->failover && acc->outboundv[1]) {
		int err = 0;
		if (acc->outboundv[0])
			err = reg_add(lst, ua, 0);
		return err ? err : reg_add(lst, ua, 0);
	}
	return reg_add(lst, ua, 0);
}

// Starts over with a new client. What has to survive the old one, its failed state and its CSeq,
// is read before it is released; the new one is stored only after its REGISTER has been sent, so
// after an error the entry has no client.
int reg_register(struct reg *reg, const char *reg_uri, const char *params,
		 uint32_t regint, const char *outbound)
{
	if (!reg || !reg_uri)
		return EINVAL;

	struct ua *ua = reg->ua;
	const struct account *acc = ua_account(ua);
	reg->scode = 0;
	reg->regint = regint;

	const bool failed = svreg_failed(reg->sipreg);
	if (reg->sipreg) {
		reg->cseq = svreg_cseq(reg->sipreg);
		// The old route is needed for this comparison and is therefore released only further down.
		if (acc && acc->reg_callid && same_route(outbound, reg->route))
			svreg_abandon(reg->sipreg);
	}
	reg->sipreg = (struct svreg *)mem_deref(reg->sipreg);
	reg->route = (char *)mem_deref(reg->route);
	if (outbound) {
		int err = str_dup(&reg->route, outbound);
		if (err)
			return err;
	}

	// print_params puts a ';' before each parameter, but the first one is not wanted here:
	// ";q=0.5" is passed as "q=0.5".
	const struct svreg_prm prm = {
		reg_uri, account_aor(acc), account_display_name(acc),
		account_aor(acc), ua_local_cuser(ua), outbound, regint,
		reg->id, params && params[0] == ';' ? params + 1 : params,
		uag_software(), account_auth_h, (void *)acc, true,
		uag_cfg()->sip.trans_timeout, uag_cfg()->sip.keepalive_interval,
		again_handler,
	};
	struct svreg *sr = nullptr;
	int err = svreg_alloc(&sr, uag_sip(), &prm, resp_handler, reg,
			      "Allow: %H\r\n%H", ua_print_allowed, ua,
			      print_custom_hdrs, reg);
	if (err)
		return err;

	if (acc)
		err = apply_account(reg, sr, acc);
	// Carries the failure over, so that a new client does not start as if nothing had gone wrong.
	if (failed)
		svreg_incfailc(sr);
	// Sent last, since the Call-ID, the CSeq and the Contact parameters must be in place for the
	// first request.
	if (!err)
		err = svreg_send(sr);
	if (err) {
		mem_deref(sr);
		return err;
	}
	reg->sipreg = sr;
	return 0;
}

int reg_unregister(struct reg *reg)
{
	return reg ? svreg_unregister(reg->sipreg) : EINVAL;
}

// Drops the client but keeps the entry in its list. With a status of 0 it counts neither as
// registered nor, in ua_regfailed_ix, as failed.
void reg_stop(struct reg *reg)
{
	if (!reg)
		return;
	reg->sipreg = (struct svreg *)mem_deref(reg->sipreg);
	reg->scode = 0;
}

void reg_abandon(struct reg *reg)
{
	if (reg)
		svreg_abandon(reg->sipreg);
}

int reg_refresh(struct reg *reg)
{
	if (!reg)
		return EINVAL;
	// ENOENT tells ua_refresh_register that a refresh is not enough and a new registration is
	// needed.
	if (!reg->sipreg || !svreg_registered(reg->sipreg))
		return ENOENT;
	return svreg_send(reg->sipreg);
}

// Takes both the client's state and a status of exactly 200. After reg_register the status is 0,
// so the entry is not ok again before the new answer.
bool reg_isok(const struct reg *reg)
{
	return reg && svreg_registered(reg->sipreg) && reg->scode == 200;
}

bool reg_failed(const struct reg *reg)
{
	return reg && svreg_failed(reg->sipreg);
}

uint16_t reg_scode(const struct reg *reg)
{
	return reg ? reg->scode : 0;
}

const struct sa *reg_laddr(const struct reg *reg)
{
	return reg ? svreg_laddr(reg->sipreg) : nullptr;
}

// Points into the entry and is valid only as long as it; the address is unset until the first 2xx
// answer.
const struct sa *reg_paddr(const struct reg *reg)
{
	return reg ? &reg->paddr : nullptr;
}

int reg_set_custom_hdrs(struct reg *reg, const struct list *hdrs)
{
	if (!reg)
		return EINVAL;
	return custom_hdrs_copy(&reg->custom_hdrs, hdrs);
}

int ua_register(struct ua *ua)
{
	if (!ua)
		return EINVAL;
	_debug("ua: ua_register %s\n", account_aor(ua_account(ua)));
	return start_registration(ua, false);
}

int ua_fallback(struct ua *ua)
{
	if (!ua)
		return EINVAL;
	_debug("ua: ua_fallback %s\n", account_aor(ua_account(ua)));
	if (!account_fbregint(ua_account(ua)))
		return 0;
	return start_registration(ua, true);
}

void ua_unregister(struct ua *ua)
{
	// The entries stay in the list after this, so a later ua_register finds and reuses them.
	if (!ua || list_isempty(ua_regl(ua)))
		return;
	(void)bevent_ua_emit(BEVENT_UNREGISTERING, ua, nullptr);
	for (struct le *le = ua_regl(ua)->head; le; le = le->next)
		(void)reg_unregister((struct reg *)le->data);
}

int ua_refresh_register(struct ua *ua)
{
	if (!ua || !account_regint(ua_account(ua)))
		return EINVAL;

	bool renew = list_isempty(ua_regl(ua));
	// The loop does not stop at an entry that cannot be refreshed. With one of two registered,
	// that one is refreshed first, then ua_register gives both a new client.
	for (struct le *le = ua_regl(ua)->head; le; le = le->next)
		if (reg_refresh((struct reg *)le->data))
			renew = true;
	return renew ? ua_register(ua) : 0;
}

bool ua_isregistered(const struct ua *ua)
{
	for (struct le *le = list_head(ua_regl(ua)); le; le = le->next)
		if (reg_isok((const struct reg *)le->data))
			return true;
	return false;
}

// True only if no entry is left that has not failed, so an empty list also gives true.
bool ua_regfailed(const struct ua *ua)
{
	if (!ua)
		return false;
	for (struct le *le = list_head(ua_regl(ua)); le; le = le->next)
		if (!reg_failed((const struct reg *)le->data))
			return false;
	return true;
}

bool ua_regok_ix(const struct ua *ua, unsigned ix)
{
	return reg_isok(reg_at(ua, ix));
}

bool ua_regfailed_ix(const struct ua *ua, unsigned ix)
{
	const struct reg *reg = reg_at(ua, ix);
	// Goes by the last status, unlike reg_failed: 404 and REG_SCODE_ERROR count as failed, 0 for a
	// pending request does not.
	return reg && reg->scode >= 300;
}

void ua_abandon_registrations(struct ua *ua)
{
	for (struct le *le = list_head(ua_regl(ua)); le; le = le->next)
		reg_abandon((struct reg *)le->data);
}

// With several registered entries the first in list order decides, as in ua_reg_transport.
const struct sa *ua_reg_laddr(const struct ua *ua)
{
	for (struct le *le = list_head(ua_regl(ua)); le; le = le->next) {
		const struct reg *reg = (const struct reg *)le->data;
		if (reg_isok(reg))
			return reg_laddr(reg);
	}
	return nullptr;
}

enum sip_transp ua_reg_transport(const struct ua *ua)
{
	for (struct le *le = list_head(ua_regl(ua)); le; le = le->next) {
		const struct reg *reg = (const struct reg *)le->data;
		if (reg_isok(reg))
			return svreg_transp(reg->sipreg);
	}
	return SIP_TRANSP_NONE;
}

const char *ua_outbound(const struct ua *ua)
{
	const struct account *acc = ua_account(ua);
	if (!acc)
		return nullptr;
	// Index 0 doubles as "none chosen". With route 1 the second proxy is returned if it is set,
	// otherwise the first, which may be NULL.
	if (acc->route && acc->outboundv[acc->route])
		return acc->outboundv[acc->route];
	return acc->outboundv[0];
}
