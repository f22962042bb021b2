// The SMS client's conversations and messages: number keys, what a
// message holds (plain fields, not JSON trees), and how a service message
// is merged.
// Conversations are found by id and messages by msg_id and client uuid
// through hash indexes, so merging a conversation costs the same with
// twenty thousand of them as with one.
#include "events.h"
#include "numberkey.h"
#include "services/sms/sms_int.h"
#include "svassert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

enum {
	CONV_BUCKETS = 8192,
	MSG_BUCKETS = 16384,
	UUID_BUCKETS = 4096,
};

/* What a message says, pointing at texts it does not own: a service
 * message's members, or a message sent here. */
struct msg_fields {
	const char *msg_id;
	const char *client_uuid;
	const char *body;
	const char *status;
	int64_t created_at;
	bool out;
	bool read;
	bool pending;
	bool local_files;
	std::vector<struct sms_file> files;
};

void msg_destructor(void *arg)
{
	struct sms_msg *m = (struct sms_msg *)arg;
	list_unlink(&m->le);
	hash_unlink(&m->he_id);
	hash_unlink(&m->he_uuid);
	if (m->conv) {
		m->conv->nmsgs--;
		if (m->conv->newest == m)
			m->conv->newest = nullptr;
	}
	mem_deref(m->block);
}

void conv_destructor(void *arg)
{
	struct sms_conv *c = (struct sms_conv *)arg;
	list_unlink(&c->le);
	hash_unlink(&c->he);
	sms.unread -= c->unread;
	list_flush(&c->msgs);
}

