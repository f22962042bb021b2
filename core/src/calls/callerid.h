// Caller-ID choice: the pieces of callerid.cpp that its tests reach.
// Core thread only.
#pragma once

#include "compat.h"

enum {
	CALLERID_KEY_MAX = 31,
	CALLERID_MEMORY_MAX = 500,
};

/* The number key of a destination: its last 10 digits (all when fewer),
 * or its characters when it has no digit; "" for none. */
void callerid_key(const char *to, char *key, size_t size);

/* 911 or 711, with one leading 9, with or without "sip:" and a host. */
bool callerid_is_emergency(const char *to);

/* Remembers number (none: forgets) for key and writes the memory. */
void callerid_remember(const char *key, const char *number);

/* The number remembered for key, or none. */
const char *callerid_recall(const char *key);
