// The chat client's conversations and messages, their order, unread
// counts, and the state file that keeps them across restarts.
#include "services/chat/chat_int.h"
#include "store.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The one instance shared by the commands, the queue and the sync cycle. Nothing here takes a
// lock, so all of them must run on the same thread.
struct chat_state chat;

namespace {

const char STATE_FILE[] = "chat.json";

// Takes the message out of both its conversation's list and the id table, so releasing it is all a
// removal needs. An element that was never linked is left alone, which chat_msg_insert relies on
// when it fails halfway.
void msg_destructor(void *arg)
{
	struct chat_msg *m = (struct chat_msg *)arg;
	list_unlink(&m->le);
	hash_unlink(&m->hle);
	mem_deref(m->obj);
}

void op_destructor(void *arg)
{
	struct chat_op *op = (struct chat_op *)arg;
	list_unlink(&op->le);
	mem_deref(op->obj);
}

// Flushing the list releases each message still held, which also removes it from chat.ids.
// Messages that are to survive must be moved out first with chat_msgs_take.
void conv_destructor(void *arg)
{
	struct chat_conv *c = (struct chat_conv *)arg;
	list_unlink(&c->le);
	list_flush(&c->msgs);
	mem_deref(c->obj);
}

/* A copy of obj without the members named in skip. */
int copy_without(struct odict **out, const struct odict *obj,
		 const char *const *skip, size_t nskip)
{
	struct odict *o = nullptr;
	int err = odict_alloc(&o, 16);
	for (struct le *le = obj ? obj->lst.head : nullptr; !err && le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		bool skipped = false;
		for (size_t i = 0; i < nskip; i++)
			skipped |= !strcmp(odict_entry_key(e), skip[i]);
		if (!skipped)
			err = odict_copy_entry(o, odict_entry_key(e), e);
	}
	// out is written only on success, so a caller can keep its old object when the copy fails.
	if (err) {
		mem_deref(o);
		return err;
	}
	*out = o;
	return 0;
}

// A missing, zero or negative number gives 0, which means pending throughout.
uint64_t seq_of(const struct odict *o)
{
	int64_t v = 0;
	return odict_get_i64(o, "seq", &v) && v > 0 ? (uint64_t)v : 0;
}

// Different ids can share a hash bucket, so the full id is compared.
bool id_is(struct le *le, void *arg)
{
	return !strcmp(((const struct chat_msg *)le->data)->id,
		       (const char *)arg);
}

} // namespace

// The table is made by the first insert, so before that nothing can be found. convp must not be
// null and is written only on a hit.
struct chat_msg *chat_msg_find(const char *id, struct chat_conv **convp)
{
	if (!chat.ids)
		return nullptr;
	struct le *le = hash_lookup(chat.ids, hash_joaat_str(id), id_is,
				    (void *)id);
	struct chat_msg *m = le ? (struct chat_msg *)le->data : nullptr;
	if (m)
		*convp = m->conv;
	return m;
}

