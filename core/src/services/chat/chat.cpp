// The chat client: the user's company chat kept in step with the
// service. A sync cycle pulls the service's changes after a cursor, one
// request at a time, on a kick, a poll or a retry with back-off; the
// provisioned configuration switches chat on and signals new activity.
#include "cmd.h"
#include "core.h"
#include "corefeatures.h"
#include "events.h"
#include "services/client.h"
#include "services/chat/chat_int.h"
#include "services/clock.h"
#include "services/net/urlpath.h"
#include "services/prov/prov.h"
#include "store.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps a local copy of the conversations by running one cycle at a time. chat_config switches
// chat on and kicks; the timer runs cycle, which sets busy and hands over to the operation queue
// or, when that is empty, to chat_pull. pull_reply merges the answer, moves the cursor and ends
// the cycle through chat_cycle_finish, while failures go to chat_cycle_fail; both clear busy and
// decide about the next run. The list and message commands answer from the local copy at once;
// history and link refreshes run beside the cycle and report through "chat.changed".
constexpr uint32_t BACKOFF_FIRST_S = 5;
constexpr uint32_t BACKOFF_MAX_S = 300;
constexpr int64_t POLL_MAX_S = 3600;
constexpr int64_t LIMIT_DEFAULT = 50;
constexpr uint64_t LINK_REFRESH_S = 60;
constexpr int64_t LINK_MARGIN_S = 60;

struct svc_client client;

void tell_changed(uint32_t unread)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "chat.changed"))
		return;
	(void)odict_add_int(ev, "unread", unread);
	core_event_send(ev);
}

void cycle(void *arg);

} // namespace

void chat_changed(void)
{
	// Recounted before the write, as chat_recount sets each conversation's "unread" and the file
	// should hold the new values.
	const uint32_t unread = chat_recount();
	chat_state_write();
	tell_changed(unread);
}

void chat_kick(uint64_t delay_ms)
{
	if (!chat.enabled)
		return;
	// Kicks during a cycle only leave a mark, so however many arrive, chat_cycle_finish starts a
	// single further cycle for them.
	if (chat.busy) {
		chat.again = true;
		return;
	}
	svc_tmr_start(&chat.cycle, "chat", delay_ms, cycle, nullptr);
}

void chat_cycle_fail(void)
{
	chat.busy = false;
	chat_state_write();
	// Doubles from 5 s up to the cap: 5, 10, 20, 40, 80, 160, then 300, as 320 would exceed it.
	// Only chat_cycle_finish sets it back to 0.
	chat.backoff_s = !chat.backoff_s ? BACKOFF_FIRST_S
			 : chat.backoff_s * 2 < BACKOFF_MAX_S ? chat.backoff_s * 2
			 : BACKOFF_MAX_S;
	svc_tmr_start(&chat.cycle, "chat",
		      prov_retry_ms((uint64_t)chat.backoff_s * 1000), cycle,
		      nullptr);
}

void chat_cycle_finish(void)
{
	// Must be cleared before the chat_kick below, which would otherwise just set again and leave
	// no timer running.
	chat.busy = false;
	chat_state_write();
	chat.backoff_s = 0;
	if (chat.again || chat.ops.head) {
		chat.again = false;
		chat_kick(0);
		return;
	}
	// Without a positive "chat_poll_s" no timer is armed, and the next cycle waits for a kick. A
	// value of 7200 is cut to 3600 s.
	int64_t poll = 0;
	if (odict_get_i64(core_config(), "chat_poll_s", &poll) && poll > 0)
		svc_tmr_start(&chat.cycle, "chat",
			      (uint64_t)(poll < POLL_MAX_S ? poll : POLL_MAX_S) *
				      1000, cycle, nullptr);
}

