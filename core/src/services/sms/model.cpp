// The SMS client's conversations and messages: number keys, the message
// objects that the events carry, and how a service message is merged.
// Conversations are found by id and messages by msg_id and client uuid
// through hash indexes, so merging a conversation costs the same with
// twenty thousand of them as with one.
#include "events.h"
#include "numberkey.h"
#include "services/sms/sms_int.h"
#include "store.h"
#include "svassert.h"

#include <cmath>
#include <cstring>

namespace {

enum {
	CONV_BUCKETS = 8192,
	MSG_BUCKETS = 16384,
	UUID_BUCKETS = 4096,
	/* A message object has seven members, a row of "sms.list" six: a
	 * small table does (there are tens of thousands of them). */
	OBJ_BUCKETS = 4,
};

/* The "attachments" of every message without files: one empty array,
 * shared (a year of messages holds tens of thousands of them). Never
 * changed in place. */
struct odict *no_files;

void msg_destructor(void *arg)
{
	struct sms_msg *m = (struct sms_msg *)arg;
	list_unlink(&m->le);
	hash_unlink(&m->he_id);
	hash_unlink(&m->he_uuid);
	if (m->conv)
		m->conv->nmsgs--;
	mem_deref(m->obj);
}

void conv_destructor(void *arg)
{
	struct sms_conv *c = (struct sms_conv *)arg;
	list_unlink(&c->le);
	hash_unlink(&c->he);
	sms.unread -= c->unread;
	list_flush(&c->msgs);
}

bool conv_has_id(struct le *le, void *arg)
{
	return !strcmp(((const struct sms_conv *)le->data)->id,
		       (const char *)arg);
}

/* A message of one conversation, by msg_id or by client uuid. */
struct msg_key {
	const struct sms_conv *conv;
	const char *text;
};

bool msg_has_id(struct le *le, void *arg)
{
	const struct sms_msg *m = (const struct sms_msg *)le->data;
	const struct msg_key *k = (const struct msg_key *)arg;
	return m->conv == k->conv && !strcmp(m->msg_id, k->text);
}

bool msg_has_uuid(struct le *le, void *arg)
{
	const struct sms_msg *m = (const struct sms_msg *)le->data;
	const struct msg_key *k = (const struct msg_key *)arg;
	return m->conv == k->conv && !strcmp(m->client_uuid, k->text);
}

void msg_set_id(struct sms_msg *m, const char *id)
{
	hash_unlink(&m->he_id);
	str_ncpy(m->msg_id, id, sizeof(m->msg_id));
	hash_append(sms.msg_ids, hash_joaat_str(m->msg_id), &m->he_id, m);
}

void msg_set_uuid(struct sms_msg *m, const char *uuid)
{
	hash_unlink(&m->he_uuid);
	str_ncpy(m->client_uuid, uuid, sizeof(m->client_uuid));
	if (m->client_uuid[0])
		hash_append(sms.msg_uuids, hash_joaat_str(m->client_uuid),
			    &m->he_uuid, m);
}

struct sms_msg *msg_alloc(struct sms_conv *c, const char *id,
			  const char *uuid)
{
	struct sms_msg *m = (struct sms_msg *)mem_zalloc(sizeof(*m),
							 msg_destructor);
	if (!m)
		return nullptr;
	msg_set_id(m, id);
	msg_set_uuid(m, uuid);
	m->conv = c;
	c->nmsgs++;
	return m;
}

/* The oldest messages go while more than the most are held. */
void conv_trim(struct sms_conv *c)
{
	while (c->nmsgs > SMS_MSGS_MAX)
		mem_deref(list_head(&c->msgs)->data);
}

/* {"url","name","type","size"} of each attachment that has a "url"; the
 * shared empty array when none has. */
int attachments_encode(struct odict *o, const struct odict *arr)
{
	struct odict *out = nullptr;
	int err = 0;
	unsigned i = 0;
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr;
	     le && !err; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		const struct odict *a = odict_entry_container(e);
		if (!odict_get_str(a, "url"))
			continue;
		double size = 0;
		(void)odict_get_dbl(a, "size", &size);
		if (!out)
			err = odict_alloc(&out, 8);
		if (err)
			break;
		struct odict *x = nullptr;
		char idx[12];
		(void)re_snprintf(idx, sizeof(idx), "%u", i++);
		err = odict_alloc(&x, 8);
		if (!err) {
			err = odict_add_str(x, "url", sms_str(a, "url"));
			err |= odict_add_str(x, "name",
					     sms_str(a, "filename"));
			err |= odict_add_str(x, "type",
					     sms_str(a, "mime_type"));
			err |= odict_add_int(x, "size", size > 0 ? sms_whole_s(size) : 0);
		}
		if (!err)
			err = odict_add_obj(out, idx, x);
		mem_deref(x);
	}
	if (!err)
		err = odict_add_arr(o, "attachments", out ? out : no_files);
	mem_deref(out);
	return err;
}