/* Whether the id is "sms:<mailbox>/<remote>" of the conversation. */
bool conv_has_id(struct le *le, void *arg)
{
	const struct sms_conv *c = (const struct sms_conv *)le->data;
	const char *id = (const char *)arg;
	const size_t n = strlen(c->mailbox);
	return !strncmp(id, "sms:", 4) && !strncmp(id + 4, c->mailbox, n) &&
	       id[4 + n] == '/' && !strcmp(id + 5 + n, c->remote);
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

/* The bytes of the files and texts that f holds, laid out as msg_lay
 * writes them. */
size_t msg_bytes(const struct msg_fields *f)
{
	size_t size = f->files.size() * sizeof(struct sms_file) +
		      strlen(f->msg_id) + strlen(f->client_uuid) +
		      strlen(f->body) + strlen(f->status) + 4;
	for (const struct sms_file &x : f->files)
		size += strlen(x.url) + strlen(x.name) + strlen(x.type) + 3;
	return size;
}

/* Lays out f's files and texts at out for a message whose texts will be
 * read at at (its room or its block): the files first, then the texts,
 * each with its nul. */
class MsgLayout
{
public:
	MsgLayout(char *out, const char *at) : out_(out), at_(at) {}

	/* s copied; where it will be read. */
	const char *put(const char *s)
	{
		const size_t n = strlen(s) + 1;
		memcpy(out_ + used_, s, n);
		const char *where = at_ + used_;
		used_ += n;
		return where;
	}

	struct sms_file *files(size_t n)
	{
		used_ = n * sizeof(struct sms_file);
		return (struct sms_file *)out_;
	}

private:
	char *out_;
	const char *at_;
	size_t used_ = 0;
};

/* The message says f from now on: its files and texts written into its
 * room when they fit (f may point into it: they are laid out aside
 * first), else into a new block; its indexes by msg_id and client uuid
 * renewed. */
int msg_store(struct sms_msg *m, const struct msg_fields *f)
{
	const size_t nfiles = f->files.size();
	const size_t size = msg_bytes(f);
	char *room = (char *)(m + 1);
	const bool in_room = size <= m->room;
	std::vector<char> aside;
	void *block = nullptr;
	if (in_room)
		aside.resize(size);
	else if (!(block = mem_alloc(size, nullptr)))
		return ENOMEM;
	char *out = in_room ? aside.data() : (char *)block;
	const char *at = in_room ? room : (const char *)block;
	MsgLayout lay(out, at);
	struct sms_file *files = lay.files(nfiles);
	for (size_t i = 0; i < nfiles; i++) {
		files[i].url = lay.put(f->files[i].url);
		files[i].name = lay.put(f->files[i].name);
		files[i].type = lay.put(f->files[i].type);
		files[i].size = f->files[i].size;
	}
	const char *msg_id = lay.put(f->msg_id);
	const char *uuid = lay.put(f->client_uuid);
	const char *body = lay.put(f->body);
	const char *status = lay.put(f->status);
	m->created_at = f->created_at;
	m->out = f->out;
	m->read = f->read;
	m->pending = f->pending;
	m->local_files = f->local_files;
	/* f is read no more: what it pointed at may go */
	if (in_room)
		memcpy(room, aside.data(), size);
	mem_deref(m->block);
	m->block = block;
	m->msg_id = msg_id;
	m->client_uuid = uuid;
	m->body = body;
	m->status = status;
	m->files = nfiles ? (const struct sms_file *)at : nullptr;
	m->nfiles = (uint32_t)nfiles;

	hash_unlink(&m->he_id);
	hash_append(sms.msg_ids, hash_joaat_str(m->msg_id), &m->he_id, m);
	hash_unlink(&m->he_uuid);
	if (m->client_uuid[0])
		hash_append(sms.msg_uuids, hash_joaat_str(m->client_uuid),
			    &m->he_uuid, m);
	return 0;
}

/* What the message says now, to change some of it. */
struct msg_fields msg_fields_of(const struct sms_msg *m)
{
	struct msg_fields f = {m->msg_id, m->client_uuid, m->body, m->status,
			       m->created_at, m->out, m->read, m->pending,
			       m->local_files, {}};
	f.files.assign(m->files, m->files + m->nfiles);
	return f;
}

bool files_same(const struct sms_file &a, const struct sms_file &b)
{
	return !strcmp(a.url, b.url) && !strcmp(a.name, b.name) &&
	       !strcmp(a.type, b.type) && a.size == b.size;
}

/* Whether the message says f already (its client uuid aside: the
 * interface never reads it). */
bool msg_says(const struct sms_msg *m, const struct msg_fields *f)
{
	return !strcmp(m->msg_id, f->msg_id) &&
	       !strcmp(m->body, f->body) && !strcmp(m->status, f->status) &&
	       m->created_at == f->created_at && m->out == f->out &&
	       m->read == f->read && m->pending == f->pending &&
	       m->local_files == f->local_files &&
	       std::equal(m->files, m->files + m->nfiles, f->files.begin(),
			  f->files.end(), files_same);
}

/* A new message of the conversation saying f, its texts in its room;
 * null without memory. */
struct sms_msg *msg_alloc(struct sms_conv *c, const struct msg_fields *f)
{
	const size_t room = msg_bytes(f);
	struct sms_msg *m = (struct sms_msg *)mem_zalloc(sizeof(*m) + room,
							 msg_destructor);
	if (!m)
		return nullptr;
	m->room = (uint32_t)room;
	if (msg_store(m, f))
		return (struct sms_msg *)mem_deref(m);
	m->conv = c;
	c->nmsgs++;
	return m;
}

/* Where a file's members are: in a service message (whose files
 * without a link are left out), or in the outbox. */
struct file_keys {
	const char *url, *name, *type;
	bool linked_only;
};
const struct file_keys service_keys = {"url", "filename", "mime_type", true};
const struct file_keys outbox_keys = {"path", "name", "type", false};

void files_read(std::vector<struct sms_file> &out, const struct odict *arr,
		const struct file_keys &k)
{
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		const struct odict *a = odict_entry_container(e);
		if (k.linked_only && !odict_get_str(a, k.url))
			continue;
		double size = 0;
		(void)odict_get_dbl(a, "size", &size);
		out.push_back({sms_str(a, k.url), sms_str(a, k.name),
			       sms_str(a, k.type),
			       size > 0 ? sms_whole_s(size) : 0});
	}
}

/* What a service message says (pointing into it). */
struct msg_fields service_fields(const struct odict *m)
{
	double created = 0;
	(void)odict_get_dbl(m, "created", &created);
	const struct odict_entry *rd = odict_lookup(m, "ts_read");
	struct msg_fields f = {sms_str(m, "msg_id"), sms_str(m, "client_uuid"),
			       sms_str(m, "body"), sms_str(m, "status"),
			       sms_whole_s(created),
			       !strcmp(sms_str(m, "direction"), "out"),
			       rd && odict_entry_type(rd) != ODICT_NULL,
			       false, false, {}};
	files_read(f.files, odict_get_arr(m, "attachments"), service_keys);
	return f;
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

/* Inserts m in created order: after the newest message not newer. One
 * older than the oldest goes first at once: a page of older messages,
 * taken newest first, costs no walk through the window. */
void insert_sorted(struct sms_conv *c, struct sms_msg *m)
{
	const struct le *first = list_head(&c->msgs);
	if (first && m->created < ((struct sms_msg *)first->data)->created) {
		list_prepend(&c->msgs, &m->le, m);
		return;
	}
	for (struct le *le = list_tail(&c->msgs); le; le = le->prev) {
		const struct sms_msg *x = (struct sms_msg *)le->data;
		if (x->created <= m->created) {
			list_insert_after(&c->msgs, le, &m->le, m);
			return;
		}
	}
	list_prepend(&c->msgs, &m->le, m);
}

} // namespace

