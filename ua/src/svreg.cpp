// The REGISTER client. Requests carry the client's own To, From, Call-ID,
// CSeq and Route headers; libre's request sending adds Via, Max-Forwards,
// the digest answers and User-Agent, and the send hook adds the Contact
// once the transport and local address are known.
#include "svreg.h"
#include "compat_sipgone.h"
#include "log.h"
#include "regping.h"

#include <cstdarg>
#include <initializer_list>

struct svreg {
	struct le le;               /* in the list of clients let go */
	struct sip_loopstate ls;
	struct sa laddr;
	struct tmr tmr;
	struct tmr tmr_req;         /* the time-out of the request under way */
	uint32_t timeout_ms;
	struct sip *sip;
	struct sip_request *req;
	char *ruri;
	char *to_uri;
	char *from_name;
	char *from_uri;
	char *from_tag;
	char *callid;
	uint32_t lseq;
	char *route;
	struct uri route_uri;
	struct sip_auth *auth;
	char *hdrs;
	char *software;
	char *cuser;
	char *contact_params;
	svreg_resp_h *resph;
	void *arg;
	uint32_t expires;
	uint32_t pexpires;
	uint32_t failc;
	/* Connections lost under the registration since one held (until
	 * its refresh, or until it answered a keep-alive): the first is
	 * followed by a REGISTER at once, the others after the failure
	 * wait. */
	uint32_t drops;
	struct sipgone *conn;       /* the one the last 2xx came over */
	struct regping *ping;       /* its keep-alives */
	uint32_t keepalive_ms;
	svreg_again_h *againh;
	uint32_t rwait;
	uint32_t fbregint;
	enum sip_transp tp;
	bool registered;
	bool terminated;
	bool abandoned;
	char *params;
	int regid;
};