/* The message object of a service message. */
int service_object(struct odict **out, const struct odict *m)
{
	double created = 0;
	(void)odict_get_dbl(m, "created", &created);
	const struct odict_entry *rd = odict_lookup(m, "ts_read");
	int err = odict_alloc(out, OBJ_BUCKETS);
	if (err)
		return err;
	err = odict_add_str(*out, "id", sms_str(m, "msg_id"));
	err |= odict_add_bool(*out, "out",
			      !strcmp(sms_str(m, "direction"), "out"));
	err |= odict_add_str(*out, "body", sms_str(m, "body"));
	err |= odict_add_str(*out, "status", sms_str(m, "status"));
	err |= odict_add_int(*out, "created_at", sms_whole_s(created));
	err |= odict_add_bool(*out, "read",
			      rd && odict_entry_type(rd) != ODICT_NULL);
	if (!err)
		err = attachments_encode(*out, odict_get_arr(m, "attachments"));
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

struct sms_msg *find_id(const struct sms_conv *c, const char *msg_id)
{
	struct msg_key k = {c, msg_id};
	struct le *le = hash_lookup(sms.msg_ids, hash_joaat_str(msg_id),
				    msg_has_id, &k);
	return le ? (struct sms_msg *)le->data : nullptr;
}

struct sms_msg *find_uuid(const struct sms_conv *c, const char *uuid)
{
	struct msg_key k = {c, uuid};
	struct le *le = hash_lookup(sms.msg_uuids, hash_joaat_str(uuid),
				    msg_has_uuid, &k);
	return le ? (struct sms_msg *)le->data : nullptr;
}

/* Inserts m in created order: after the newest message not newer. */
void insert_sorted(struct sms_conv *c, struct sms_msg *m)
{
	for (struct le *le = list_tail(&c->msgs); le; le = le->prev) {
		const struct sms_msg *x = (struct sms_msg *)le->data;
		if (x->created <= m->created) {
			list_insert_after(&c->msgs, le, &m->le, m);
			return;
		}
	}
	list_prepend(&c->msgs, &m->le, m);
}

/* Replaces a text member of the message object (null: removes it). */
int obj_set(struct odict *o, const char *key, const char *str)
{
	if (odict_lookup(o, key))
		odict_entry_del(o, key);
	return str ? odict_add_str(o, key, str) : 0;
}

} // namespace

int sms_model_init(void)
{
	int err = odict_alloc(&no_files, 1);
	if (!err)
		err = hash_alloc(&sms.conv_index, CONV_BUCKETS);
	if (!err)
		err = hash_alloc(&sms.msg_ids, MSG_BUCKETS);
	if (!err)
		err = hash_alloc(&sms.msg_uuids, UUID_BUCKETS);
	if (err)
		sms_model_close();
	return err;
}

/* The conversations (and their messages) must be gone already. */
void sms_model_close(void)
{
	SV_ASSERT(list_isempty(&sms.convs));
	sms.conv_index = (struct hash *)mem_deref(sms.conv_index);
	sms.msg_ids = (struct hash *)mem_deref(sms.msg_ids);
	sms.msg_uuids = (struct hash *)mem_deref(sms.msg_uuids);
	no_files = (struct odict *)mem_deref(no_files);
}

