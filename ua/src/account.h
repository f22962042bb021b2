// The SIP account of one line: address of record, display name, digest
// credentials, the two outbound proxies, registration timing and the
// account's extra headers. A user agent makes its account from an account
// line; the core adjusts it through the setters.
#pragma once

#include "compat.h"

struct menc;

enum answermode {
	ANSWERMODE_MANUAL = 0,
	ANSWERMODE_EARLY,
	ANSWERMODE_AUTO,
	ANSWERMODE_EARLY_AUDIO,
	ANSWERMODE_EARLY_VIDEO,
};

enum rel100_mode {
	REL100_DISABLED = 0,
	REL100_ENABLED,
	REL100_REQUIRED,
};

enum dtmfmode {
	DTMFMODE_RTP_EVENT = 0,
	DTMFMODE_SIP_INFO,
	DTMFMODE_AUTO,
};

enum {
	ACCOUNT_CODECS_MAX = 16,
	ACCOUNT_PROXIES = 2,
};

/* Fields that several parts of the engine read directly. */
struct account {
	char *buf;                  /* the account line; laddr points in */
	struct sip_addr laddr;
	struct uri luri;
	char *dispname;
	char *aor;
	bool sipans;
	enum rel100_mode rel100_mode;
	enum answermode answermode;
	enum dtmfmode dtmfmode;
	struct list aucodecl;
	char *auth_user;
	char *auth_pass;            /* secret */
	char *mediaenc;
	const struct menc *enc_module;
	char *outboundv[ACCOUNT_PROXIES];
	bool failover;
	uint32_t route;             /* proxy that requests use: 0 or 1 */
	bool check_origin;
	uint32_t ptime;
	uint32_t regint;            /* s; 0: no registration */
	uint32_t fbregint;
	uint32_t rwait;             /* % of the granted expiry; 0: default */
	uint32_t prio;
	uint16_t tcpsrcport;
	char *regq;
	char *contact_params;
	char *reg_callid;
	char *instance;
	char *sipnat;
	bool videoen;
	bool mwi;
	bool refer;
	char *cert;
	char *ausrc_mod, *ausrc_dev;
	char *auplay_mod, *auplay_dev;
	uint32_t autelev_pt;
	char *uas_user;
	char *uas_pass;             /* secret */
	bool rtcp_mux;
	bool pinhole;
	bool catchall;
	struct list custom_hdrs;
	struct le acv[ACCOUNT_CODECS_MAX];
};

int account_alloc(struct account **accp, const char *line);

int account_set_display_name(struct account *acc, const char *name);
int account_set_auth_user(struct account *acc, const char *user);
int account_set_auth_pass(struct account *acc, const char *pass);
int account_set_outbound(struct account *acc, const char *uri, unsigned ix);
int account_set_failover(struct account *acc, bool on);
int account_set_route(struct account *acc, unsigned ix);
int account_set_regint(struct account *acc, uint32_t regint);
int account_set_reg_callid(struct account *acc, const char *callid);
int account_set_instance(struct account *acc, const char *instance);
int account_set_contact_params(struct account *acc, const char *params);
int account_set_rtcp_mux(struct account *acc, bool on);
int account_set_audio_codecs(struct account *acc, const char *codecs);
int account_set_mediaenc(struct account *acc, const char *name);

const char *account_aor(const struct account *acc);
const struct uri *account_luri(const struct account *acc);
/* The registrar's URI: the account URI without its user part. */
int account_print_reg_uri(struct re_printf *pf, const struct account *acc);
const char *account_display_name(const struct account *acc);
const char *account_outbound(const struct account *acc, unsigned ix);
uint32_t account_regint(const struct account *acc);
uint32_t account_fbregint(const struct account *acc);
uint32_t account_prio(const struct account *acc);
enum answermode account_answermode(const struct account *acc);
enum dtmfmode account_dtmfmode(const struct account *acc);
enum rel100_mode account_rel100_mode(const struct account *acc);
bool account_sip_autoanswer(const struct account *acc);
const char *account_sipnat(const struct account *acc);
bool account_mwi(const struct account *acc);
uint32_t account_autelev_pt(const struct account *acc);
const char *account_contact_params(const struct account *acc);
struct list *account_aucodecl(const struct account *acc);
struct list *account_vidcodecl(const struct account *acc);

/* The digest credentials of every authenticated request of the account.
 * The password is handed over as stored (a precomputed hash keeps its
 * "ha1:" form, see sipauth.h). */
int account_auth(const struct account *acc, char **user, char **pass,
		 const char *realm);
/* The SIP stack's credential handler; the argument is the account. */
int account_auth_h(char **user, char **pass, const char *realm, void *arg);

/* Turns dialled text into a SIP URI text of the account. */
int account_uri_complete_strdup(const struct account *acc, char **strp,
				const struct pl *dial);
