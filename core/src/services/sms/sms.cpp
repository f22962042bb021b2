// The SMS client: the signed-in user's text messages. The mailboxes come
// from the SMS API with the user's access token; each has a live channel
// (channel.cpp) over which its conversations arrive and texts go out.
// Conversations live in memory only; what was sent here and not yet taken
// by the service is kept in "sms.json" (outbox.cpp).
#include "cmd.h"
#include "core.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/clock.h"
#include "services/iam/iam.h"
#include "services/net/failcause.h"
#include "services/sms/sms.h"
#include "services/sms/sms_int.h"
#include "settings.h"

#include <cstring>

// Fetches the signed-in user's mailbox list, merges it into the one global state (sms) and answers
// the interface's commands from that state. A fetch goes from the timer through fetch, fetch_token
// and fetch_reply, which merges the list before it resumes queued messages and opens channels.
// sms.enabled gates each of these steps, as a reply may come after a sign-out; sms.fetching allows
// one fetch at a time, and its address is the owner by which net_cancel finds the request.
// sms_init has to run first; sms_shutdown lets channels close, while sms_close frees the client
// and the indexes.
extern "C" const char *svilo_version(void);

struct sms_state sms;

int sms_state_encode(struct odict *o)
{
	struct odict *arr = nullptr;
	int err = odict_alloc(&arr, 8);
	unsigned i = 0;
	for (struct le *le = list_head(&sms.mailboxes); le && !err;
	     le = le->next) {
		const struct sms_mailbox *mb = (struct sms_mailbox *)le->data;
		struct odict *m = nullptr;
		// Room for the ten digits of the largest 32-bit index and the terminator.
		char idx[12];
		(void)re_snprintf(idx, sizeof(idx), "%u", i++);
		err = odict_alloc(&m, 8);
		if (!err) {
			err = odict_add_str(m, "did", mb->key);
			err |= odict_add_str(m, "label", mb->label);
			err |= odict_add_str(m, "company", mb->company);
			err |= odict_add_bool(m, "can_send", mb->can_send);
			err |= odict_add_bool(m, "connected", mb->connected);
			// The reason is told only while the mailbox is down and one is known; a connected
			// mailbox has no "error" member.
			if (!mb->connected && mb->down)
				err |= odict_add_str(m, "error", mb->down);
		}
		if (!err)
			err = odict_add_obj(arr, idx, m);
		// The array keeps its own reference once m is added, so this one is dropped on success and
		// failure alike.
		mem_deref(m);
	}
	if (!err)
		err = odict_add_bool(o, "enabled", sms.enabled);
	if (!err)
		err = odict_add_arr(o, "mailboxes", arr);
	mem_deref(arr);
	return err;
}