namespace {

/* Message order (confirmed by seq, then pending in their order), then
 * the oldest confirmed messages beyond the limit dropped. */
void sort_and_trim(struct chat_conv *c)
{
	// The messages are collected first because relinking them while walking the list would break
	// the walk.
	std::vector<struct chat_msg *> v;
	for (struct le *le = c->msgs.head; le; le = le->next)
		v.push_back((struct chat_msg *)le->data);
	// Pending messages count as the largest number and so go last, and the stable sort keeps them
	// in sending order. Seqs 5, 0 (a), 3, 0 (b) become 3, 5, a, b.
	std::stable_sort(v.begin(), v.end(), [](const chat_msg *a,
						 const chat_msg *b) {
		const uint64_t ka = a->seq ? a->seq : UINT64_MAX;
		const uint64_t kb = b->seq ? b->seq : UINT64_MAX;
		return ka < kb;
	});
	for (struct chat_msg *m : v) {
		list_unlink(&m->le);
		list_append(&c->msgs, &m->le, m);
	}
	while (list_count(&c->msgs) > CHAT_MSGS_MAX) {
		struct chat_msg *first = (struct chat_msg *)c->msgs.head->data;
		// Pending messages are never trimmed, as their sends are still queued. Once one is at the
		// head there are no confirmed ones left, so the list may stay above the limit.
		if (!first->seq)
			break;
		mem_deref(first);
	}
}

bool is_mine(const char *from)
{
	if (!str_isset(from))
		return false;
	if (!strcmp(from, chat.me))
		return true;
	for (size_t i = 0; i < chat.nmine; i++)
		if (!strcmp(from, chat.mine[i]))
			return true;
	return false;
}


// Builds the whole file content from memory. The objects of messages and operations still belong
// to chat; only the containers made here are released.
int state_object(struct odict **out)
{
	struct odict *o = nullptr, *mine = nullptr, *convs = nullptr,
		     *ops = nullptr;
	int err = odict_alloc(&o, 8);
	err |= odict_alloc(&mine, CHAT_MINE_MAX);
	err |= odict_alloc(&convs, 16);
	err |= odict_alloc(&ops, 8);
	char index[24];
	for (size_t i = 0; !err && i < chat.nmine; i++) {
		(void)re_snprintf(index, sizeof(index), "%zu", i);
		err = odict_add_str(mine, index, chat.mine[i]);
	}
	size_t oi = 0;
	for (struct le *le = chat.ops.head; !err && le; le = le->next) {
		(void)re_snprintf(index, sizeof(index), "%zu", oi++);
		err = odict_add_obj(ops, index, ((struct chat_op *)le->data)->obj);
	}
	size_t ci = 0;
	for (struct le *cl = chat.convs.head; !err && cl; cl = cl->next) {
		const struct chat_conv *c = (const struct chat_conv *)cl->data;
		struct odict *co = nullptr, *msgs = nullptr;
		// The id comes from c->id, and the messages from the live list, so members of those names
		// in the object are left out to avoid having them twice.
		static const char *const skip[] = {"id", "messages"};
		err = copy_without(&co, c->obj, skip, 2);
		err |= odict_alloc(&msgs, 16);
		if (!err)
			err = odict_add_str(co, "id", c->id);
		size_t mi = 0;
		for (struct le *ml = c->msgs.head; !err && ml; ml = ml->next) {
			(void)re_snprintf(index, sizeof(index), "%zu", mi++);
			err = odict_add_obj(msgs, index,
					    ((struct chat_msg *)ml->data)->obj);
		}
		if (!err)
			err = odict_add_arr(co, "messages", msgs);
		(void)re_snprintf(index, sizeof(index), "%zu", ci++);
		if (!err)
			err = odict_add_obj(convs, index, co);
		mem_deref(co);
		mem_deref(msgs);
	}
	if (!err) {
		err = odict_add_int(o, "version", 1);
		err |= odict_add_str(o, "me", chat.me);
		err |= odict_add_arr(o, "mine", mine);
		err |= odict_add_int(o, "cursor", (int64_t)chat.cursor);
		err |= odict_add_bool(o, "synced", chat.synced);
		err |= odict_add_arr(o, "conversations", convs);
		err |= odict_add_arr(o, "ops", ops);
	}
	mem_deref(mine);
	mem_deref(convs);
	mem_deref(ops);
	if (err) {
		mem_deref(o);
		return err ? err : ENOMEM;
	}
	*out = o;
	return 0;
}

} // namespace

struct chat_conv *chat_conv_find(const char *id)
{
	for (struct le *le = chat.convs.head; le; le = le->next) {
		struct chat_conv *c = (struct chat_conv *)le->data;
		if (!strcmp(c->id, id))
			return c;
	}
	return nullptr;
}

