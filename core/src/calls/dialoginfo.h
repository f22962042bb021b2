// The dialog table of one busy lamp and how a dialog-info document
// (the body of a "dialog" NOTIFY) changes it.
#pragma once

#include "compat.h"

enum {
	DIALOG_ENTRIES_MAX = 16,
};

struct dialog_entry {
	char id[64];
	char call_id[128];
	char state[16];
	char direction[16];
	char remote[128];
	char remote_name[64];
};

struct dialog_table {
	struct dialog_entry v[DIALOG_ENTRIES_MAX];
	size_t n;
};

/* Applies a non-empty document: false when it is no dialog-info document
 * (too short, or without "<dialog-info"), and the table is unchanged. */
bool dialoginfo_apply(struct dialog_table *t, const struct pl *body);
/* Whether a dialog rings: "early", "proceeding" or "trying" with a
 * direction other than "initiator". */
bool dialog_table_ringing(const struct dialog_table *t);
/* Whether an entry stays out of an encoded table. */
typedef bool (dialog_skip_h)(const struct dialog_entry *e);
/* The table as the "calls" array of a lamp, without the entries that
 * skip (when given) leaves out. */
int dialog_table_encode(struct odict *o, const char *key,
			const struct dialog_table *t, dialog_skip_h *skip);