namespace {

const char default_api_url[] = "https://api.sulvan.com";
constexpr uint64_t FETCH_RETRY_MS = 30000;
// A power of two, as libre's hash tables need.
constexpr uint32_t MAILBOX_BUCKETS = 1024;

struct svi_cmd_reg cmd_reg;

// Null for a setting that is missing, no string or empty, so that callers fall through to their
// default in all three cases.
const char *setting_str(const char *key)
{
	const struct odict_entry *e = settings_value(key);
	return e && odict_entry_type(e) == ODICT_STRING &&
	       *odict_entry_str(e) ? odict_entry_str(e) : nullptr;
}

bool mailbox_has_key(struct le *le, void *arg)
{
	return !strcmp(((const struct sms_mailbox *)le->data)->key,
		       (const char *)arg);
}


// Runs when the last reference goes. It does not unlink mb->le, so a mailbox has to be off its
// list by then; list_flush sees to that.
void mailbox_destructor(void *arg)
{
	struct sms_mailbox *mb = (struct sms_mailbox *)arg;
	hash_unlink(&mb->he);
	tmr_cancel(&mb->reconnect);
	if (sms.cli)
		net_cancel(sms.cli, mb);
	sms_channel_release(mb);
}

void free_all(void)
{
	list_flush(&sms.mailboxes);
	struct le *le;
	// Takes the head anew each time, so it ends only because sms_conv_free takes the conversation
	// off the list.
	while ((le = list_head(&sms.convs)))
		sms_conv_free((struct sms_conv *)le->data);
}

/* Step 5 of a fetch: the listed mailboxes, known ones kept with their
 * channels, in the service's order. */
void mailboxes_take(const struct odict *json)
{
	// Listed mailboxes move here one by one, so what is left in sms.mailboxes afterwards is what
	// the service no longer lists. A number listed twice is found again through the index and
	// moved to its later place, with the later entry's texts.
	struct list fresh = LIST_INIT;
	const struct odict *arr = json ? odict_get_arr(json, "mailboxes")
				       : nullptr;
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		const struct odict *m = odict_entry_container(e);
		const char *did = odict_get_str(m, "did");
		char key[SMS_KEY_SIZE];
		sms_number_key(key, did ? did : "");
		// The order matters: a missing did must give an empty key, which ends the test before
		// strlen sees null. A did of 23 characters still fits, one of 24 is skipped rather than
		// cut.
		if (!key[0] || strlen(did) >= SMS_DID_SIZE)
			continue;
		struct sms_mailbox *mb = sms_mailbox_find(key);
		if (mb)
			list_unlink(&mb->le);
		else {
			mb = (struct sms_mailbox *)mem_zalloc(sizeof(*mb),
							      mailbox_destructor);
			if (!mb)
				continue;
			tmr_init(&mb->reconnect);
			str_ncpy(mb->key, key, sizeof(mb->key));
			hash_append(sms.mailbox_index, hash_joaat_str(mb->key),
				    &mb->he, mb);
		}
		list_append(&fresh, &mb->le, mb);
		str_ncpy(mb->did, did, sizeof(mb->did));
		const char *label = odict_get_str(m, "label");
		const char *company = odict_get_str(m, "tenant_name");
		str_ncpy(mb->label, label ? label : "", sizeof(mb->label));
		str_ncpy(mb->company, company ? company : "",
			 sizeof(mb->company));
		// Starts from false on each fetch, so a known mailbox loses the right to send once "send"
		// is gone from its perms.
		mb->can_send = false;
		const struct odict *perms = odict_get_arr(m, "perms");
		for (struct le *p = perms ? list_head(&perms->lst) : nullptr; p;
		     p = p->next) {
			const struct odict_entry *pe = odict_entry_of(p);
			if (odict_entry_type(pe) == ODICT_STRING &&
			    !strcmp(odict_entry_str(pe), "send"))
				mb->can_send = true;
		}
	}
	list_flush(&sms.mailboxes);   /* those no longer listed */
	struct le *moved;
	while ((moved = list_head(&fresh))) {
		list_unlink(moved);
		list_append(&sms.mailboxes, moved, moved->data);
	}
	// Must follow the flush above: the destructor takes dropped mailboxes out of the index, and
	// only then does the lookup fail for their conversations. The next element is read before the
	// current one may be freed.
	struct le *le = list_head(&sms.convs);
	while (le) {
		struct sms_conv *c = (struct sms_conv *)le->data;
		le = le->next;
		if (!sms_mailbox_find(c->mailbox))
			sms_conv_free(c);
	}
}

/* Step 8 of a fetch, within the bound of live channels: the first
 * mailboxes in the service's order get one; a mailbox past the bound
 * lets its channel go. */
