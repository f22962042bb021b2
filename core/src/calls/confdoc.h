// A conference-info document of a room, read by a text scan that never
// looks past the body's end. Any thread; no allocation: the texts point
// into the body.
#pragma once

#include "compat.h"

enum {
	CONFDOC_USERS_MAX = 32,
};

struct confdoc_user {
	struct pl entity;
	struct pl display;     /* empty when none */
	struct pl status;      /* empty when none */
};

struct confdoc {
	uint64_t version;      /* 0 when absent */
	struct confdoc_user users[CONFDOC_USERS_MAX];
	size_t userc;
};

/* 0 and the document; EBADMSG for a body that is not one complete
 * document (too short, no "<conference-info" tag, an unclosed tag or
 * element, no closing "</conference-info>"). Users without an entity are
 * skipped; users after the 32nd are ignored. */
int confdoc_parse(struct confdoc *doc, const struct pl *body);
