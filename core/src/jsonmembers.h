// The members of a JSON object told apart without trusting the text: a
// member's name and value are found by their delimiters alone (quotes,
// brackets, commas), without recursion, so that one bad value (invalid
// UTF-8, nested ten thousand deep, megabytes long) costs that member only.
// Whether a name or a value is valid JSON is the caller's check.
#pragma once

#include "compat.h"

struct json_member {
	struct pl name;     /* with its quotes, escapes as written */
	struct pl value;
};

typedef void (json_member_h)(const struct json_member *m, void *arg);

/* Calls h for each member of the object text, in order. 0 when the text
 * is one object, blanks around it allowed, whose members could all be
 * told apart; EBADMSG where they can't (text that is no object, a string
 * or bracket that never closes, a missing colon or comma, text after the
 * object), after the members before that place were handed to h. */
int json_members(const char *text, size_t len, json_member_h *h, void *arg);
