// User agents and the agent group that owns the process's one SIP stack.
#pragma once

#include "compat.h"

struct ua;
struct call;

typedef void (ua_exit_h)(void *arg);

int  ua_init(const char *software, bool udp, bool tcp, bool tls);
void ua_close(void);
void ua_stop_all(bool forced);
void uag_set_exit_handler(ua_exit_h *exith, void *arg);
int  uag_reset_transp(bool reg, bool reinvite);
struct sip *uag_sip(void);

/* A user agent for an account line. */
int ua_alloc(struct ua **uap, const char *aor);

/* The calls of a user agent, in the agent group's order. */
struct list *ua_calls(const struct ua *ua);
