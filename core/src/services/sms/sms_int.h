// The SMS client's state inside the module: the user's mailboxes with
// their live channels, the conversations rebuilt from those channels, the
// search in progress and the queue of messages sent here that the service
// has not taken yet (kept in "sms.json"). Core thread only.
//
// Tens of thousands of conversations are merged on the core thread, which
// also receives RTP: mailboxes, conversations and messages are found
// through hash indexes, the unread total is kept as it changes, and the
// interface hears of changes at most a few times a second (notes.cpp).
#pragma once

#include "compat.h"
#include "services/net/http.h"

enum {
	SMS_KEY_SIZE = 24,          /* a number key: at most 23 digits */
	SMS_DID_SIZE = 24,
	SMS_LABEL_SIZE = 96,
	SMS_CONV_ID_SIZE = 64,
	SMS_MSG_ID_SIZE = 64,
	SMS_QUERY_SIZE = 128,
	SMS_MSGS_MAX = 2000,        /* held of one conversation: its window */
	SMS_BODY_MAX = 1600,
	SMS_FILES_MAX = 5,
	SMS_FILES_BYTES_MAX = 10485760,
	SMS_PAGE = 50,
	SMS_CHANNELS_MAX = 256,     /* live channels open at once */
	SMS_NOTE_GAP_MS = 200,      /* between two notes of one kind */
	/* A message the service has not taken this long after it was sent
	 * (or the user signed in again) fails: the user is told and writes
	 * it again. The HTTP layer's time-out of a whole exchange. */
	SMS_SEND_TIMEOUT_MS = 30000,
};

struct ws_conn;

struct sms_mailbox {
	struct le le;
	struct le he;               /* in sms.mailbox_index */
	char key[SMS_KEY_SIZE];
	char did[SMS_DID_SIZE];
	char label[SMS_LABEL_SIZE];
	char company[SMS_LABEL_SIZE];
	bool can_send;
	/* the live channel, for the first sms.channels_max mailboxes */
	bool live;
	bool refused_told;          /* a frame too large to take was told */
	struct ws_conn *conn;
	bool opening;               /* token or ticket asked for */
	bool connected;
	/* why it is not connected, as "sms.state" tells it: "too_many_mailboxes"
	 * (past the bound of live channels), "unreachable" (no answer),
	 * "refused" (the ticket refused); null while none is known */
	const char *down;
	uint32_t backoff;           /* s; 0 once the channel is established */
	uint32_t backoff_before;    /* s; the back-off its opening followed */
	struct tmr reconnect;
};

/* A file of a message: one the service holds (url its link) or, in a
 * message sent here that the service has not taken yet, one of this
 * computer (url its path). */
struct sms_file {
	const char *url;
	const char *name;
	const char *type;
	int64_t size;
};

/* A message as the interface reads it, without a JSON tree: a year holds
 * tens of thousands of them. Its files and texts are one block, written
 * whole when any of them changes: first in the room allocated with the
 * message itself (room bytes after it), in a block of its own (block)
 * once they no longer fit there. */
struct sms_msg {
	struct le le;
	struct le he_id;            /* in sms.msg_ids */
	struct le he_uuid;          /* in sms.msg_uuids, with a client uuid */
	struct sms_conv *conv;
	double created;             /* the order in the conversation */
	int64_t created_at;         /* s, as the service last told it */
	void *block;                /* null while the texts are in the room */
	uint32_t room;
	const char *msg_id;         /* also its "id" */
	const char *client_uuid;    /* "" when none */
	const char *body;
	const char *status;
	const struct sms_file *files;
	uint32_t nfiles;
	bool out;
	bool read;
	bool pending;               /* sent here, not taken yet */
	bool local_files;           /* files hold paths: sent here */
};

/* A conversation: its id ("sms:<mailbox>/<remote>") is written from its
 * keys where it is needed (sms_conv_id), not kept. */
struct sms_conv {
	struct le le;
	struct le he;               /* in sms.conv_index, by its id */
	uint64_t seq;               /* creation order */
	char mailbox[SMS_KEY_SIZE];
	char remote[SMS_KEY_SIZE];
	struct list msgs;           /* struct sms_msg, by created */
	uint32_t nmsgs;
	uint32_t unread;            /* change with sms_conv_set_unread */
	bool loaded;
	bool has_more;              /* older messages than the oldest held */
	bool requesting;
	bool asked_older;           /* the page asked for: before the oldest */
	bool refused;               /* a page asked for came too large: told */
	/* The window: at most SMS_MSGS_MAX messages of the conversation, in
	 * a row. Going back past that, the newest messages are let go: the
	 * window is behind, its end short of the present; of the messages
	 * after that end only the newest known stays (for the list), and the
	 * messages sent here and not taken yet. The latest page asked for
	 * again brings the window back (window.cpp). */
	bool behind;
	struct sms_msg *newest;     /* while behind; not in the window */
};