int64_t sms_whole_s(double t)
{
	return std::isfinite(t) ? (int64_t)std::floor(t) : 0;
}

void sms_number_key(char out[SMS_KEY_SIZE], const char *text)
{
	str_ncpy(out, number_country_key(text, SMS_KEY_SIZE - 1).c_str(),
		 SMS_KEY_SIZE);
}

struct sms_conv *sms_conv_find(const char *id)
{
	struct le *le = id ? hash_lookup(sms.conv_index, hash_joaat_str(id),
					 conv_has_id, (void *)id) : nullptr;
	return le ? (struct sms_conv *)le->data : nullptr;
}

struct sms_conv *sms_conv_get(const char *mailbox, const char *remote)
{
	char id[SMS_CONV_ID_SIZE];
	(void)re_snprintf(id, sizeof(id), "sms:%s/%s", mailbox, remote);
	struct sms_conv *c = sms_conv_find(id);
	if (c)
		return c;
	c = (struct sms_conv *)mem_zalloc(sizeof(*c), conv_destructor);
	if (!c)
		return nullptr;
	str_ncpy(c->id, id, sizeof(c->id));
	str_ncpy(c->mailbox, mailbox, sizeof(c->mailbox));
	str_ncpy(c->remote, remote, sizeof(c->remote));
	c->seq = ++sms.conv_seq;
	list_append(&sms.convs, &c->le, c);
	hash_append(sms.conv_index, hash_joaat_str(c->id), &c->he, c);
	return c;
}

void sms_conv_free(struct sms_conv *c)
{
	mem_deref(c);
}

void sms_conv_set_unread(struct sms_conv *c, uint32_t n)
{
	sms.unread = sms.unread - c->unread + n;
	c->unread = n;
}

bool sms_msg_apply(const struct sms_mailbox *mb, const struct odict *m,
		   bool notify)
{
	char remote[SMS_KEY_SIZE];
	sms_number_key(remote, sms_str(m, "remote"));
	const char *msg_id = sms_str(m, "msg_id");
	const char *uuid = sms_str(m, "client_uuid");
	if (!*msg_id || !*remote || strlen(msg_id) >= SMS_MSG_ID_SIZE ||
	    strlen(uuid) >= SMS_MSG_ID_SIZE)
		return false;
	struct sms_conv *c = sms_conv_get(mb->key, remote);
	struct odict *obj = nullptr;
	if (!c || service_object(&obj, m))
		return false;
	struct sms_msg *a = find_id(c, msg_id);
	struct sms_msg *b = *uuid ? find_uuid(c, uuid) : nullptr;
	if (*uuid)
		sms_out_done(uuid);   /* the service has it */
	if (!a && !b) {
		struct sms_msg *x = msg_alloc(c, msg_id, uuid);
		if (!x) {
			mem_deref(obj);
			return false;
		}
		(void)odict_get_dbl(m, "created", &x->created);
		x->obj = obj;
		insert_sorted(c, x);
		conv_trim(c);
		if (notify && !strcmp(sms_str(m, "direction"), "in")) {
			sms_conv_set_unread(c, c->unread + 1);
			struct odict *ev = nullptr;
			if (!core_event_alloc(&ev, "sms.message")) {
				(void)odict_add_str(ev, "conversation", c->id);
				(void)odict_add_obj(ev, "message", x->obj);
				core_event_send(ev);
			}
		}
		return true;
	}
	bool merged = false;
	struct sms_msg *x = a;
	if (!a) {
		x = b;
		merged = true;
	}
	else if (b && b != a) {
		mem_deref(b);
		merged = true;
	}
	if (*uuid && !x->client_uuid[0])
		msg_set_uuid(x, uuid);
	if (!merged && !strcmp(x->msg_id, msg_id) && json_same(x->obj, obj)) {
		mem_deref(obj);
		return false;
	}
	mem_deref(x->obj);
	x->obj = obj;
	if (strcmp(x->msg_id, msg_id))
		msg_set_id(x, msg_id);
	return true;
}

