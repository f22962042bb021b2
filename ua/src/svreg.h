// The REGISTER client: keeps one registration alive. It sends REGISTER,
// answers digest challenges, follows the registrar's expiry and
// Min-Expires, refreshes before expiry, waits longer after each failure,
// keeps the connection of a TCP or TLS registration alive (regping.h) and
// registers again when it goes, and un-registers when released. It can
// take a given Call-ID and next CSeq, tell its next CSeq, and be abandoned
// so that its release sends no un-REGISTER.
//
// libre has a REGISTER client of its own (sipreg_*); this one builds its
// requests itself on libre's request sending, so that the Call-ID and
// CSeq are its own to set.
#pragma once

#include "compat.h"

struct svreg;

/* Every outcome: an error without answer, or an answer (1xx excluded). */
typedef void (svreg_resp_h)(int err, const struct sip_msg *msg, void *arg);
/* The connection of a registration went after it had proven itself: the
 * line is not registered, and a REGISTER goes out again at once. */
typedef void (svreg_again_h)(void *arg);

struct svreg_prm {
	const char *reg_uri;        /* Request-URI */
	const char *to_uri;
	const char *from_name;      /* or none */
	const char *from_uri;
	const char *cuser;          /* Contact user */
	const char *route;          /* outbound proxy URI, or none */
	uint32_t expires;
	int regid;                  /* SIP outbound reg-id; 0 for none */
	const char *params;         /* Contact header parameters, or none */
	const char *software;       /* User-Agent text, or none */
	sip_auth_h *authh;
	void *aarg;
	bool aref;
	/* ms without an answer after which a REGISTER fails as timed out;
	 * 0: the SIP stack's own time-out. */
	uint32_t timeout_ms;
	/* ms between keep-alives on a TCP or TLS registration's connection;
	 * 0: the usual interval. */
	uint32_t keepalive_ms;
	svreg_again_h *againh;      /* or none; called with the owner's arg */
};

int  svreg_alloc(struct svreg **regp, struct sip *sip,
		 const struct svreg_prm *prm, svreg_resp_h *resph, void *arg,
		 const char *fmt, ...);
int  svreg_send(struct svreg *reg);
int  svreg_unregister(struct svreg *reg);
int  svreg_set_rwait(struct svreg *reg, uint32_t rwait);
int  svreg_set_fbregint(struct svreg *reg, uint32_t fbregint);
int  svreg_set_contact_params(struct svreg *reg, const char *params);
int  svreg_set_callid(struct svreg *reg, const char *callid, uint32_t cseq);
uint32_t svreg_cseq(const struct svreg *reg);
void svreg_abandon(struct svreg *reg);
void svreg_incfailc(struct svreg *reg);
const struct sa *svreg_laddr(const struct svreg *reg);
/* The transport of the last REGISTER sent. */
enum sip_transp svreg_transp(const struct svreg *reg);
uint32_t svreg_proxy_expires(const struct svreg *reg);
bool svreg_registered(const struct svreg *reg);
bool svreg_failed(const struct svreg *reg);

/* Clients whose owner let go live on until the answer to their REGISTER
 * or un-REGISTER; svreg_drop_all ends them at once (the SIP stack is
 * closing without waiting). */
void svreg_drop_all(void);

/* Milliseconds to wait after the n-th failure in a row. */
uint64_t svreg_failwait(uint32_t n);
