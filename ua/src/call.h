// A SIP call of a user agent.
#pragma once

#include "compat.h"

struct ua;
struct call;

/* A call of a user agent, appended to the owner's call list, which owns
 * it: releasing the call takes it out of the list. */
int call_alloc(struct call **callp, struct list *lst, struct ua *ua);
struct ua *call_get_ua(const struct call *call);
