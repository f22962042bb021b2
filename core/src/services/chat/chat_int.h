// The chat client's state inside the module: conversations with their
// messages in message order, the user's addresses, the cursor of the
// change stream and the state file "chat.json". Core thread only.
#pragma once

#include "compat.h"

enum {
	CHAT_MSGS_MAX = 200,
	CHAT_MINE_MAX = 8,
	CHAT_ADDR_SIZE = 128,
	CHAT_CONV_ID_SIZE = 272,
	CHAT_MSG_ID_SIZE = 72,
};

struct chat_msg {
	struct le le;
	struct le hle;             /* in chat.ids */
	struct chat_conv *conv;    /* the conversation that holds it */
	char id[CHAT_MSG_ID_SIZE];
	uint64_t seq;              /* 0: pending */
	struct odict *obj;
};

struct chat_conv {
	struct le le;
	char id[CHAT_CONV_ID_SIZE];
	struct odict *obj;         /* without "messages" and "more" */
	struct list msgs;          /* struct chat_msg, in message order */
	uint64_t refreshed_s;      /* monotonic s of the last link refresh */
};

struct chat_state {
	bool enabled;
	bool files;
	struct odict *partners;    /* the configuration's array, or null */
	char me[CHAT_ADDR_SIZE];
	char mine[CHAT_MINE_MAX][CHAT_ADDR_SIZE];
	size_t nmine;
	uint64_t cursor;
	bool synced;
	bool busy;
	bool again;
	uint32_t backoff_s;
	struct list convs;         /* struct chat_conv, in order of creation */
	struct list ops;           /* struct chat_op, the queue */
	struct hash *ids;          /* every struct chat_msg by its id */
	struct tmr cycle;
};

/* A queued operation: its JSON object as kept in "chat.json". It stays
 * queued until the service takes or refuses it, however long chat is
 * off or the service can't be reached. */
struct chat_op {
	struct le le;
	struct odict *obj;
};

extern struct chat_state chat;

/* The sync cycle (chat.cpp). */
void chat_kick(uint64_t delay_ms);
void chat_cycle_fail(void);
void chat_cycle_finish(void);
/* Pulls the changes; fails the cycle when it cannot start. */
void chat_pull(void);
/* Recount, write the state file, tell "chat.changed". */
void chat_changed(void);

/* The queue (queue.cpp). */
int  chat_op_append(struct odict *obj);
void chat_op_process(void);
int chat_cmd_send(const struct odict *args, struct odict **data,
		  const char **error);
int chat_cmd_read(const struct odict *args, struct odict **data,
		  const char **error);
int chat_cmd_edit(const struct odict *args, struct odict **data,
		  const char **error);
int chat_cmd_delete(const struct odict *args, struct odict **data,
		    const char **error);

/* JSON members replaced in place. */
int chat_set_str(struct odict *o, const char *key, const char *v);
int chat_set_int(struct odict *o, const char *key, int64_t v);
int chat_set_bool(struct odict *o, const char *key, bool v);
/* The message with id in any conversation, or null. */
struct chat_msg *chat_msg_find(const char *id, struct chat_conv **convp);
/* The local id of a conversation with peer to, as own. */
void chat_local_id(char *buf, size_t size, const char *to, const char *own);

struct chat_conv *chat_conv_find(const char *id);
struct chat_conv *chat_conv_add(const char *id);
void chat_conv_remove(struct chat_conv *c);
/* The conversation's object: a copy of obj without "messages" and
 * "more". */
int  chat_conv_set(struct chat_conv *c, const struct odict *obj);
/* Its own address ("as", else me) and its peer (null when none). */
const char *chat_conv_as(const struct chat_conv *c);
const char *chat_conv_peer(const struct chat_conv *c);
/* Inserts or moves message obj into c; true when it was new. */
bool chat_msg_insert(struct chat_conv *c, const struct odict *obj,
		     struct chat_msg **msgp);
/* Moves every message of from to the end of to, then re-sorts. */
void chat_msgs_take(struct chat_conv *to, struct chat_conv *from);
bool chat_msg_mine(const struct chat_msg *m);
/* The output form: the object with "pending" and "mine". */
int  chat_msg_output(struct odict **out, const struct chat_msg *m);

/* mine from the string entries of arr (me alone when none). */
void chat_mine_set(const struct odict *arr);
/* Sets each conversation's "unread"; the total. */
uint32_t chat_recount(void);

void chat_state_load(void);
void chat_state_write(void);
void chat_state_clear(void);
