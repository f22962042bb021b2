// The notices client's parts as its files share them. Core thread only.
#pragma once

#include "compat.h"

enum {
	NOTICE_ID_MAX = 63,
};

/* Why a reply of the notices list can't be taken, or null when it can:
 * every member the client reads must have its type. */
const char *notices_list_fault(const struct odict *json);

/* The notice of that id in the stored list, or null. */
struct odict *notices_find(const char *id);
/* Raises a notice's "read_seq"; writes the file and tells the interface. */
void notices_mark_read(struct odict *notice, uint64_t seq);
/* Counts forgettings: a reply started before the last one is dropped. */
unsigned notices_generation(void);
/* Starts a fetch now (one at a time). */
void notices_fetch_now(void);

int notices_read_cmd(const struct odict *args, struct odict **data,
		     const char **error);
int notices_answer_cmd(const struct odict *args, struct odict **data,
		       const char **error);
int notices_logs_cmd(const struct odict *args, struct odict **data,
		     const char **error);
