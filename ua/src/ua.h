// User agents and the agent group. A user agent is the engine's side of
// one SIP account: it owns the account, its REGISTER clients and its
// calls. The agent group holds every user agent together with the one SIP
// stack of the process, its transports and its request listeners.
#pragma once

#include "call.h"
#include "compat.h"

struct ua;
struct account;
struct config;

typedef void (ua_exit_h)(void *arg);

/* ---- the agent group and its SIP stack (uag.cpp) ---- */
int  ua_init(const char *software, bool udp, bool tcp, bool tls);
void ua_close(void);
void ua_stop_all(bool forced);
void uag_set_exit_handler(ua_exit_h *exith, void *arg);
/* The SIP stack's trace goes through the agent group, which reads the
 * CANCELs it receives; this handler gets every message after it. */
void uag_set_trace_handler(sip_trace_h *traceh);
/* A BYE or CANCEL received: the call it ends keeps its Reason. */
void uag_closing_request(const struct sip_msg *msg);
int  uag_reset_transp(bool reg, bool reinvite);
struct list *uag_list(void);
struct config *uag_cfg(void);
struct sip *uag_sip(void);
const char *uag_software(void);
struct sipevent_sock *uag_sipevent_sock(void);
/* Releases a subscription of the agent group's event socket: the
 * un-SUBSCRIBE goes out and nothing of it outlives that transaction. */
void uag_sipsub_release(struct sipsub *sub);
struct tls *uag_tls(void);
struct sipsess_sock *uag_sipsess_sock(void);
uint32_t uag_call_count(void);
/* The first call, over the user agents in list order, of that id. */
struct call *uag_call_find(const char *id);
/* Every call (of every user agent in list order, newest first) that the
 * match handler accepts, or every call without one; the list handler may
 * release the call it is given. */
typedef void (call_list_h)(struct call *call, void *arg);
typedef bool (call_match_h)(const struct call *call, void *arg);
void uag_filter_calls(call_list_h *listh, call_match_h *matchh, void *arg);
/* A user agent is gone: closes a SIP stack whose close waited for it. */
void uag_ua_gone(void);

/* ---- incoming requests (uagreq.cpp) ---- */
struct ua *uag_find_msg(const struct sip_msg *msg);
bool ua_req_check_origin(const struct ua *ua, const struct sip_msg *msg);
void ua_handle_options(struct ua *ua, const struct sip_msg *msg);
bool ua_handle_refer(struct ua *ua, const struct sip_msg *msg);
int  ua_accept(struct ua *ua, const struct sip_msg *msg);
int  uas_req_auth(const struct ua *ua, const struct sip_msg *msg);
/* The agent group's listeners: OPTIONS and REFER, and SUBSCRIBE. */
bool uag_request_handler(const struct sip_msg *msg, void *arg);
bool uag_subscribe_handler(const struct sip_msg *msg, void *arg);
/* The session socket's handler of every new incoming INVITE. */
void uag_sipsess_conn_handler(const struct sip_msg *msg, void *arg);

/* ---- user agents (ua.cpp) ---- */
int  ua_alloc(struct ua **uap, const char *line);
int  ua_update_account(struct ua *ua);
/* The number of references that others still hold. */
unsigned ua_destroy(struct ua *ua);
struct account *ua_account(const struct ua *ua);
struct list *ua_calls(const struct ua *ua);
const char *ua_cuser(const struct ua *ua);
const char *ua_local_cuser(const struct ua *ua);
int  ua_pub_gruu_set(struct ua *ua, const struct pl *pval);
int  ua_print_allowed(struct re_printf *pf, const struct ua *ua);
int  ua_print_supported(struct re_printf *pf, const struct ua *ua);
int  ua_print_require(struct re_printf *pf, const struct ua *ua);
/* "%H": the account URI's user and host. */
int  ua_print_uri(struct re_printf *pf, const struct ua *ua);
int  ua_add_custom_hdr(struct ua *ua, const struct pl *name,
		       const struct pl *value);
int  ua_rm_custom_hdr(struct ua *ua, const struct pl *name);
int  ua_add_xhdr_filter(struct ua *ua, const char *hdr_name);
/* The headers of the request that the filter names, for a new call. */
int  ua_xhdr_copy(const struct ua *ua, const struct sip_msg *msg,
		  struct list *hdrs);
bool ua_has_extension(const struct ua *ua, const struct pl *tag);

/* ---- calls of a user agent (ua.cpp) ---- */
int  ua_call_alloc(struct call **callp, struct ua *ua, enum vidmode vmode,
		   const struct sip_msg *msg, struct call *xcall,
		   const char *local_uri, bool use_rtp);
/* The call that the peer's REFER on xcall asks for, to target. */
int  ua_call_alloc_referred(struct call **callp, struct ua *ua,
			    struct call *xcall, const char *local_uri,
			    const char *target);
int  ua_connect(struct ua *ua, struct call **callp, const char *from_uri,
		const char *req_uri, enum vidmode vmode);
int  ua_connect_dir(struct ua *ua, struct call **callp, const char *from_uri,
		    const char *req_uri, enum vidmode vmode,
		    enum sdp_dir adir, enum sdp_dir vdir);
int  ua_answer(struct ua *ua, struct call *call, enum vidmode vmode);
void ua_hangup(struct ua *ua, struct call *call, uint16_t scode,
	       const char *reason);
void ua_hangupf(struct ua *ua, struct call *call, uint16_t scode,
		const char *reason, const char *fmt, ...);
/* The user agent's REGISTER clients (for the registration module). */
struct list *ua_regl(const struct ua *ua);

/* ---- registration (reg.cpp) ---- */
int  ua_register(struct ua *ua);
int  ua_fallback(struct ua *ua);
void ua_unregister(struct ua *ua);
int  ua_refresh_register(struct ua *ua);
bool ua_isregistered(const struct ua *ua);
bool ua_regfailed(const struct ua *ua);
bool ua_regok_ix(const struct ua *ua, unsigned ix);
bool ua_regfailed_ix(const struct ua *ua, unsigned ix);
void ua_abandon_registrations(struct ua *ua);
const struct sa *ua_reg_laddr(const struct ua *ua);
/* The transport of the first registration in force; SIP_TRANSP_NONE
 * while no registration is. */
enum sip_transp ua_reg_transport(const struct ua *ua);
const char *ua_outbound(const struct ua *ua);

/* ---- stand-alone requests (sipreq.cpp) ---- */
typedef void (sip_req_resp_h)(int err, const struct sip_msg *msg,
			      void *arg);
int sip_req_send(struct ua *ua, const char *method, const char *uri,
		 sip_req_resp_h *resph, void *arg, const char *fmt, ...);
int ua_options_send(struct ua *ua, const char *uri, sip_req_resp_h *resph,
		    void *arg);
