// The engine's contact registry, asked for every incoming call whether
// the caller is blocked. Nothing adds contacts to it in this system: the
// user's address book is the core's.
#pragma once

#include "compat.h"

struct contacts;

int  contact_init(struct contacts **contactsp);
bool contact_block_access(const struct contacts *contacts, const char *uri);