namespace {

enum {
	RWAIT_DEFAULT = 90,
	RWAIT_MIN = 5,
	RWAIT_MAX = 95,
	EXPIRES_DEFAULT = 3600,
	HDRS_SIZE = 256,
};

/* Refreshing earlier than the registrar needs is always safe: a day at
 * most keeps a huge grant from overflowing the timer. */
const uint64_t REFRESH_MAX_MS = 24ull * 3600 * 1000;

/* Clients that their owner let go while their REGISTER or un-REGISTER
 * is still under way. */
struct list leftl = LIST_INIT;

void dummy_resph(int err, const struct sip_msg *msg, void *arg)
{
}

/* Keeps a client that its owner let go alive until its answer. */
void keep(struct svreg *reg)
{
	mem_ref(reg);
	list_append(&leftl, &reg->le, reg);
}

void svreg_destructor(void *arg);
int send_register(struct svreg *reg, bool reset_ls);

/* A number of seconds, saturated at the 32-bit maximum. */
uint32_t seconds_value(const struct pl *pl)
{
	uint64_t v = 0;
	for (size_t i = 0; i < pl->l; i++) {
		const char c = pl->p[i];
		if (c < '0' || c > '9')
			break;
		v = v * 10 + (uint64_t)(c - '0');
		if (v > UINT32_MAX)
			return UINT32_MAX;
	}
	return (uint32_t)v;
}

uint64_t refresh_wait(uint32_t expires, uint32_t rwait)
{
	const uint64_t ms = (uint64_t)expires * rwait * 10;
	return ms < REFRESH_MAX_MS ? ms : REFRESH_MAX_MS;
}

bool transp_matches(const struct uri *uri, enum sip_transp tp)
{
	struct pl val;
	if (msg_param_decode(&uri->params, "transport", &val))
		return tp == SIP_TRANSP_UDP;
	return !pl_strcasecmp(&val, sip_transp_name(tp));
}

struct contact_match {
	const struct svreg *reg;
	uint32_t expires;
	bool found;
};

bool contact_handler(const struct sip_hdr *hdr, const struct sip_msg *msg,
		     void *arg)
{
	struct contact_match *m = (struct contact_match *)arg;
	const struct svreg *reg = m->reg;
	struct sip_addr c;
	struct sa host;

	if (sip_addr_decode(&c, &hdr->val) || pl_strcmp(&c.uri.user, reg->cuser))
		return false;
	if (sa_set(&host, &c.uri.host, 0) ||
	    !sa_cmp(&host, &reg->laddr, SA_ADDR) ||
	    !transp_matches(&c.uri, reg->tp))
		return false;

	struct pl val;
	if (!msg_param_decode(&c.params, "expires", &val))
		m->expires = seconds_value(&val);
	else if (pl_isset(&msg->expires))
		m->expires = seconds_value(&msg->expires);
	else
		m->expires = EXPIRES_DEFAULT;
	m->found = true;
	return true;
}

/* The granted expiry of a 2xx: that of our own Contact, else the expiry
 * asked for. */
uint32_t granted_expiry(const struct svreg *reg, const struct sip_msg *msg)
{
	struct contact_match m = {reg, 0, false};
	(void)sip_msg_hdr_apply(msg, true, SIP_HDR_CONTACT, contact_handler,
				&m);
	return m.found ? m.expires : reg->expires;
}

void tmr_handler(void *arg)
{
	struct svreg *reg = (struct svreg *)arg;
	/* A refresh: the registration held over its connection till now. */
	if (reg->registered)
		reg->drops = 0;
	int err = send_register(reg, true);
	if (!err)
		return;
	++reg->failc;
	tmr_start(&reg->tmr, svreg_failwait(reg->failc), tmr_handler, reg);
	reg->resph(err, nullptr, reg->arg);
}

/* The connection the registration came over went: the registrar reaches
 * the line no more. Unless a REGISTER is under way (its outcome tells),
 * the line registers again over a new one. A connection that held (it
 * answered a keep-alive) is no failure: the REGISTER goes at once
 * (RFC 5626 4.5). Of those that go before they held, the first in a row
 * is followed by a REGISTER at once, each further one by the failure
 * wait: a registrar that closes every connection gets no storm. */
void conn_gone(void *arg)
{
	struct svreg *reg = (struct svreg *)arg;
	const bool held = regping_answered(reg->ping);
	reg->ping = (struct regping *)mem_deref(reg->ping);
	reg->conn = (struct sipgone *)mem_deref(reg->conn);
	if (reg->terminated || !reg->registered || reg->req)
		return;
	reg->registered = false;
	if (held)
		reg->drops = 0;
	const uint64_t wait = reg->drops ? svreg_failwait(reg->drops) : 0;
	++reg->drops;
	tmr_start(&reg->tmr, wait, tmr_handler, reg);
	if (!wait) {
		_info("reg: %s: the connection of the registration went\n",
		      reg->to_uri);
		if (reg->againh)
			reg->againh(reg->arg);
		return;
	}
	_info("reg: %s: the connection of the registration went again before "
	      "it held, registering in %llu s\n", reg->to_uri,
	      (unsigned long long)(wait / 1000));
	reg->resph(ENOTCONN, nullptr, reg->arg);
}

/* Nothing came back on the registration's connection: it is ended, and
 * its end tells the rest. */
void flow_dead(void *arg)
{
	struct svreg *reg = (struct svreg *)arg;
	sipgone_end(reg->conn);
}

/* Follows the connection (TCP or TLS) that a 2xx came over and keeps it
 * alive. */
void watch_conn(struct svreg *reg, const struct sip_msg *msg)
{
	reg->ping = (struct regping *)mem_deref(reg->ping);
	reg->conn = (struct sipgone *)mem_deref(reg->conn);
	if (reg->registered &&
	    !sipgone_watch(&reg->conn, msg, conn_gone, reg))
		(void)regping_start(&reg->ping, reg->conn, reg->keepalive_ms,
				    flow_dead, reg);
}

/* A 401 or 407: answer it unless it is the second of its kind since the
 * last fresh REGISTER. 0 when the answered REGISTER went out; otherwise
 * *report_err tells the owner (0 when the credential handler had no
 * credentials: the challenge itself is then the outcome). */
int answer_challenge(struct svreg *reg, const struct sip_msg *msg,
		     int *report_err)
{
	if (reg->ls.failc > 1 && reg->ls.last_scode == msg->scode)
		return EAUTH;

	sipauth_reset(reg->auth);
	int err = sipauth_authenticate(reg->auth, msg);
	if (!err)
		err = send_register(reg, false);
	if (err && err != EAUTH)
		*report_err = err;
	return err;
}

void response_handler(int err, const struct sip_msg *msg, void *arg)
{
	struct svreg *reg = (struct svreg *)arg;

	if (!err && msg && msg->scode < 200)
		return;
	tmr_cancel(&reg->tmr_req);

	uint64_t wait = svreg_failwait(reg->failc + 1);
	bool failed = false;

	if (err || sip_request_loops(&reg->ls, msg->scode)) {
		failed = true;
	}
	else if (msg->scode < 300) {
		const uint32_t granted = granted_expiry(reg, msg);
		reg->pexpires = granted;
		reg->registered = granted && !reg->abandoned;
		watch_conn(reg, msg);
		if (granted || !reg->expires) {
			wait = refresh_wait(granted, reg->rwait);
			reg->failc = 0;
		}
		else {
			/* The registrar kept no binding although one was asked
			 * for: refreshing at once would flood it. */
			_warning("reg: %s: %u %r granted no expiry, retrying "
				 "in %llu s\n", reg->to_uri, msg->scode,
				 &msg->reason,
				 (unsigned long long)(wait / 1000));
			err = EPROTO;
			msg = nullptr;
			failed = true;
		}
	}
	else if (!reg->terminated || reg->registered) {
		const struct sip_hdr *hdr;
		switch (msg->scode) {
		case 401:
		case 407:
			if (!answer_challenge(reg, msg, &err))
				return;
			failed = true;
			break;
		case 403:
			sipauth_reset(reg->auth);
			failed = true;
			break;
		case 423:
			hdr = sip_msg_hdr(msg, SIP_HDR_MIN_EXPIRES);
			if (hdr && seconds_value(&hdr->val) && reg->expires) {
				reg->expires = seconds_value(&hdr->val);
				if (!send_register(reg, false))
					return;
			}
			failed = true;
			break;
		default:
			failed = true;
			break;
		}
	}

	if (failed)
		++reg->failc;

	if (reg->expires) {
		if (reg->terminated) {
			/* The answer to a REGISTER that was under way when the
			 * owner let go: un-register now, or end. */
			if (!reg->registered || send_register(reg, true))
				mem_deref(reg);
			return;
		}
		tmr_start(&reg->tmr, wait, tmr_handler, reg);
	}
	else {
		if (msg && msg->scode >= 400 && msg->scode < 500)
			reg->fbregint = 0;
		if (reg->terminated) {
			mem_deref(reg);
			return;
		}
		if (reg->fbregint)
			tmr_start(&reg->tmr, reg->fbregint * 1000ull,
				  tmr_handler, reg);
		else
			tmr_cancel(&reg->tmr);
	}

	reg->resph(err, msg, reg->arg);
}

int send_handler(enum sip_transp tp, const struct sa *src,
		 const struct sa *dst, struct mbuf *mb, void *arg)
{
	struct svreg *reg = (struct svreg *)arg;

	reg->tp = tp;
	reg->laddr = *src;

	int err = mbuf_printf(mb, "Contact: <sip:%s@%J%s%s%s>;expires=%u%s%s",
			      reg->cuser, &reg->laddr, sip_transp_param(tp),
			      reg->contact_params ? ";" : "",
			      reg->contact_params ? reg->contact_params : "",
			      reg->expires, reg->params ? ";" : "",
			      reg->params ? reg->params : "");
	if (reg->regid > 0)
		err |= mbuf_printf(mb, ";reg-id=%d", reg->regid);
	err |= mbuf_write_str(mb, "\r\n");
	return err;
}

int print_from_name(struct re_printf *pf, const struct svreg *reg)
{
	if (!str_isset(reg->from_name))
		return 0;
	return re_hprintf(pf, "\"%s\" ", reg->from_name);
}

int print_route(struct re_printf *pf, const struct svreg *reg)
{
	if (!reg->route)
		return 0;
	struct pl lr;
	const bool has_lr = !msg_param_exists(&reg->route_uri.params, "lr",
					      &lr);
	return re_hprintf(pf, "Route: <%s%s>\r\n", reg->route,
			  has_lr ? "" : ";lr");
}

/* No answer within the client's time-out: the request is given up as
 * the SIP stack's own time-out would end it, only sooner. */
void request_timeout(void *arg)
{
	struct svreg *reg = (struct svreg *)arg;
	_info("reg: %s: no answer in %u ms\n", reg->to_uri, reg->timeout_ms);
	reg->req = (struct sip_request *)mem_deref(reg->req);
	response_handler(ETIMEDOUT, nullptr, reg);
}

int send_register(struct svreg *reg, bool reset_ls)
{
	if (reg->terminated)
		reg->expires = 0;
	if (reset_ls)
		sip_loopstate_reset(&reg->ls);
	reg->req = (struct sip_request *)mem_deref(reg->req);

	int err = sip_requestf(&reg->req, reg->sip, true, "REGISTER", reg->ruri,
			       reg->route ? &reg->route_uri : nullptr, reg->auth,
			       send_handler, response_handler, reg,
			       "%s%s%s"
			       "To: <%s>\r\n"
			       "From: %H<%s>;tag=%s\r\n"
			       "Call-ID: %s\r\n"
			       "CSeq: %u REGISTER\r\n"
			       "%H"
			       "%s"
			       "%s"
			       "Content-Length: 0\r\n"
			       "\r\n",
			       reg->software ? "User-Agent: " : "",
			       reg->software ? reg->software : "",
			       reg->software ? "\r\n" : "",
			       reg->to_uri, print_from_name, reg, reg->from_uri,
			       reg->from_tag, reg->callid, reg->lseq++,
			       print_route, reg,
			       reg->regid > 0 ? "Supported: gruu, outbound, path\r\n"
					      : "",
			       reg->hdrs ? reg->hdrs : "");
	if (!err && reg->timeout_ms)
		tmr_start(&reg->tmr_req, reg->timeout_ms, request_timeout, reg);
	return err;
}

void svreg_destructor(void *arg)
{
	struct svreg *reg = (struct svreg *)arg;

	tmr_cancel(&reg->tmr);
	if (reg->abandoned)
		reg->registered = false;

	if (!reg->terminated) {
		reg->terminated = true;
		reg->resph = dummy_resph;
		/* Kept alive until the answer to what is under way, or to
		 * the un-REGISTER (the answer handler lets go). */
		if (reg->req || (reg->registered && !send_register(reg, true))) {
			keep(reg);
			return;
		}
	}

	list_unlink(&reg->le);

	mem_deref(reg->ping);
	mem_deref(reg->conn);
	tmr_cancel(&reg->tmr_req);
	mem_deref(reg->req);
	mem_deref(reg->auth);
	mem_deref(reg->sip);
	for (char *s : {reg->ruri, reg->to_uri, reg->from_name, reg->from_uri,
			reg->from_tag, reg->callid, reg->route, reg->hdrs,
			reg->software, reg->cuser, reg->contact_params, reg->params})
		mem_deref(s);
}

int random_hex(char **strp, size_t bytes)
{
	uint8_t b[16];
	if (bytes > sizeof(b))
		return EINVAL;
	rand_bytes(b, bytes);
	return re_sdprintf(strp, "%w", b, bytes);
}

} // namespace