/* Of the messages with that client uuid, the one whose conversation came
 * first. */
struct sms_msg *sms_msg_by_uuid(const char *uuid)
{
	if (!uuid || !*uuid)
		return nullptr;
	struct sms_msg *first = nullptr;
	const struct list *l = hash_list(sms.msg_uuids, hash_joaat_str(uuid));
	for (struct le *le = list_head(l); le; le = le->next) {
		struct sms_msg *m = (struct sms_msg *)le->data;
		if (!strcmp(m->client_uuid, uuid) &&
		    (!first || m->conv->seq < first->conv->seq))
			first = m;
	}
	return first;
}

int sms_msg_add_pending(struct sms_conv *c, const struct sms_out *out)
{
	if (find_uuid(c, out->id))
		return 0;
	struct sms_msg *x = msg_alloc(c, out->id, out->id);
	int err = x ? odict_alloc(&x->obj, OBJ_BUCKETS) : ENOMEM;
	if (!err) {
		x->created = (double)out->created;
		err = odict_add_str(x->obj, "id", out->id);
		err |= odict_add_bool(x->obj, "out", true);
		err |= odict_add_str(x->obj, "body", out->body ? out->body : "");
		err |= odict_add_str(x->obj, "status", "pending");
		err |= odict_add_int(x->obj, "created_at", out->created);
		err |= odict_add_bool(x->obj, "read", true);
	}
	if (!err)
		err = odict_add_arr(x->obj, "attachments",
				    out->files ? out->files : no_files);
	if (!err)
		err = odict_add_bool(x->obj, "pending", true);
	if (err) {
		mem_deref(x);
		return err;
	}
	list_append(&c->msgs, &x->le, x);
	conv_trim(c);
	return 0;
}

void sms_msg_fail(const char *uuid, const char *code)
{
	struct sms_msg *m = sms_msg_by_uuid(uuid);
	if (m) {
		(void)obj_set(m->obj, "status", "failed");
		(void)obj_set(m->obj, "pending", nullptr);
	}
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "sms.failed")) {
		(void)odict_add_str(ev, "id", uuid ? uuid : "");
		(void)odict_add_str(ev, "code", code);
		core_event_send(ev);
	}
	sms_emit_changed();
}

int sms_array_add(struct odict *arr, unsigned *n, const struct odict *obj)
{
	char index[12];
	(void)re_snprintf(index, sizeof(index), "%u", *n);
	const int err = odict_add_obj(arr, index, obj);
	if (!err)
		++*n;
	return err;
}

int sms_conv_encode(struct odict *arr, unsigned *n, const struct sms_conv *c)
{
	const struct le *le = list_tail(&c->msgs);
	if (!le)
		return 0;
	const struct sms_msg *last = (struct sms_msg *)le->data;
	struct odict *o = nullptr;
	int err = odict_alloc(&o, OBJ_BUCKETS);
	if (!err) {
		err = odict_add_str(o, "id", c->id);
		err |= odict_add_str(o, "did", c->mailbox);
		err |= odict_add_str(o, "remote", c->remote);
		err |= odict_add_obj(o, "last", last->obj);
		err |= odict_add_int(o, "last_at", sms_whole_s(last->created));
		err |= odict_add_int(o, "unread", c->unread);
	}
	if (!err)
		err = sms_array_add(arr, n, o);
	mem_deref(o);
	return err;
}

int sms_msgs_encode(struct odict *o, const struct sms_conv *c)
{
	struct odict *arr = nullptr;
	unsigned n = 0;
	int err = odict_alloc(&arr, 32);
	for (struct le *le = list_head(&c->msgs); le && !err; le = le->next)
		err = sms_array_add(arr, &n, ((struct sms_msg *)le->data)->obj);
	if (!err)
		err = odict_add_arr(o, "messages", arr);
	if (!err)
		err = odict_add_bool(o, "more", c->loaded ? c->has_more : true);
	mem_deref(arr);
	return err;
}
