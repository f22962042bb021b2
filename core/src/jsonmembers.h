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

/* Whether the member's name, written without escapes, is key. */
bool json_member_named(const struct json_member *m, const char *key);

typedef void (json_member_h)(const struct json_member *m, void *arg);

/* Calls h for each member of the object text, in order. 0 when the text
 * is one object, blanks around it allowed, whose members could all be
 * told apart; EBADMSG where they can't (text that is no object, a string
 * or bracket that never closes, a missing colon or comma, text after the
 * object), after the members before that place were handed to h. */
int json_members(const char *text, size_t len, json_member_h *h, void *arg);

/* The members of an object text one at a time, told apart as
 * json_members does, a long value across several calls; the text stays
 * the caller's while it is walked. */
struct json_members_walk {
	const char *p;
	const char *end;
	struct pl name;        /* of the member whose value is being passed */
	const char *value;     /* its start, or null between members */
	size_t depth;          /* brackets open in it */
	bool last;             /* the closing brace is next */
};

/* Begins the walk of the object text: EBADMSG when it is no object. */
int json_members_begin(struct json_members_walk *w, const char *text,
		       size_t len);
/* The next member into *m: 0; ENOENT after the last one (the text
 * ends with the object, blanks allowed); EAGAIN when budget bytes of a
 * value were passed without its end (call again to go on); EBADMSG where
 * the members can't be told apart. */
int json_members_next(struct json_members_walk *w, struct json_member *m,
		      size_t budget);

/* The items of an array text, one at a time, told apart as members are;
 * the text stays the caller's while it is walked. */
struct json_items_walk {
	const char *p;
	const char *end;
	bool first;
};

/* Begins the walk of the array text: EBADMSG when it is no array. */
int json_items_begin(struct json_items_walk *w, const char *text, size_t len);
/* The next item's text into *item: 0; ENOENT after the last item;
 * EBADMSG where the items can't be told apart. */
int json_items_next(struct json_items_walk *w, struct pl *item);