// Does not look for an existing conversation with this id; send_conversation and accepted() search
// first. The list owns the result, so callers do not release it.
struct chat_conv *chat_conv_add(const char *id)
{
	struct chat_conv *c = (struct chat_conv *)mem_zalloc(sizeof(*c),
							      conv_destructor);
	if (!c || odict_alloc(&c->obj, 16)) {
		mem_deref(c);
		return nullptr;
	}
	str_ncpy(c->id, id, sizeof(c->id));
	list_append(&chat.convs, &c->le, c);
	return c;
}

void chat_conv_remove(struct chat_conv *c)
{
	mem_deref(c);
}

int chat_conv_set(struct chat_conv *c, const struct odict *obj)
{
	static const char *const skip[] = {"messages", "more"};
	struct odict *o = nullptr;
	// The copy is made before the old object is released, so a failure leaves the conversation as
	// it was. Messages are kept in c->msgs and not in the object.
	const int err = copy_without(&o, obj, skip, 2);
	if (err)
		return err;
	mem_deref(c->obj);
	c->obj = o;
	return 0;
}

const char *chat_conv_as(const struct chat_conv *c)
{
	const char *as = odict_get_str(c->obj, "as");
	return str_isset(as) ? as : chat.me;
}

// The first member whose address is not the user's own in this conversation. With own A, members A
// and B give B; members A and A, a chat with oneself, give A; no addresses give null. The result
// points into the conversation's object.
const char *chat_conv_peer(const struct chat_conv *c)
{
	const char *own = chat_conv_as(c);
	const char *same = nullptr;
	const struct odict *members = odict_get_arr(c->obj, "members");
	for (struct le *le = members ? members->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		const char *a = odict_get_str(odict_entry_container(e),
					      "address");
		if (!a)
			continue;
		if (strcmp(a, own))
			return a;
		same = a;
	}
	return same;
}

// Adds a message or replaces the one with the same id, moving it to c if it was elsewhere. True
// means newly created; false means either replaced or failed. Without an "id" nothing is stored.
bool chat_msg_insert(struct chat_conv *c, const struct odict *obj,
		     struct chat_msg **msgp)
{
	const char *id = odict_get_str(obj, "id");
	if (!id)
		return false;
	struct chat_conv *owner = nullptr;
	char key[CHAT_MSG_ID_SIZE];
	// The id is cut to the size of m->id before the search, so a long one is still found under the
	// form it was stored in.
	str_ncpy(key, id, sizeof(key));
	struct chat_msg *m = chat_msg_find(key, &owner);
	const bool created = !m;
	struct odict *copy = nullptr;
	if (copy_without(&copy, obj, nullptr, 0))
		return false;
	if (!m) {
		m = (struct chat_msg *)mem_zalloc(sizeof(*m), msg_destructor);
		if (!m) {
			mem_deref(copy);
			return false;
		}
		str_ncpy(m->id, key, sizeof(m->id));
		list_append(&c->msgs, &m->le, m);
		// Made on first use, and again after chat_state_clear. If that fails, releasing m also
		// takes it off the list it was just added to.
		if (!chat.ids && hash_alloc(&chat.ids, 4096)) {
			mem_deref(m);
			mem_deref(copy);
			return false;
		}
		hash_append(chat.ids, hash_joaat_str(m->id), &m->hle, m);
	}
	else if (owner != c) {
		// Only the list changes; the entry in the id table belongs to the message and stays valid.
		list_unlink(&m->le);
		list_append(&c->msgs, &m->le, m);
	}
	m->conv = c;
	/* A copy that gives no time (a send's reply) keeps the one the
	 * message had, the local time of its sending. */
	const struct odict_entry *at = m->obj && !odict_lookup(copy, "created_at")
		? odict_lookup(m->obj, "created_at") : nullptr;
	if (at && odict_copy_entry(copy, "created_at", at)) {
		mem_deref(copy);
		return false;
	}
	// Released only now, since the "created_at" entry copied above may come from this old object.
	mem_deref(m->obj);
	m->obj = copy;
	m->seq = seq_of(copy);
	if (msgp)
		*msgp = m;
	sort_and_trim(c);
	// A confirmed message older than all the others in a full conversation is trimmed and released
	// at once, so the caller must not be given a pointer to it.
	if (msgp && !list_contains(&c->msgs, &m->le))
		*msgp = nullptr;
	return created;
}