void svreg_drop_all(void)
{
	list_flush(&leftl);
}

uint64_t svreg_failwait(uint32_t n)
{
	const uint64_t base = n > 5 ? 1800 : 30ull << n;
	return base * (500 + rand_u16() % 501);
}

int svreg_alloc(struct svreg **regp, struct sip *sip,
		const struct svreg_prm *prm, svreg_resp_h *resph, void *arg,
		const char *fmt, ...)
{
	if (!regp || !sip || !prm || !prm->reg_uri || !prm->to_uri ||
	    !prm->from_uri || !prm->cuser)
		return EINVAL;

	struct svreg *reg = (struct svreg *)mem_zalloc(sizeof(*reg),
						       svreg_destructor);
	if (!reg)
		return ENOMEM;
	tmr_init(&reg->tmr);
	tmr_init(&reg->tmr_req);
	reg->timeout_ms = prm->timeout_ms;
	reg->keepalive_ms = prm->keepalive_ms;
	reg->againh = prm->againh;
	reg->sip = (struct sip *)mem_ref(sip);
	reg->expires = prm->expires;
	reg->rwait = RWAIT_DEFAULT;
	reg->resph = resph ? resph : dummy_resph;
	reg->arg = arg;
	reg->regid = prm->regid;
	reg->lseq = rand_u16();
	reg->tp = SIP_TRANSP_UDP;

	int err = str_dup(&reg->ruri, prm->reg_uri);
	err |= str_dup(&reg->to_uri, prm->to_uri);
	err |= str_dup(&reg->from_uri, prm->from_uri);
	err |= str_dup(&reg->cuser, prm->cuser);
	if (prm->from_name)
		err |= str_dup(&reg->from_name, prm->from_name);
	if (prm->params)
		err |= str_dup(&reg->params, prm->params);
	if (prm->software)
		err |= str_dup(&reg->software, prm->software);
	err |= random_hex(&reg->from_tag, 8);
	err |= random_hex(&reg->callid, 16);
	if (err)
		goto out;

	if (prm->route) {
		struct pl pl;
		err = str_dup(&reg->route, prm->route);
		if (err)
			goto out;
		pl_set_str(&pl, reg->route);
		err = uri_decode(&reg->route_uri, &pl);
		if (err)
			goto out;
	}

	err = sipauth_alloc(&reg->auth, prm->authh, prm->aarg, prm->aref);
	if (err)
		goto out;

	if (fmt) {
		va_list ap;
		va_start(ap, fmt);
		err = re_vsdprintf(&reg->hdrs, fmt, ap);
		va_end(ap);
	}

 out:
	if (err) {
		/* Nothing was sent: release without the un-REGISTER path. */
		reg->terminated = true;
		mem_deref(reg);
	}
	else {
		*regp = reg;
	}
	return err;
}