namespace {

void tell_message(const struct chat_conv *c, const struct chat_msg *m)
{
	struct odict *ev = nullptr, *out = nullptr;
	if (chat_msg_output(&out, m) || core_event_alloc(&ev, "chat.message")) {
		mem_deref(out);
		return;
	}
	(void)odict_add_str(ev, "conversation", c->id);
	(void)odict_add_str(ev, "as", chat_conv_as(c));
	(void)odict_add_obj(ev, "message", out);
	mem_deref(out);
	core_event_send(ev);
}

/* The local "new:" conversation with the peer of c, when there is one. */
struct chat_conv *local_twin(const struct chat_conv *c)
{
	const char *peer = chat_conv_peer(c);
	if (!peer)
		return nullptr;
	char id[CHAT_CONV_ID_SIZE];
	chat_local_id(id, sizeof(id), peer, chat_conv_as(c));
	struct chat_conv *twin = chat_conv_find(id);
	// c can itself be the local conversation, which must not be merged into itself.
	return twin != c ? twin : nullptr;
}

void apply_conversation(const struct odict *co, bool was_synced)
{
	const char *id = odict_get_str(co, "id");
	if (!id)
		return;
	char key[CHAT_CONV_ID_SIZE];
	// Cut to the size of a stored id, so that the lookup and the add use the same key.
	str_ncpy(key, id, sizeof(key));
	struct chat_conv *c = chat_conv_find(key);
	if (!c)
		c = chat_conv_add(key);
	/* The user's read position only goes forward: a document that lags
	 * behind a read mark (or gives none) does not make read messages
	 * unread again. */
	int64_t read = 0, pulled = 0;
	// Fetched before chat_conv_set replaces the object. With 42 here and 40 in the document, 42 is
	// put back below.
	if (c)
		(void)odict_get_i64(c->obj, "read_seq", &read);
	if (!c || chat_conv_set(c, co))
		return;
	(void)odict_get_i64(c->obj, "read_seq", &pulled);
	if (read > pulled)
		(void)chat_set_int(c->obj, "read_seq", read);
	struct chat_conv *twin = local_twin(c);
	if (twin) {
		// The messages move over first, so the local conversation holds none of them when it is
		// removed.
		chat_msgs_take(c, twin);
		chat_conv_remove(twin);
	}
	const struct odict *msgs = odict_get_arr(co, "messages");
	for (struct le *le = msgs ? msgs->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		struct chat_msg *m = nullptr;
		const bool created = chat_msg_insert(
			c, odict_entry_container(e), &m);
		bool deleted = false;
		if (m)
			(void)odict_get_bool(m->obj, "deleted", &deleted);
		// Only news is announced: the first pull after an empty start brings old messages, a
		// repeated document creates nothing, and deleted messages and the user's own need no
		// notice.
		if (created && m && was_synced && !deleted && !chat_msg_mine(m))
			tell_message(c, m);
	}
}

void pull_reply(int err, uint16_t status, const struct odict *json,
		const char *etag, void *arg)
{
	(void)etag;
	(void)arg;
	if (err || status != 200 || !json) {
		// A 403 switches chat off. chat_cycle_fail still arms its timer, but cycle returns at once
		// while chat is off; a configuration with "chat_seq" switches it on again.
		if (!err && status == 403)
			chat.enabled = false;
		chat_cycle_fail();
		return;
	}
	const char *me = odict_get_str(json, "me");
	// Set before chat_mine_set, which falls back to me when the reply lists no addresses.
	if (me)
		str_ncpy(chat.me, me, sizeof(chat.me));
	chat_mine_set(odict_get_arr(json, "mine"));
	// Taken before synced is set below, so every conversation of a first pull sees false.
	const bool was_synced = chat.synced;
	const struct odict *convs = odict_get_arr(json, "conversations");
	for (struct le *le = convs ? convs->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_OBJECT)
			apply_conversation(odict_entry_container(e), was_synced);
	}
	// A missing or non-positive cursor becomes 0, which makes the next pull ask with since=0.
	int64_t cursor = 0;
	chat.cursor = odict_get_i64(json, "cursor", &cursor) && cursor > 0
			      ? (uint64_t)cursor : 0;
	chat.synced = true;
	chat_changed();
	chat_cycle_finish();
}

void cycle(void *arg)
{
	(void)arg;
	if (!chat.enabled || chat.busy)
		return;
	chat.busy = true;
	// Queued operations go before a pull; chat_cycle_finish kicks again at once while some remain.
	if (chat.ops.head)
		chat_op_process();
	else
		chat_pull();
}

} // namespace

