// The server conference (confsrv.cpp): the conference commands hand their
// calls here when the setting "calls.conference" is "server" or a room is
// already running. Core thread only.
#pragma once

#include "compat.h"

struct call;

int  confsrv_init(void);
void confsrv_close(void);

/* "calls.conference" is "server". */
bool confsrv_wanted(void);
/* A call to the factory (the conference's own leg) exists. */
bool confsrv_active(void);
bool confsrv_is_focus(const struct call *call);

/* Adds "mode" and, while a server conference runs, "call", "ready" and
 * "participants" to o. */
int  confsrv_describe(struct odict *o);

/* Starts a server conference with the calls, or moves them into the
 * running one. error: a code word for the interface. */
int  confsrv_merge(struct call **calls, size_t count, const char **error);
int  confsrv_add(struct call *call, const char **error);
int  confsrv_remove(const char *entity, const char **error);
void confsrv_end(void);

/* The factory's URI: the setting itself when it is a SIP URI, else the
 * factory as the user on the line's host. */
int  confsrv_factory_uri(char *buf, size_t size, const char *factory,
			 const struct pl *host);

/* Used by the server conference's fallback (conference.cpp): joins the
 * established calls among ids into the local conference. */
int  conference_join_ids(const char *const *ids, size_t count);
void conference_changed(void);
