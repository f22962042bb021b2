// A SIP call of a user agent.
#pragma once

#include "compat.h"

struct ua;
struct call;

struct ua *call_get_ua(const struct call *call);