void chat_pull(void)
{
	char path[64];
	(void)re_snprintf(path, sizeof(path), "/v1/chat?since=%llu",
			  (unsigned long long)chat.cursor);
	// A request that cannot start gets no pull_reply, so the cycle is ended here; otherwise busy
	// would stay set.
	if (prov_request("GET", path, nullptr, pull_reply, nullptr))
		chat_cycle_fail();
}

namespace {

// Compares in order, so the same addresses in another order count as different. The final count
// check catches an array that is a shorter prefix of chat.mine.
bool mine_differs(const struct odict *arr)
{
	size_t n = 0;
	for (struct le *le = arr->lst.head; le; le = le->next, n++) {
		const struct odict_entry *e = odict_entry_of(le);
		if (n >= chat.nmine || odict_entry_type(e) != ODICT_STRING ||
		    strcmp(odict_entry_str(e), chat.mine[n]))
			return true;
	}
	return n != chat.nmine;
}

void chat_config(const struct odict *cfg)
{
	const bool was = chat.enabled;
	int64_t seq = 0;
	// "chat_seq" doubles as the switch: a configuration without it turns chat off.
	if (!odict_get_i64(cfg, "chat_seq", &seq)) {
		chat.enabled = false;
		/* A stop cancels the request in flight without its reply; the
		 * operations stay queued until chat comes back. */
		chat.busy = chat.again = false;
		if (was)
			tell_changed(chat_recount());
		return;
	}
	const bool files_was = chat.files;
	chat.files = false;
	(void)odict_get_bool(cfg, "chat_files", &chat.files);
	chat.enabled = true;
	const struct odict *partners = odict_get_arr(cfg, "chat_partners");
	if (!json_same(partners, chat.partners)) {
		mem_deref(chat.partners);
		chat.partners = nullptr;
		if (partners)
			(void)odict_dup(&chat.partners, partners);
		tell_changed(chat_recount());
	}
	const struct odict *mine = odict_get_arr(cfg, "chat_mine");
	if (mine && mine_differs(mine)) {
		chat_mine_set(mine);
		// Falls through to the kick below, as other addresses of the user call for a pull whatever
		// the cursor says.
		chat_changed();
	}
	else if ((uint64_t)seq == chat.cursor && chat.synced && !chat.ops.head) {
		if (!was || files_was != chat.files)
			tell_changed(chat_recount());
		return;
	}
	chat_kick(0);
}

void chat_forget(void)
{
	chat_state_clear();
	(void)store_remove("chat.json");
	tell_changed(0);
}

/* History and link refreshes: their replies only add messages. */
void history_reply(int err, uint16_t status, const struct odict *json,
		   const char *etag, void *arg)
{
	(void)etag;
	// The request carries the id and not a pointer, because the conversation may be removed before
	// the reply comes.
	struct chat_conv *c = chat_conv_find((const char *)arg);
	if (err || status != 200 || !json || !c)
		return;
	const struct odict *msgs = odict_get_arr(json, "messages");
	for (struct le *le = msgs ? msgs->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_OBJECT)
			(void)chat_msg_insert(c, odict_entry_container(e),
					      nullptr);
	}
	chat_changed();
}

void history_get(const struct chat_conv *c, uint64_t before, uint64_t limit)
{
	if (!net_path_segment_ok(c->id))
		return;
	// Room for the longest id: 271 characters, 33 of fixed text, two numbers of up to 20 digits
	// and the terminator make 345 of 368 bytes.
	char path[CHAT_CONV_ID_SIZE + 96], *id = nullptr;
	(void)re_snprintf(path, sizeof(path),
			  "/v1/chat/%s/messages?before=%llu&limit=%llu", c->id,
			  (unsigned long long)before,
			  (unsigned long long)limit);
	if (str_dup(&id, c->id))
		return;
	(void)prov_request_owned("GET", path, nullptr, history_reply, id);
	mem_deref(id);
}