void channels_open(void)
{
	const uint32_t bound = sms_channels_bound();
	uint32_t n = 0;
	const char *first_without = nullptr;
	for (struct le *le = list_head(&sms.mailboxes); le && sms.enabled;) {
		struct sms_mailbox *mb = (struct sms_mailbox *)le->data;
		le = le->next;
		// With 300 mailboxes and a bound of 256, numbers 1 to 256 are live; the 257th becomes
		// first_without, and the warning below counts 300 - 256 - 1 = 43 after it.
		mb->live = n++ < bound;
		if (!mb->live) {
			// The timer and any request in progress are stopped as well, or they could bring back
			// the channel released here.
			tmr_cancel(&mb->reconnect);
			net_cancel(sms.cli, mb);
			sms_channel_release(mb);
			mb->down = "too_many_mailboxes";
			first_without = first_without ? first_without : mb->key;
		}
		else {
			// Clears only the reason set by this function; one that tells of a failed connection
			// stays.
			if (mb->down && !strcmp(mb->down, "too_many_mailboxes"))
				mb->down = nullptr;
			// A repeated fetch leaves open and opening channels alone.
			if (!mb->conn && !mb->opening)
				sms_channel_open(mb);
		}
	}
	if (first_without) {
		_warning("sms: %u mailboxes, live channels for the first %u: "
			 "none for %s and the %u after it\n", n, bound,
			 first_without, n - bound - 1);
		sms_emit_state();   /* they say why */
	}
	else
		_info("sms: %u mailboxes, live channels for up to %u\n", n,
		      bound);
}

void fetch_reply(const struct net_reply *r, void *arg)
{
	(void)arg;
	// Cleared before anything else, since fetch turns away while it is set and the retry below
	// would do nothing.
	sms.fetching = false;
	if (!sms.enabled)
		return;
	if (r->err || r->status != 200) {
		char why[NET_CAUSE_MAX];
		_warning("sms: mailboxes: %s %u\n",
			 net_failure_cause(why, sizeof(why), r->err, r->status,
					   nullptr),
			 r->status);
		if (r->status == 401)
			iam_token_rejected();
		sms_fetch_soon(FETCH_RETRY_MS);
		return;
	}
	mailboxes_take(r->json);
	// Notes go out in the order first asked for. Flushing those already waiting lets the new state
	// be told before the change, even if a change was pending.
	sms_notes_flush();
	sms_emit_state();
	sms_emit_changed();
	// Needs the merged list, to tell which queued messages still have a mailbox. Channels open
	// after it, when the queued messages are back in their conversations.
	sms_out_resume();
	channels_open();
}

// May run after a sign-out, which cannot recall the token request; the flags then stop it.
void fetch_token(int err, const char *token, void *arg)
{
	(void)arg;
	if (!sms.enabled || !sms.fetching)
		return;
	char *url = nullptr;
	if (!err)
		err = re_sdprintf(&url, "%s/api/v1/sms/mailboxes", sms_api_url());
	if (!err) {
		struct net_opts o = {};
		o.url = url;
		o.bearer = token;
		o.json = true;
		o.owner = &sms.fetching;
		err = net_send(sms.cli, &o, fetch_reply, nullptr);
	}
	mem_deref(url);
	if (!err)
		return;
	// No reply will come to clear the flag, so it is done here. EACCES schedules no retry, other
	// errors try again after FETCH_RETRY_MS.
	sms.fetching = false;
	if (err != EACCES)
		sms_fetch_soon(FETCH_RETRY_MS);
}

void fetch(void *arg)
{
	(void)arg;
	if (!sms.enabled || sms.fetching)
		return;
	sms.fetching = true;
	iam_token(fetch_token, nullptr);
}

struct sms_conv *conv_arg(const struct odict *args)
{
	const char *id = odict_get_str(args, "conversation");
	return id ? sms_conv_find(id) : nullptr;
}

} // namespace

int sms_request_page(struct sms_conv *c, const char *before)
{
	struct odict *f = nullptr;
	int err = odict_alloc(&f, 8);
	if (!err) {
		err = odict_add_str(f, "action", "request_msgs");
		err |= odict_add_str(f, "remote", c->remote);
		err |= odict_add_int(f, "limit", SMS_PAGE);
		if (before)
			err |= odict_add_str(f, "before_msg_id", before);
	}
	if (!err)
		err = sms_channel_send(c->mailbox, f);
	mem_deref(f);
	// Marked only once the frame was taken for sending: requesting holds back further pages, so a
	// failed send must leave it as it was.
	if (!err) {
		c->requesting = true;
		c->asked_older = before != nullptr;
	}
	return err;
}