/* A message sent here, kept until the service has taken it. Texts go on
 * the mailbox's channel (again on every reconnect); messages with files
 * go as one MMS upload, whose failure is final. */
struct sms_out {
	struct le le;
	char id[SMS_MSG_ID_SIZE];   /* the client uuid */
	char mailbox[SMS_KEY_SIZE];
	char dst[SMS_KEY_SIZE];
	char *body;
	struct odict *files;        /* array of {"path","name","type","size"},
				       null for a text */
	int64_t created;
	bool untried;               /* an upload made by "sms.send" this run,
				       not started yet */
	bool busy;                  /* the upload is in progress */
	struct tmr deadline;        /* SMS_SEND_TIMEOUT_MS */
};

struct sms_state {
	bool enabled;
	bool fetching;
	struct list mailboxes;      /* struct sms_mailbox, in service order */
	struct list convs;          /* struct sms_conv, in creation order */
	struct list outbox;         /* struct sms_out, in sending order */
	struct hash *mailbox_index; /* struct sms_mailbox by key */
	struct hash *conv_index;    /* struct sms_conv by id */
	struct hash *msg_ids;       /* struct sms_msg by msg_id */
	struct hash *msg_uuids;     /* struct sms_msg by client uuid */
	uint64_t conv_seq;
	uint32_t unread;            /* the conversations' unread, summed */
	struct net_client *cli;
	struct tmr fetch_tmr;
	char query[SMS_QUERY_SIZE];
	char search_conv[SMS_CONV_ID_SIZE];
	uint32_t outstanding;
	struct odict *results;      /* array, while a search runs */
	/* shutdown: channels still closing, and who to tell */
	uint32_t closing;
	void (*shutdown_done)(void);
	struct tmr done_tmr;
};

extern struct sms_state sms;

/* A command's refusal: its error word and code. */
static inline int sms_refuse(const char **error, const char *word, int err)
{
	*error = word;
	return err;
}

/* A text member of a service object, "" when missing. */
static inline const char *sms_str(const struct odict *o, const char *key)
{
	const char *v = odict_get_str(o, key);
	return v ? v : "";
}

/* Seconds since the epoch as whole seconds (0 for what is no number). */
int64_t sms_whole_s(double t);

/* sms.cpp */
const char *sms_api_url(void);
const char *sms_mms_url(void);
void sms_fetch_soon(uint64_t delay_ms);
/* {"enabled", "mailboxes"} into o, as "sms.state" says it. */
int  sms_state_encode(struct odict *o);
uint32_t sms_unread_total(void);
struct sms_mailbox *sms_mailbox_find(const char *key);
/* {"action":"request_msgs"} for the conversation's latest page, or the
 * one before the message before; requesting from then on. */
int  sms_request_page(struct sms_conv *c, const char *before);

/* notes.cpp: "sms.state" and "sms.changed", each told once for many
 * changes, in the order first asked for. */
void sms_emit_state(void);
void sms_emit_changed(void);
/* What is due goes out now (before events that must follow it). */
void sms_notes_flush(void);
void sms_notes_cancel(void);
/* A channel closed during the shutdown; the last one ends it. */
void sms_channels_closed(void);

/* model.cpp: number keys, conversations and messages. */
int  sms_model_init(void);
void sms_model_close(void);
void sms_number_key(char out[SMS_KEY_SIZE], const char *text);
/* The id of the conversation of those keys, into out. */
void sms_conv_id(char out[SMS_CONV_ID_SIZE], const char *mailbox,
		 const char *remote);
struct sms_conv *sms_conv_find(const char *id);
/* The conversation of those number keys (each shorter than SMS_KEY_SIZE:
 * its id is made from them and matched against its kept keys), made when
 * new; null without memory. */
struct sms_conv *sms_conv_get(const char *mailbox, const char *remote);
void sms_conv_free(struct sms_conv *c);
void sms_conv_set_unread(struct sms_conv *c, uint32_t n);
/* Applies a service message of the mailbox; true when it changed
 * anything. With notify, a new incoming message counts as unread and is
 * announced ("sms.message"). older: m comes with a page of messages
 * before the oldest held, and a full window makes room by letting its
 * newest go (else its oldest). */
bool sms_msg_apply(const struct sms_mailbox *mb, const struct odict *m,
		   bool notify, bool older);