/* Whether an attachment link of m expires within the margin. */
bool link_expiring(const struct chat_msg *m)
{
	const struct odict *atts = odict_get_arr(m->obj, "attachments");
	const int64_t limit = svc_now_s() + LINK_MARGIN_S;
	for (struct le *le = atts ? atts->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const char *url = odict_entry_type(e) == ODICT_OBJECT
			? odict_get_str(odict_entry_container(e), "url")
			: nullptr;
		// Looks for a parameter named exactly exp: the character before must be ? or &, so "texp="
		// does not match, and a match at the very start has no character before it to read. With
		// the clock at 1000 the limit is 1060, so exp=1059 counts as expiring and exp=1060 does
		// not.
		for (const char *p = url; p && (p = strstr(p, "exp=")); p += 4) {
			if (p == url || (p[-1] != '?' && p[-1] != '&'))
				continue;
			if (strtoll(p + 4, nullptr, 10) < limit)
				return true;
		}
	}
	return false;
}

int cmd_messages(const struct odict *args, struct odict **data,
		 const char **error)
{
	const char *id = odict_get_str(args, "conversation");
	struct chat_conv *c = id ? chat_conv_find(id) : nullptr;
	if (!c) {
		*error = "not_found";
		return ENOENT;
	}
	int64_t limit = 0, before = 0;
	if (!odict_get_i64(args, "limit", &limit) || limit < 1 || limit > 200)
		limit = LIMIT_DEFAULT;
	(void)odict_get_i64(args, "before", &before);
	size_t n = 0;
	auto candidate = [&](const struct chat_msg *m) {
		// Pending messages have seq 0 and no place in the sequence, so they appear only when no
		// "before" is given.
		return before <= 0 ||
		       (m->seq > 0 && m->seq < (uint64_t)before);
	};
	for (struct le *le = c->msgs.head; le; le = le->next)
		n += candidate((const struct chat_msg *)le->data);
	// Keeps the newest ones, as the list runs from old to new: with 70 candidates and a limit of
	// 50, the first 20 are passed over.
	size_t skip = n > (size_t)limit ? n - (size_t)limit : 0;
	uint64_t lo = 0, hi = 0;
	bool expiring = false;
	struct odict *arr = nullptr;
	int err = odict_alloc(&arr, 64);
	size_t index = 0;
	for (struct le *le = c->msgs.head; !err && le; le = le->next) {
		const struct chat_msg *m = (const struct chat_msg *)le->data;
		if (!candidate(m) || (skip && skip--))
			continue;
		struct odict *out = nullptr;
		char key[24];
		(void)re_snprintf(key, sizeof(key), "%zu", index++);
		err = chat_msg_output(&out, m);
		if (!err)
			err = odict_add_obj(arr, key, out);
		mem_deref(out);
		if (m->seq) {
			lo = lo ? (m->seq < lo ? m->seq : lo) : m->seq;
			hi = m->seq > hi ? m->seq : hi;
			expiring |= link_expiring(m);
		}
	}
	if (!err)
		err = odict_alloc(data, 2);
	if (!err) {
		err = odict_add_arr(*data, "messages", arr);
		// lo is the lowest sequence returned, so "more" can be true even when the older messages
		// are not held locally. With only pending messages lo stays 0 and "more" is false.
		err |= odict_add_bool(*data, "more", lo > 1);
	}
	mem_deref(arr);
	if (err)
		return err;
	// The local copy ran short, so the missing part is requested: with 30 found of 50, the 20
	// before lo. They miss this answer; "chat.changed" tells the caller to ask again.
	if (lo >= 2 && n < (size_t)limit && strncmp(c->id, "new:", 4))
		history_get(c, lo, (uint64_t)limit - n);
	const uint64_t now = svc_mono_ms() / 1000;
	if (hi && expiring &&
	    (!c->refreshed_s || now - c->refreshed_s >= LINK_REFRESH_S)) {
		// 0 stands for never refreshed, so a refresh in the first second of the clock is stored as
		// 1.
		c->refreshed_s = now ? now : 1;
		// "before" is exclusive, so hi + 1 takes in message hi too.
		history_get(c, hi + 1, (uint64_t)limit);
	}
	return 0;
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)args;
	(void)error;
	struct odict *mine = nullptr, *convs = nullptr, *none = nullptr;
	// Comes before the copies below, which take over the "unread" it sets in each conversation.
	const uint32_t unread = chat_recount();
	int err = odict_alloc(data, 16);
	err |= odict_alloc(&mine, CHAT_MINE_MAX);
	err |= odict_alloc(&convs, 16);
	err |= odict_alloc(&none, 1);
	char key[24];
	for (size_t i = 0; !err && i < chat.nmine; i++) {
		(void)re_snprintf(key, sizeof(key), "%zu", i);
		err = odict_add_str(mine, key, chat.mine[i]);
	}
	size_t index = 0;
	for (struct le *le = chat.convs.head; !err && le; le = le->next) {
		const struct chat_conv *c = (const struct chat_conv *)le->data;
		struct odict *co = nullptr, *last = nullptr;
		err = odict_dup(&co, c->obj);
		const struct chat_msg *lm = c->msgs.tail
			? (const struct chat_msg *)c->msgs.tail->data : nullptr;
		const char *peer = chat_conv_peer(c);
		if (!err) {
			// Existing members are deleted first, so the local id and the worked-out addresses
			// replace them and do not stand beside them.
			odict_entry_del(co, "id");
			odict_entry_del(co, "as");
			err = odict_add_str(co, "id", c->id);
			if (peer) {
				odict_entry_del(co, "peer");
				err |= odict_add_str(co, "peer", peer);
			}
			err |= odict_add_str(co, "as", chat_conv_as(c));
		}
		if (!err && lm && !(err = chat_msg_output(&last, lm))) {
			odict_entry_del(co, "last");
			err = odict_add_obj(co, "last", last);
			int64_t at = 0;
			// A pending message is not yet in the service's "last_at", so its own creation time is
			// used.
			if (!lm->seq && odict_get_i64(lm->obj, "created_at", &at)) {
				odict_entry_del(co, "last_at");
				err |= odict_add_int(co, "last_at", at);
			}
		}
		(void)re_snprintf(key, sizeof(key), "%zu", index++);
		if (!err)
			err = odict_add_obj(convs, key, co);
		mem_deref(last);
		mem_deref(co);
	}
	if (!err) {
		err = odict_add_str(*data, "me", chat.me);
		err |= odict_add_arr(*data, "mine", mine);
		err |= odict_add_arr(*data, "partners",
				     chat.partners ? chat.partners : none);
		err |= odict_add_bool(*data, "synced", chat.synced);
		err |= odict_add_bool(*data, "enabled", chat.enabled);
		err |= odict_add_bool(*data, "files", chat.files);
		err |= odict_add_int(*data, "unread", unread);
		err |= odict_add_arr(*data, "conversations", convs);
	}
	mem_deref(mine);
	mem_deref(convs);
	mem_deref(none);
	// The errors were joined with |=, which can yield a meaningless number, so every failure is
	// reported as ENOMEM.
	return err ? ENOMEM : 0;
}

int cmd_sync(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)args;
	(void)data;
	if (!chat.enabled) {
		*error = "not_active";
		return EINVAL;
	}
	// Success means only that a cycle was asked for; its results arrive later as events.
	chat_kick(0);
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"chat.list", cmd_list},
	{"chat.messages", cmd_messages},
	{"chat.send", chat_cmd_send},
	{"chat.read", chat_cmd_read},
	{"chat.edit", chat_cmd_edit},
	{"chat.delete", chat_cmd_delete},
	{"chat.sync", cmd_sync},
};

} // namespace

int chat_init(void)
{
	chat_state_clear();
	tmr_init(&chat.cycle);
	// Loaded before the client starts, so that chat_config compares the configuration with the
	// restored cursor and addresses.
	chat_state_load();
	svc_client_start(&client, cmd_table, ARRAY_SIZE(cmd_table),
			 chat_config, chat_forget);
	return 0;
}

void chat_close(void)
{
	(void)svc_client_stop(&client);
	// Unlike chat_forget, this does not remove "chat.json", which chat_init reads at the next
	// start.
	chat_state_clear();
}
