// Registration clients of a user agent: one per outbound proxy. Each wraps
// a REGISTER client (svreg) and keeps what the user agent needs: the
// proxy, the last status, the registrar's address and Server header, and
// the Call-ID and CSeq carried from one REGISTER client to the next.
#pragma once

#include "compat.h"

struct reg;
struct ua;

int  reg_add(struct list *lst, struct ua *ua, int regid);
int  reg_register(struct reg *reg, const char *reg_uri, const char *params,
		  uint32_t regint, const char *outbound);
int  reg_unregister(struct reg *reg);
void reg_stop(struct reg *reg);
void reg_abandon(struct reg *reg);
int  reg_refresh(struct reg *reg);
bool reg_isok(const struct reg *reg);
bool reg_failed(const struct reg *reg);
uint16_t reg_scode(const struct reg *reg);
const struct sa *reg_laddr(const struct reg *reg);
const struct sa *reg_paddr(const struct reg *reg);
int  reg_set_custom_hdrs(struct reg *reg, const struct list *hdrs);

/* The register-client step of a user agent: its clients for the account
 * as it is now (none when it does not register). */
int  reg_clients_alloc(struct ua *ua);
