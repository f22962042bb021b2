// The outbox: every message sent here stays in "sms.json" until the
// service has taken it (a "cmdresult", its own copy on the channel, or an
// accepted upload) or refused it. So a text whose channel drops before the
// answer goes out again on the next connection, across restarts too. An
// upload goes once: one cut off without an answer fails when it would go
// again (the service may have taken it: its copy then comes over the
// channel and replaces the failed one).
#include "core.h"
#include "log.h"
#include "services/clock.h"
#include "services/sms/sms_int.h"
#include "store.h"

#include <cstring>

namespace {

const char state_file[] = "sms.json";

void out_destructor(void *arg)
{
	struct sms_out *out = (struct sms_out *)arg;
	list_unlink(&out->le);
	tmr_cancel(&out->deadline);
	mms_cancel(out);
	mem_deref(out->body);
	mem_deref(out->files);
}

int out_encode(struct odict **o, const void *item)
{
	const struct sms_out *out = (const struct sms_out *)item;
	int err = odict_alloc(o, 8);
	if (err)
		return err;
	err = odict_add_str(*o, "id", out->id);
	err |= odict_add_str(*o, "mailbox", out->mailbox);
	err |= odict_add_str(*o, "dst", out->dst);
	if (out->body)
		err |= odict_add_str(*o, "body", out->body);
	if (out->files)
		err |= odict_add_arr(*o, "files", out->files);
	err |= odict_add_int(*o, "created", out->created);
	return err;
}

void deadline_h(void *arg)
{
	struct sms_out *out = (struct sms_out *)arg;
	if (out->busy)   /* the upload's outcome decides */
		return;
	_warning("sms: message %s not taken by the service in time\n", out->id);
	sms_out_fail(out->id, "not_connected");
}

bool key_ok(const char *k)
{
	if (!str_isset(k) || strlen(k) >= SMS_KEY_SIZE)
		return false;
	for (; *k; k++)
		if (*k < '0' || *k > '9')
			return false;
	return true;
}

/* A saved entry back into the outbox; false when it does not read as
 * one. */
bool entry_load(const struct odict *o)
{
	const char *id = odict_get_str(o, "id");
	const char *mailbox = odict_get_str(o, "mailbox");
	const char *dst = odict_get_str(o, "dst");
	const char *body = odict_get_str(o, "body");
	const struct odict *files = odict_get_arr(o, "files");
	if (!str_isset(id) || strlen(id) >= SMS_MSG_ID_SIZE ||
	    !key_ok(mailbox) || !key_ok(dst) ||
	    (!str_isset(body) && !files))
		return false;
	struct sms_out *out = nullptr;
	if (sms_out_add(&out, id, mailbox, dst, body, files))
		return false;
	int64_t created = 0;
	if (odict_get_i64(o, "created", &created))
		out->created = created;
	return true;
}

} // namespace

int sms_out_add(struct sms_out **outp, const char *id, const char *mailbox,
		const char *dst, const char *body, const struct odict *files)
{
	struct sms_out *out = (struct sms_out *)mem_zalloc(sizeof(*out),
							   out_destructor);
	if (!out)
		return ENOMEM;
	tmr_init(&out->deadline);
	str_ncpy(out->id, id, sizeof(out->id));
	str_ncpy(out->mailbox, mailbox, sizeof(out->mailbox));
	str_ncpy(out->dst, dst, sizeof(out->dst));
	out->created = svc_now_s();
	int err = body ? str_dup(&out->body, body) : 0;
	if (!err && files)
		err = odict_dup(&out->files, files);
	if (err) {
		mem_deref(out);
		return err;
	}
	list_append(&sms.outbox, &out->le, out);
	sms_out_save();
	*outp = out;
	return 0;
}

struct sms_out *sms_out_find(const char *id)
{
	for (struct le *le = list_head(&sms.outbox); le; le = le->next) {
		struct sms_out *out = (struct sms_out *)le->data;
		if (!strcmp(out->id, id))
			return out;
	}
	return nullptr;
}

void sms_out_done(const char *id)
{
	struct sms_out *out = sms_out_find(id);
	if (!out)
		return;
	mem_deref(out);
	sms_out_save();
}

void sms_out_fail(const char *id, const char *code)
{
	char copy[SMS_MSG_ID_SIZE];
	str_ncpy(copy, id, sizeof(copy));
	sms_out_done(copy);
	sms_msg_fail(copy, code);
}

void sms_out_watch(struct sms_out *out)
{
	svc_tmr_start(&out->deadline, "sms.send", SMS_SEND_TIMEOUT_MS,
		      deadline_h, out);
}

void sms_out_resend(const struct sms_mailbox *mb)
{
	for (struct le *le = list_head(&sms.outbox); le; le = le->next) {
		const struct sms_out *out = (struct sms_out *)le->data;
		if (!out->files && !strcmp(out->mailbox, mb->key))
			(void)sms_text_send(out);
	}
}

void sms_out_resume(void)
{
	bool changed = false;
	struct le *le = list_head(&sms.outbox);
	while (le) {
		struct sms_out *out = (struct sms_out *)le->data;
		le = le->next;
		if (!sms_mailbox_find(out->mailbox)) {
			/* the user may not use that number any more */
			_warning("sms: %s no longer listed: message %s failed\n",
				 out->mailbox, out->id);
			sms_out_fail(out->id, "not_allowed");
			continue;
		}
		if (!tmr_isrunning(&out->deadline))
			sms_out_watch(out);
		struct sms_conv *c = sms_conv_get(out->mailbox, out->dst);
		if (c && !sms_msg_by_uuid(out->id)) {
			changed = true;
			(void)sms_msg_add_pending(c, out);
		}
		if (out->files && !out->busy)
			mms_start(out);
	}
	if (changed)
		sms_emit_changed();
}

void sms_out_load(void)
{
	struct odict *o = nullptr;
	if (!str_isset(core_data_dir()) || store_read(state_file, &o))
		return;
	const struct odict *arr = odict_get_arr(o, "outbox");
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT ||
		    !entry_load(odict_entry_container(e)))
			_warning("sms: %s: an entry that is no message skipped\n",
				 state_file);
	}
	mem_deref(o);
}

void sms_out_save(void)
{
	if (!str_isset(core_data_dir()))
		return;
	struct odict *o = nullptr;
	if (!odict_list_array(&o, "outbox", &sms.outbox, out_encode))
		(void)store_write(state_file, o);
	mem_deref(o);
}

void sms_out_pause(void)
{
	for (struct le *le = list_head(&sms.outbox); le; le = le->next) {
		struct sms_out *out = (struct sms_out *)le->data;
		mms_cancel(out);
		tmr_cancel(&out->deadline);
	}
}

void sms_out_clear(void)
{
	list_flush(&sms.outbox);
}
