// Inside the call-centre agent module: the list of agents and the presence
// watches that follow them. Core thread only.
#pragma once

#include "compat.h"

enum {
	AGENT_EXT_MAX = 31,
	AGENT_STATUS_MAX = 39,
};

/* A presence status read from a notification. */
struct agent_presence {
	char status[AGENT_STATUS_MAX + 1];
	bool derived;      /* inferred, not named exactly */
};

/* Whether status is one of the four statuses an agent can be set to. */
bool agent_status_is_word(const char *status);

/* Reads the status of a presence document; false when it names none. */
bool agent_presence_read(const struct pl *body, struct agent_presence *p);

/* A presence status of one extension, applied to a list of agents. */
struct agent_seen {
	const char *extension;
	const struct agent_presence *p;
};

/* A new agents array with the seen statuses applied (from_presence: after
 * a notification, else during a configuration change); *changed tells
 * whether an agent changed. */
int agent_list_apply(struct odict **out, const struct odict *agents,
		     const struct agent_seen *seen, size_t seenc,
		     bool from_presence, bool *changed);

/* A new agents array in which the agent id has status and "pending". */
int agent_list_set(struct odict **out, const struct odict *agents,
		   const char *id, const char *status);

/* Whether the agents array lists an agent with that extension. */
bool agent_list_has_extension(const struct odict *agents, const char *ext);

/* The module's current list (null when none) and its change. */
const struct odict *agent_list(void);
void agent_list_replace(struct odict *agents);  /* takes it */
void agent_emit_changed(void);

/* Presence watches (presence.cpp). */
void agent_watch_pass(struct ua *ua);
void agent_watch_pass_all(void);
void agent_watch_prune(void);        /* extensions no longer listed */
void agent_watch_drop_ua(const struct ua *ua);
void agent_watch_flush(void);
/* The seen statuses of every watch (at most max). */
size_t agent_watch_seen(struct agent_seen *seen, size_t max);