namespace {

int cmd_state(const struct odict *args, struct odict **data,
	      const char **error)
{
	(void)args;
	(void)error;
	int err = odict_alloc(data, 4);
	return err ? err : sms_state_encode(*data);
}

int cmd_list(const struct odict *args, struct re_printf *pf,
	     const char **error)
{
	(void)args;
	(void)error;
	return sms_list_print(pf);
}

// Prints what is held at once, without waiting for the page it may ask for.
int cmd_messages(const struct odict *args, struct re_printf *pf,
		 const char **error)
{
	struct sms_conv *c = conv_arg(args);
	if (!c)
		return sms_refuse(error, "not_found", ENOENT);
	/* a page too large to take is asked for again by the user only */
	if (!c->loaded && !c->requesting && !c->refused)
		(void)sms_request_page(c, nullptr);
	return sms_msgs_print(pf, c);
}

/* Older messages than the oldest held; with "newer", the latest again
 * for a window that went back (the user came back down). */
int cmd_more(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)data;
	struct sms_conv *c = conv_arg(args);
	if (!c)
		return sms_refuse(error, "not_found", ENOENT);
	bool newer = false;
	(void)odict_get_bool(args, "newer", &newer);
	// One page at a time: a request during another succeeds without doing anything, as does
	// "newer" when the window already reaches the present.
	if (c->requesting || (newer && !c->behind))
		return 0;
	if (newer)
		return sms_request_page(c, nullptr)
		       ? sms_refuse(error, "not_connected", ENOTCONN) : 0;
	const struct le *first = list_head(&c->msgs);
	const struct sms_msg *oldest = first ? (struct sms_msg *)first->data
					     : nullptr;
	// A message whose msg_id equals its client uuid was sent here and the service does not know
	// that id, so it can't mark a place. With such a message first, or none held, before is null
	// and the latest page is asked for.
	const char *before = oldest && strcmp(oldest->msg_id,
					      oldest->client_uuid)
			     ? oldest->msg_id : nullptr;
	const int err = sms_request_page(c, before);
	return err ? sms_refuse(error, "not_connected", ENOTCONN) : 0;
}

int cmd_read(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)data;
	struct sms_conv *c = conv_arg(args);
	if (!c || !sms_mailbox_find(c->mailbox))
		return sms_refuse(error, "not_found", ENOENT);
	if (!c->unread)
		return 0;
	struct odict *f = nullptr;
	// Telling the service is best effort: without memory or a channel the count here is still set
	// to 0 and the command succeeds.
	if (!odict_alloc(&f, 4)) {
		int err = odict_add_str(f, "action", "mark_read");
		err |= odict_add_str(f, "dst", c->remote);
		if (!err)
			(void)sms_channel_send(c->mailbox, f);
		mem_deref(f);
	}
	sms_conv_set_unread(c, 0);
	sms_emit_changed();
	return 0;
}

// The second member is a handler that fills a dictionary, the third one that prints its reply
// straight to the output; each command has one of them.
const struct svi_cmd cmd_table[] = {
	{"sms.state", cmd_state},
	{"sms.list", nullptr, cmd_list},
	{"sms.messages", nullptr, cmd_messages},
	{"sms.more", cmd_more},
	{"sms.read", cmd_read},
	{"sms.send", sms_cmd_send},
	{"sms.search", sms_cmd_search},
};

void done_h(void *arg)
{
	(void)arg;
	// Taken out of the state before the call, so done is called at most once for each shutdown.
	void (*done)(void) = sms.shutdown_done;
	sms.shutdown_done = nullptr;
	if (done)
		done();
}

} // namespace

// The start configuration wins over the user's setting, and that over the built-in address; empty
// values count as unset.
const char *sms_api_url(void)
{
	const char *u = odict_get_str(core_config(), "sms_api_url");
	if (str_isset(u))
		return u;
	const char *s = setting_str("sms.api_url");
	return s ? s : default_api_url;
}

const char *sms_mms_url(void)
{
	const char *u = odict_get_str(core_config(), "sms_mms_url");
	if (str_isset(u))
		return u;
	const char *s = setting_str("sms.mms_url");
	return s ? s : "https://app.sulvan.com/client/chat-mms-send.php";
}