// Leaves from empty but in place. The messages keep their place in chat.ids, but each conv pointer
// must follow, as chat_msg_find returns it. Sorting once at the end is enough.
void chat_msgs_take(struct chat_conv *to, struct chat_conv *from)
{
	while (from->msgs.head) {
		struct chat_msg *m = (struct chat_msg *)from->msgs.head->data;
		list_unlink(&m->le);
		list_append(&to->msgs, &m->le, m);
		m->conv = to;
	}
	sort_and_trim(to);
}

bool chat_msg_mine(const struct chat_msg *m)
{
	return is_mine(odict_get_str(m->obj, "from"));
}

int chat_msg_output(struct odict **out, const struct chat_msg *m)
{
	// Both are worked out fresh below, so stored members of these names must not come along.
	static const char *const skip[] = {"pending", "mine"};
	int err = copy_without(out, m->obj, skip, 2);
	if (!err) {
		err = odict_add_bool(*out, "pending", m->seq == 0);
		err |= odict_add_bool(*out, "mine", chat_msg_mine(m));
	}
	return err;
}

void chat_mine_set(const struct odict *arr)
{
	chat.nmine = 0;
	for (struct le *le = arr ? arr->lst.head : nullptr;
	     le && chat.nmine < CHAT_MINE_MAX; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_STRING)
			str_ncpy(chat.mine[chat.nmine++], odict_entry_str(e),
				 CHAT_ADDR_SIZE);
	}
	// Falls back to the main address when the list gives none, so chat.me has to be set before
	// this is called.
	if (!chat.nmine && chat.me[0])
		str_ncpy(chat.mine[chat.nmine++], chat.me, CHAT_ADDR_SIZE);
}

uint32_t chat_recount(void)
{
	uint32_t total = 0;
	for (struct le *cl = chat.convs.head; cl; cl = cl->next) {
		struct chat_conv *c = (struct chat_conv *)cl->data;
		int64_t read = 0;
		(void)odict_get_i64(c->obj, "read_seq", &read);
		uint32_t unread = 0;
		for (struct le *ml = c->msgs.head; ml; ml = ml->next) {
			const struct chat_msg *m = (const struct chat_msg *)ml->data;
			bool deleted = false;
			(void)odict_get_bool(m->obj, "deleted", &deleted);
			// Pending messages have seq 0 and never count. With read_seq 5, a message 4, a deleted
			// 6, the user's own 7 and another's 8, the count is 1.
			if ((int64_t)m->seq > read && !deleted &&
			    !chat_msg_mine(m))
				unread++;
		}
		(void)chat_set_int(c->obj, "unread", unread);
		total += unread;
	}
	return total;
}

