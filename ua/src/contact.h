// The engine's contact registry, asked for every incoming call whether
// the caller is blocked.
#pragma once

#include "compat.h"

struct contacts;

int contact_init(struct contacts **contactsp);