void sms_fetch_soon(uint64_t delay_ms)
{
	if (sms.enabled)
		svc_tmr_start(&sms.fetch_tmr, "sms.fetch", delay_ms, fetch,
			      nullptr);
}

uint32_t sms_unread_total(void)
{
	return sms.unread;
}

// A null key finds nothing. The hash only picks the bucket; mailbox_has_key compares the whole
// key, so colliding numbers stay apart.
struct sms_mailbox *sms_mailbox_find(const char *key)
{
	struct le *le = key ? hash_lookup(sms.mailbox_index,
					  hash_joaat_str(key), mailbox_has_key,
					  (void *)key) : nullptr;
	return le ? (struct sms_mailbox *)le->data : nullptr;
}

void sms_iam_changed(bool signed_in)
{
	// A repeated notice changes nothing, so it neither fetches again nor frees what is held.
	if (signed_in == sms.enabled)
		return;
	sms.enabled = signed_in;
	sms_notes_flush();
	if (signed_in)
		sms_fetch_soon(0);
	else {
		tmr_cancel(&sms.fetch_tmr);
		net_cancel(sms.cli, &sms.fetching);
		// Without this the fetch after the next sign-in would be turned away as already running.
		sms.fetching = false;
		free_all();
		sms_search_clear();
		sms_out_pause();
		sms_emit_changed();
	}
	sms_emit_state();
}

int sms_init(void)
{
	memset(&sms, 0, sizeof(sms));
	list_init(&sms.mailboxes);
	list_init(&sms.convs);
	list_init(&sms.outbox);
	tmr_init(&sms.fetch_tmr);
	tmr_init(&sms.done_tmr);
	int err = hash_alloc(&sms.mailbox_index, MAILBOX_BUCKETS);
	if (!err)
		err = sms_model_init();
	if (err) {
		sms.mailbox_index = (struct hash *)mem_deref(sms.mailbox_index);
		return err;
	}
	const char *ca = core_cafile();
	err = net_client_alloc(&sms.cli, ca);
	if (err && str_isset(ca)) {
		_warning("sms: cannot load CA file %s (%m)\n", ca, err);
		err = net_client_alloc(&sms.cli, nullptr);
	}
	if (err) {
		sms_model_close();
		sms.mailbox_index = (struct hash *)mem_deref(sms.mailbox_index);
		return err;
	}
	// Comes after everything that can fail, so the error paths above have no commands to
	// unregister.
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	sms_out_load();
	if (iam_signed_in()) {
		sms.enabled = true;
		sms_fetch_soon(0);
		sms_emit_state();
	}
	return 0;
}

void sms_close(void)
{
	svi_cmd_unregister(&cmd_reg);
	sms.enabled = false;
	tmr_cancel(&sms.fetch_tmr);
	tmr_cancel(&sms.done_tmr);
	sms_notes_cancel();
	sms.shutdown_done = nullptr;
	// Before the client and the indexes go: freeing a mailbox cancels its requests on sms.cli and
	// unlinks it from mailbox_index.
	free_all();
	sms_out_clear();
	sms_search_clear();
	sms.cli = (struct net_client *)mem_deref(sms.cli);
	sms_model_close();
	sms.mailbox_index = (struct hash *)mem_deref(sms.mailbox_index);
}

void sms_shutdown(sms_shutdown_h *done)
{
	sms.enabled = false;
	tmr_cancel(&sms.fetch_tmr);
	sms_notes_cancel();
	sms.shutdown_done = done;
	// Has to come before free_all, which releases the mailboxes and their channels.
	sms_channels_shutdown();   /* counts the channels that close */
	free_all();
	// Nothing left to wait for: done is still called from the timer, not from inside this call.
	if (!sms.closing)
		tmr_start(&sms.done_tmr, 0, done_h, nullptr);
}

void sms_channels_closed(void)
{
	// With three channels closing, the count goes 3, 2, 1, 0 and the last one starts the timer.
	// The first test keeps a call at 0 from wrapping the unsigned count.
	if (sms.closing && !--sms.closing)
		tmr_start(&sms.done_tmr, 0, done_h, nullptr);
}