void chat_state_load(void)
{
	struct odict *o = nullptr;
	int64_t version = 0;
	// A file that is missing, unreadable or of another version leaves the state as it was.
	if (store_read(STATE_FILE, &o) || !odict_get_i64(o, "version", &version) ||
	    version != 1) {
		mem_deref(o);
		return;
	}
	// Set before chat_mine_set, which uses it as its fallback.
	const char *me = odict_get_str(o, "me");
	str_ncpy(chat.me, me ? me : "", sizeof(chat.me));
	chat_mine_set(odict_get_arr(o, "mine"));
	int64_t cursor = 0;
	chat.cursor = odict_get_i64(o, "cursor", &cursor) && cursor > 0
			      ? (uint64_t)cursor : 0;
	(void)odict_get_bool(o, "synced", &chat.synced);
	const struct odict *convs = odict_get_arr(o, "conversations");
	for (struct le *le = convs ? convs->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		const struct odict *co = odict_entry_container(e);
		const char *id = odict_get_str(co, "id");
		struct chat_conv *c = id ? chat_conv_add(id) : nullptr;
		if (!c || chat_conv_set(c, co))
			continue;
		// The id lives in c->id, and state_object writes it from there.
		odict_entry_del(c->obj, "id");
		// Read from the file's object, since chat_conv_set left the messages out of c->obj.
		// Inserting them one by one rebuilds the id table, the seq numbers and the order.
		const struct odict *msgs = odict_get_arr(co, "messages");
		for (struct le *ml = msgs ? msgs->lst.head : nullptr; ml;
		     ml = ml->next) {
			const struct odict_entry *me_ = odict_entry_of(ml);
			if (odict_entry_type(me_) == ODICT_OBJECT)
				(void)chat_msg_insert(
					c, odict_entry_container(me_), nullptr);
		}
	}
	const struct odict *ops = odict_get_arr(o, "ops");
	for (struct le *le = ops ? ops->lst.head : nullptr; le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		struct odict *copy = nullptr;
		// Operations return in their saved order, and with them the upload progress kept in their
		// files: ids, links, tries and "done" marks.
		if (odict_entry_type(e) == ODICT_OBJECT &&
		    !odict_dup(&copy, odict_entry_container(e)))
			(void)chat_op_append(copy);
		mem_deref(copy);
	}
	mem_deref(o);
}

void chat_state_write(void)
{
	struct odict *o = nullptr;
	// If the content cannot be built, nothing is written and the file from before stays.
	if (state_object(&o))
		return;
	(void)store_write(STATE_FILE, o);
	mem_deref(o);
}

// Resets the memory only; the file is not touched here.
void chat_state_clear(void)
{
	tmr_cancel(&chat.cycle);
	list_flush(&chat.convs);
	list_flush(&chat.ops);
	// Must follow the flush of the conversations, because each message unlinks itself from this
	// table as it is released.
	chat.ids = (struct hash *)mem_deref(chat.ids);
	chat.partners = (struct odict *)mem_deref(chat.partners);
	chat.enabled = chat.files = chat.synced = chat.busy = chat.again =
		false;
	chat.me[0] = '\0';
	chat.nmine = 0;
	chat.cursor = 0;
	chat.backoff_s = 0;
}

int chat_op_append(struct odict *obj)
{
	struct chat_op *op = (struct chat_op *)mem_zalloc(sizeof(*op),
							  op_destructor);
	if (!op)
		return ENOMEM;
	// Takes a reference of its own, so the caller still has to release its own, after a failure
	// too.
	op->obj = (struct odict *)mem_ref(obj);
	list_append(&chat.ops, &op->le, op);
	return 0;
}

int chat_set_str(struct odict *o, const char *key, const char *v)
{
	// The old entry goes first, as adding does not replace an existing key. So v must not point
	// into the entry being replaced, and if the add fails the member is gone.
	odict_entry_del(o, key);
	return odict_add_str(o, key, v);
}

int chat_set_int(struct odict *o, const char *key, int64_t v)
{
	odict_entry_del(o, key);
	return odict_add_int(o, key, v);
}

int chat_set_bool(struct odict *o, const char *key, bool v)
{
	odict_entry_del(o, key);
	return odict_add_bool(o, key, v);
}

void chat_local_id(char *buf, size_t size, const char *to, const char *own)
{
	// A missing sender and the main address give the same id, "new:ext:a/b"; another address
	// ext:c/d gives "new:ext:a/b|ext:c/d". The same pair must always give the same id, or
	// accepted() would not find the local conversation.
	if (!str_isset(own) || !strcmp(own, chat.me))
		(void)re_snprintf(buf, size, "new:%s", to);
	else
		(void)re_snprintf(buf, size, "new:%s|%s", to, own);
}