int sms_model_init(void)
{
	int err = hash_alloc(&sms.conv_index, CONV_BUCKETS);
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

void sms_conv_id(char out[SMS_CONV_ID_SIZE], const char *mailbox,
		 const char *remote)
{
	(void)re_snprintf(out, SMS_CONV_ID_SIZE, "sms:%s/%s", mailbox, remote);
}

struct sms_conv *sms_conv_find(const char *id)
{
	struct le *le = id ? hash_lookup(sms.conv_index, hash_joaat_str(id),
					 conv_has_id, (void *)id) : nullptr;
	return le ? (struct sms_conv *)le->data : nullptr;
}

struct sms_conv *sms_conv_get(const char *mailbox, const char *remote)
{
	SV_ASSERT(strlen(mailbox) < SMS_KEY_SIZE && strlen(remote) < SMS_KEY_SIZE);
	char id[SMS_CONV_ID_SIZE];
	sms_conv_id(id, mailbox, remote);
	struct sms_conv *c = sms_conv_find(id);
	if (c)
		return c;
	c = (struct sms_conv *)mem_zalloc(sizeof(*c), conv_destructor);
	if (!c)
		return nullptr;
	str_ncpy(c->mailbox, mailbox, sizeof(c->mailbox));
	str_ncpy(c->remote, remote, sizeof(c->remote));
	c->seq = ++sms.conv_seq;
	list_append(&sms.convs, &c->le, c);
	hash_append(sms.conv_index, hash_joaat_str(id), &c->he, c);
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
		   bool notify, bool older)
{
	char remote[SMS_KEY_SIZE];
	sms_number_key(remote, sms_str(m, "remote"));
	const struct msg_fields f = service_fields(m);
	if (!*f.msg_id || !*remote || strlen(f.msg_id) >= SMS_MSG_ID_SIZE ||
	    strlen(f.client_uuid) >= SMS_MSG_ID_SIZE)
		return false;
	struct sms_conv *c = sms_conv_get(mb->key, remote);
	if (!c)
		return false;
	const char *uuid = f.client_uuid;
	struct sms_msg *a = find_id(c, f.msg_id);
	struct sms_msg *b = *uuid ? find_uuid(c, uuid) : nullptr;
	if (*uuid)
		sms_out_done(uuid);   /* the service has it */
	if (!a && !b) {
		struct sms_msg *x = msg_alloc(c, &f);
		if (!x)
			return false;
		(void)odict_get_dbl(m, "created", &x->created);
		insert_sorted(c, x);
		if (notify && !strcmp(sms_str(m, "direction"), "in")) {
			sms_conv_set_unread(c, c->unread + 1);
			sms_msg_announce(x);
		}
		sms_window_place(c, x, older);
		return true;
	}
	/* the service's copy of a message sent here; both known: one goes */
	struct sms_msg *x = a ? a : b;
	const bool merged = !a || (b && b != a);
	if (a && b && b != a)
		mem_deref(b);
	/* the message keeps the client uuid it had */
	struct msg_fields kept = f;
	if (x->client_uuid[0])
		kept.client_uuid = x->client_uuid;
	const bool same = !merged && msg_says(x, &kept);
	if (same && !strcmp(x->client_uuid, kept.client_uuid))
		return false;
	const bool changed = !msg_store(x, &kept) && !same;
	/* the service's copy of a message sent here joins the window */
	if (merged)
		sms_window_place(c, x, older);
	return changed;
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
	struct msg_fields f = {out->id, out->id, out->body ? out->body : "",
			       "pending", out->created, true, true, true,
			       true, {}};
	files_read(f.files, out->files, outbox_keys);
	struct sms_msg *x = msg_alloc(c, &f);
	if (!x)
		return ENOMEM;
	x->created = (double)out->created;
	list_append(&c->msgs, &x->le, x);
	sms_window_place(c, x, false);
	return 0;
}

void sms_msg_fail(const char *uuid, const char *code)
{
	struct sms_msg *m = sms_msg_by_uuid(uuid);
	if (m) {
		struct msg_fields f = msg_fields_of(m);
		f.status = "failed";
		f.pending = false;
		(void)msg_store(m, &f);
	}
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "sms.failed")) {
		(void)odict_add_str(ev, "id", uuid ? uuid : "");
		(void)odict_add_str(ev, "code", code);
		core_event_send(ev);
	}
	sms_emit_changed();
}
