// SIP MESSAGE support of the engine.
#pragma once

#include "compat.h"

struct message;

int message_init(struct message **messagep);