/* The message of a client uuid in any conversation, or null. */
struct sms_msg *sms_msg_by_uuid(const char *uuid);
/* Appends a message sent here (pending) to its conversation. */
int  sms_msg_add_pending(struct sms_conv *c, const struct sms_out *out);
/* The pending message of uuid turns "failed"; announced. */
void sms_msg_fail(const char *uuid, const char *code);

/* window.cpp: which messages of a conversation are held. */
/* Sent here and not taken yet (or refused): its msg_id is its uuid. */
bool sms_msg_local(const struct sms_msg *m);
/* x was just put in the conversation (a new message, or one the
 * service's copy changed): the window keeps its bound, letting its
 * newest go with older, else its oldest; while it is behind, a message
 * past its end is the newest known or goes. x may be freed. */
void sms_window_place(struct sms_conv *c, struct sms_msg *x, bool older);
/* Every message goes but those sent here and not taken: the latest
 * page comes next. */
void sms_window_reset(struct sms_conv *c);
/* Whether the window shows m ("sms.messages"). */
bool sms_window_shows(const struct sms_conv *c, const struct sms_msg *m);

/* rows.cpp: the JSON text of the messages and conversations, written
 * from the model without a tree (a year's list is megabytes). */
/* The message object of a struct sms_msg, for "%H". */
int  sms_msg_print(struct re_printf *pf, void *msg);
/* The data of "sms.list": the unread total and every conversation that
 * holds a message, with its last. */
int  sms_list_print(struct re_printf *pf);
/* The data of "sms.messages": the conversation's messages and whether
 * older ones can be asked for. */
int  sms_msgs_print(struct re_printf *pf, const struct sms_conv *c);
/* "sms.message": a new message of the conversation. */
void sms_msg_announce(const struct sms_msg *m);

/* channel.cpp: the live channels. */
/* The bound of live channels: SMS_CHANNELS_MAX (or the lower cap of the
 * start option "sms_channels_max"), or a quarter of the core loop's
 * descriptor limit when that is less. */
uint32_t sms_channels_bound(void);
void sms_channel_open(struct sms_mailbox *mb);
void sms_channel_release(struct sms_mailbox *mb);
int  sms_channel_send(const char *mailbox, const struct odict *frame);
/* The ticket of a mailbox (also for MMS): h gets the reply. */
int  sms_ticket_request(const struct sms_mailbox *mb, const char *token,
			const void *owner, net_reply_h *h, void *arg);
void sms_channels_shutdown(void);

/* frames.cpp: what arrives on a channel. */
void sms_frame_recv(struct sms_mailbox *mb, const char *text, size_t len);
/* A frame of the mailbox too large to take was passed over: the pages
 * its conversations wait for are told lost ("sms.error"), once. */
void sms_frame_refused(struct sms_mailbox *mb);
/* The channel closed: no page asked for on it will come. */
void sms_requests_lost(const struct sms_mailbox *mb);

/* outbox.cpp: messages sent here until the service takes them. */
int  sms_out_add(struct sms_out **outp, const char *id, const char *mailbox,
		 const char *dst, const char *body, const struct odict *files);
struct sms_out *sms_out_find(const char *id);
/* The service took it (or refused it for good): it leaves the outbox. */
void sms_out_done(const char *id);
/* It can't go: it leaves the outbox and its message fails with code. */
void sms_out_fail(const char *id, const char *code);
/* Starts its deadline: a message still waiting then fails with
 * "not_connected" (an upload in flight has its own outcome). */
void sms_out_watch(struct sms_out *out);
/* Texts of the mailbox go out again (its channel just opened). */
void sms_out_resend(const struct sms_mailbox *mb);
/* After a mailbox fetch: queued messages back into their conversations,
 * uploads started, those of mailboxes no longer listed failed. */
void sms_out_resume(void);
void sms_out_load(void);
void sms_out_save(void);
/* Uploads stop until the next mailbox fetch (signed out); the outbox
 * stays, so what waits goes after the next sign-in. */
void sms_out_pause(void);
void sms_out_clear(void);

/* mms.cpp: uploads. */
void mms_start(struct sms_out *out);
void mms_cancel(struct sms_out *out);

/* send.cpp */
void sms_uuid(char out[37]);
/* The text on its mailbox's channel. */
int  sms_text_send(const struct sms_out *out);

/* commands (sms.cpp, send.cpp, search.cpp) */
int sms_cmd_send(const struct odict *args, struct odict **data,
		 const char **error);
int sms_cmd_search(const struct odict *args, struct odict **data,
		   const char **error);
/* A search answer of the mailbox's channel. */
void sms_search_answer(const struct sms_mailbox *mb, const struct odict *f);
void sms_search_clear(void);
