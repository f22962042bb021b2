// Inside the provisioning client: its state, shared by the request layer,
// pairing and enrolment, configuration sync, provisioned lines and the
// company directory. Core thread only.
#pragma once

#include "services/net/pace.h"
#include "services/prov/prov.h"

enum prov_state {
	PROV_OFF = 0,
	PROV_PAIRING,
	PROV_ENROLLING,
	PROV_ACTIVE,
};

enum {
	PROV_URL_MAX = 255,
	PROV_CODE_MAX = 15,
	PROV_ETAG_MAX = 63,
	PROV_BACKOFF_FIRST_S = 5,
	PROV_BACKOFF_CAP_S = 300,
	PROV_POLL_DEFAULT_S = 900,
};

struct prov_identity {
	char device_id[128];
	char device_secret[256];
	char endpoint_id[128];
};

struct prov_pairing {
	char id[128];
	char code[PROV_CODE_MAX + 1];
	bool signin;
	uint32_t poll_s;
};

struct prov_mod {
	enum prov_state state;
	char base_url[PROV_URL_MAX + 1];
	struct odict *device;            /* description of the computer */
	struct prov_identity id;         /* device_id "" when none */
	struct prov_pairing pairing;
	struct net_pace pace;            /* shared by pairing and config */
	struct net_pace poll_pace;       /* the pairing poll's own */
	struct tmr tmr_poll, tmr_renew;
};

extern struct prov_mod prov;

/* State. */
const char *prov_state_name(enum prov_state s);
void prov_set_state(enum prov_state s);
void prov_emit_error(const char *op, uint16_t status, const char *code,
		     int err);
/* The same with the message in words (null: none). */
void prov_emit_fault(const char *op, uint16_t status, const char *code,
		     const char *message);
/* The service's error code of a reply: {"error":{"code":...}}. */
const char *prov_error_code(const struct odict *json);
bool prov_is_revoking(uint16_t status, const struct odict *json);
void prov_revoke(const char *reason);
void prov_pairing_start(void);
/* A failed pairing request: the back-off it shares with the configuration
 * advances and the wait before the next attempt (ms, Retry-After
 * honoured) is returned; "prov.error" {op, status, code, message of err}
 * goes out for the first failure of a run only. */
uint64_t prov_failed(const char *op, uint16_t status, const char *code,
		     int err);
/* The same with the message in words. */
uint64_t prov_failed_fault(const char *op, uint16_t status, const char *code,
			   const char *message);
/* A failed configuration request, which its caller reports itself: the
 * shared back-off advances and the wait before the next attempt is
 * returned. A run of pairing failures is still reported once. */
uint64_t prov_backoff_ms(void);
/* Forgets the identity, configuration and directory with their files. */
void prov_forget_all(void);
void prov_watch_forget(void);
void prov_watch_config(const struct odict *cfg);

/* Request layer (request.cpp). */
int  prov_request_ex(const char *method, const char *path,
		     const struct odict *body, bool device_cred,
		     const char *token, const char *etag, prov_resp_h *h,
		     void *arg);
void prov_cancel_json(void);
/* The reply whose JSON handler is running (its headers, why its body is
 * no JSON object); null outside a handler. */
const struct net_reply *prov_reply(void);
/* A request of any kind to path under the base URL with the device's
 * credentials, o giving the rest (its url, bearer and owner are the
 * layer's); not cancelled by the provisioning commands. */
int  prov_send_raw(const char *path, struct net_opts *o, net_reply_h *h,
		   void *arg);

/* Support report upload (report.cpp). */
int  prov_report_cmd(const struct odict *args, struct odict **data,
		     const char **error);
int  prov_http_init(void);
void prov_http_close(void);

/* The configuration document (configdoc.cpp): null when doc is a
 * configuration that may replace the one held, else its fault in words. */
const char *prov_config_fault(const struct odict *doc);

/* Configuration sync (config.cpp). */
int  prov_config_init(void);
void prov_config_close(void);
void prov_config_activate(void);   /* apply stored, then fetch */
void prov_config_stop(void);       /* timers off, push flag cleared */
void prov_config_drop(bool files);
const char *prov_config_etag(void);
int  prov_sync_cmd(const struct odict *args, struct odict **data,
		   const char **error);

/* Provisioned lines (lines.cpp). */
int  prov_lines_init(void);
void prov_lines_close(void);
void prov_lines_reconcile(const struct odict *accounts);
void prov_lines_remove_all(void);
unsigned prov_lines_count(void);

/* Company directory (directory.cpp). */
void prov_directory_check(const struct odict *cfg);
void prov_directory_activate(void);
void prov_directory_drop(bool file);
/* Whether number (its first 15 digits) and an entry (its first 39) have
 * the same number key (numberkey.h). */
bool prov_directory_match(const struct odict *doc, const char *number);
int  prov_directory_get_cmd(const struct odict *args, struct odict **data,
			    const char **error);
