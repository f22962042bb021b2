// The call history client's parts as its files share them. Core thread
// only.
#pragma once

#include "compat.h"
#include "services/client.h"

#include <vector>

enum {
	CALLLOG_ENTRIES_MAX = 2000,
	CALLLOG_PENDING_MAX = 200,
	CALLLOG_OPS_MAX = 500,
	CALLLOG_RETRY_MS = 60000,
};

struct calllog_state {
	bool enabled;
	uint64_t announced;
	uint64_t seq;
	bool older;
	char device[128];
	std::vector<struct odict *> entries;   /* newest first */
	std::vector<struct odict *> pending;   /* newest first */
	std::vector<struct odict *> ops;       /* oldest first */
	struct svc_client client;
};

extern struct calllog_state calllog_st;

void calllog_save(void);
void calllog_emit_changed(void);

/* The outcome word of a call that ended. */
const char *calllog_outcome(bool established, bool outgoing, bool elsewhere,
			    int64_t code);

/* Operations (ops.cpp). */
void calllog_queue(struct odict *op);
void calllog_flush_soon(uint64_t ms);
void calllog_ops_stop(void);