int svreg_send(struct svreg *reg)
{
	return reg ? send_register(reg, true) : EINVAL;
}

int svreg_unregister(struct svreg *reg)
{
	if (!reg)
		return EINVAL;
	reg->expires = 0;
	int err = send_register(reg, true);
	if (err)
		reg->resph(err, nullptr, reg->arg);
	return err;
}

int svreg_set_rwait(struct svreg *reg, uint32_t rwait)
{
	if (!reg || rwait < RWAIT_MIN || rwait > RWAIT_MAX)
		return EINVAL;
	reg->rwait = rwait;
	return 0;
}

int svreg_set_fbregint(struct svreg *reg, uint32_t fbregint)
{
	if (!reg)
		return EINVAL;
	reg->fbregint = fbregint;
	return 0;
}

int svreg_set_contact_params(struct svreg *reg, const char *params)
{
	if (!reg)
		return EINVAL;
	reg->contact_params = (char *)mem_deref(reg->contact_params);
	return params ? str_dup(&reg->contact_params, params) : 0;
}

int svreg_set_callid(struct svreg *reg, const char *callid, uint32_t cseq)
{
	if (!reg || !str_isset(callid))
		return EINVAL;
	char *copy = nullptr;
	int err = str_dup(&copy, callid);
	if (err)
		return err;
	mem_deref(reg->callid);
	reg->callid = copy;
	reg->lseq = cseq;
	return 0;
}

uint32_t svreg_cseq(const struct svreg *reg)
{
	return reg ? reg->lseq : 0;
}

void svreg_abandon(struct svreg *reg)
{
	if (!reg)
		return;
	reg->abandoned = true;
	reg->registered = false;
}

void svreg_incfailc(struct svreg *reg)
{
	if (reg)
		++reg->failc;
}

const struct sa *svreg_laddr(const struct svreg *reg)
{
	return reg ? &reg->laddr : nullptr;
}

enum sip_transp svreg_transp(const struct svreg *reg)
{
	return reg ? reg->tp : SIP_TRANSP_NONE;
}

uint32_t svreg_proxy_expires(const struct svreg *reg)
{
	return reg ? reg->pexpires : 0;
}

bool svreg_registered(const struct svreg *reg)
{
	return reg ? reg->registered : false;
}

bool svreg_failed(const struct svreg *reg)
{
	return reg ? reg->failc != 0 : false;
}
