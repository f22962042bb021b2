// The SMS client's conversations and messages: number keys, the message
// objects that the events carry, and how a service message is merged.
#include "events.h"
#include "services/sms/sms_int.h"
#include "store.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

void msg_destructor(void *arg)
{
	struct sms_msg *m = (struct sms_msg *)arg;
	list_unlink(&m->le);
	mem_deref(m->obj);
}

void conv_destructor(void *arg)
{
	struct sms_conv *c = (struct sms_conv *)arg;
	list_unlink(&c->le);
	list_flush(&c->msgs);
}

/* {"url","name","type","size"} of each attachment that has a "url". */
int attachments_encode(struct odict *o, const struct odict *arr)
{
	struct odict *out = nullptr;
	int err = odict_alloc(&out, 8);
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
		err = odict_add_arr(o, "attachments", out);
	mem_deref(out);
	return err;
}

/* The message object of a service message. */
int service_object(struct odict **out, const struct odict *m)
{
	double created = 0;
	(void)odict_get_dbl(m, "created", &created);
	const struct odict_entry *rd = odict_lookup(m, "ts_read");
	int err = odict_alloc(out, 16);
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

struct sms_msg *find_in(const struct sms_conv *c, const char *field_msg_id,
			const char *uuid)
{
	for (struct le *le = list_head(&c->msgs); le; le = le->next) {
		struct sms_msg *m = (struct sms_msg *)le->data;
		if (field_msg_id && !strcmp(m->msg_id, field_msg_id))
			return m;
		if (uuid && !strcmp(m->client_uuid, uuid))
			return m;
	}
	return nullptr;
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

int64_t sms_whole_s(double t)
{
	return std::isfinite(t) ? (int64_t)std::floor(t) : 0;
}

void sms_number_key(char out[SMS_KEY_SIZE], const char *text)
{
	size_t n = 0;
	for (const char *p = text; p && *p && n < SMS_KEY_SIZE - 1; p++)
		if (isdigit((unsigned char)*p))
			out[n++] = *p;
	out[n] = '\0';
	if (n == 10) {
		memmove(out + 1, out, 11);
		out[0] = '1';
	}
}

struct sms_conv *sms_conv_find(const char *id)
{
	for (struct le *le = list_head(&sms.convs); le; le = le->next) {
		struct sms_conv *c = (struct sms_conv *)le->data;
		if (!strcmp(c->id, id))
			return c;
	}
	return nullptr;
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
	list_append(&sms.convs, &c->le, c);
	return c;
}

void sms_conv_free(struct sms_conv *c)
{
	mem_deref(c);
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
	struct sms_msg *a = find_in(c, msg_id, nullptr);
	struct sms_msg *b = *uuid ? find_in(c, nullptr, uuid) : nullptr;
	if (*uuid)
		sms_out_done(uuid);   /* the service has it */
	if (!a && !b) {
		struct sms_msg *x = (struct sms_msg *)mem_zalloc(sizeof(*x),
								 msg_destructor);
		if (!x) {
			mem_deref(obj);
			return false;
		}
		str_ncpy(x->msg_id, msg_id, sizeof(x->msg_id));
		str_ncpy(x->client_uuid, uuid, sizeof(x->client_uuid));
		(void)odict_get_dbl(m, "created", &x->created);
		x->obj = obj;
		insert_sorted(c, x);
		while (list_count(&c->msgs) > SMS_MSGS_MAX)
			mem_deref(list_head(&c->msgs)->data);
		if (notify && !strcmp(sms_str(m, "direction"), "in")) {
			c->unread++;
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
		str_ncpy(x->client_uuid, uuid, sizeof(x->client_uuid));
	if (!merged && !strcmp(x->msg_id, msg_id) && json_same(x->obj, obj)) {
		mem_deref(obj);
		return false;
	}
	mem_deref(x->obj);
	x->obj = obj;
	str_ncpy(x->msg_id, msg_id, sizeof(x->msg_id));
	return true;
}

struct sms_msg *sms_msg_by_uuid(const char *uuid)
{
	for (struct le *le = list_head(&sms.convs); le && uuid && *uuid;
	     le = le->next) {
		struct sms_msg *m = find_in((struct sms_conv *)le->data,
					    nullptr, uuid);
		if (m)
			return m;
	}
	return nullptr;
}

int sms_msg_add_pending(struct sms_conv *c, const struct sms_out *out)
{
	if (find_in(c, nullptr, out->id))
		return 0;
	struct sms_msg *x = (struct sms_msg *)mem_zalloc(sizeof(*x),
							 msg_destructor);
	int err = x ? odict_alloc(&x->obj, 16) : ENOMEM;
	if (!err) {
		str_ncpy(x->msg_id, out->id, sizeof(x->msg_id));
		str_ncpy(x->client_uuid, out->id, sizeof(x->client_uuid));
		x->created = (double)out->created;
		err = odict_add_str(x->obj, "id", out->id);
		err |= odict_add_bool(x->obj, "out", true);
		err |= odict_add_str(x->obj, "body", out->body ? out->body : "");
		err |= odict_add_str(x->obj, "status", "pending");
		err |= odict_add_int(x->obj, "created_at", out->created);
		err |= odict_add_bool(x->obj, "read", true);
	}
	if (!err && out->files)
		err = odict_add_arr(x->obj, "attachments", out->files);
	else if (!err) {
		struct odict *none = nullptr;
		err = odict_alloc(&none, 1);
		if (!err)
			err = odict_add_arr(x->obj, "attachments", none);
		mem_deref(none);
	}
	if (!err)
		err = odict_add_bool(x->obj, "pending", true);
	if (err) {
		mem_deref(x);
		return err;
	}
	list_append(&c->msgs, &x->le, x);
	while (list_count(&c->msgs) > SMS_MSGS_MAX)
		mem_deref(list_head(&c->msgs)->data);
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

int sms_conv_encode(struct odict *arr, const struct sms_conv *c)
{
	const struct le *le = list_tail(&c->msgs);
	if (!le)
		return 0;
	const struct sms_msg *last = (struct sms_msg *)le->data;
	struct odict *o = nullptr;
	int err = odict_alloc(&o, 8);
	if (!err) {
		err = odict_add_str(o, "id", c->id);
		err |= odict_add_str(o, "did", c->mailbox);
		err |= odict_add_str(o, "remote", c->remote);
		err |= odict_add_obj(o, "last", last->obj);
		err |= odict_add_int(o, "last_at", sms_whole_s(last->created));
		err |= odict_add_int(o, "unread", c->unread);
	}
	if (!err)
		err = odict_array_append(arr, o);
	mem_deref(o);
	return err;
}

int sms_msgs_encode(struct odict *o, const struct sms_conv *c)
{
	struct odict *arr = nullptr;
	int err = odict_alloc(&arr, 32);
	for (struct le *le = list_head(&c->msgs); le && !err; le = le->next)
		err = odict_array_append(arr, ((struct sms_msg *)le->data)->obj);
	if (!err)
		err = odict_add_arr(o, "messages", arr);
	if (!err)
		err = odict_add_bool(o, "more", c->loaded ? c->has_more : true);
	mem_deref(arr);
	return err;
}
