// Events to the interface: building and sending them, the engine log
// handler, the event-bus handler and the SIP trace.
#pragma once

#include "compat.h"

int  core_event_alloc(struct odict **ev, const char *name);
void core_event_send(struct odict *ev);
/* An event written as JSON text without a tree: "ev" then what members
 * writes (",\"key\":value" each). Nothing is sent when members fails. */
int  core_event_print(const char *name, re_printf_h *members, void *arg);
/* An event already printed whole into text ({"ev":...}); a NUL is
 * written after it. */
int  core_event_text(struct mbuf *text);

/* The event callback given to svilo_start (core.cpp sets it). */
typedef void (svilo_event_h)(const char *json, void *arg);
void core_event_handler_set(svilo_event_h *h, void *arg);

void core_log_handler(uint32_t level, const char *msg);

int  events_init(void);
void events_close(void);
void events_sip_trace(bool on);
void events_sip_trace_refresh(void);
