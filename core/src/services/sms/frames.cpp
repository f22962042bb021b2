// What the service pushes on a live channel: one JSON object per text
// message, told apart by "type". Anything else is ignored.
#include "services/sms/sms_int.h"

#include <cstring>

namespace {

enum {
	FRAME_HASH = 32,
	FRAME_DEPTH = 8,
};

struct sms_conv *conv_of(const struct sms_mailbox *mb, const struct odict *f)
{
	const char *remote = odict_get_str(f, "remote");
	char key[SMS_KEY_SIZE];
	sms_number_key(key, remote ? remote : "");
	return sms_conv_get(mb->key, key);
}

void convo_init(const struct sms_mailbox *mb, const struct odict *f)
{
	(void)sms_msg_apply(mb, f, false);
	struct sms_conv *c = conv_of(mb, f);
	uint32_t n;
	if (c && odict_get_u32(f, "new_msgs", &n))
		sms_conv_set_unread(c, n);
	sms_emit_changed();
}

void msg(const struct sms_mailbox *mb, const struct odict *f)
{
	if (sms_msg_apply(mb, f, true))
		sms_emit_changed();
}

void msgs_init(const struct sms_mailbox *mb, const struct odict *f)
{
	struct sms_conv *c = conv_of(mb, f);
	if (!c)
		return;
	const struct odict *arr = odict_get_arr(f, "msgs");
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_OBJECT)
			(void)sms_msg_apply(mb, odict_entry_container(e), false);
	}
	bool more = false;
	(void)odict_get_bool(f, "has_more", &more);
	c->has_more = more;
	c->loaded = true;
	c->requesting = false;
	sms_emit_changed();
}

void read_ack(const struct sms_mailbox *mb, const struct odict *f)
{
	struct sms_conv *c = conv_of(mb, f);
	uint32_t n;
	if (c && odict_get_u32(f, "unread_remaining", &n)) {
		sms_conv_set_unread(c, n);
		sms_emit_changed();
	}
}

void cmdresult(const struct odict *f)
{
	const char *cmd = odict_get_str(f, "cmd");
	const char *result = odict_get_str(f, "result");
	const char *uuid = odict_get_str(f, "client_uuid");
	if (!cmd || strcmp(cmd, "send"))
		return;
	if (uuid)
		sms_out_done(uuid);   /* taken, or refused for good */
	if (result && !strcmp(result, "accepted"))
		return;
	sms_msg_fail(uuid ? uuid : "", "refused");
}

} // namespace

void sms_frame_recv(struct sms_mailbox *mb, const char *text, size_t len)
{
	struct odict *f = nullptr;
	if (json_decode_strict(&f, FRAME_HASH, text, len, FRAME_DEPTH))
		return;
	const char *type = odict_get_str(f, "type");
	if (!type)
		;
	else if (!strcmp(type, "convo-init"))
		convo_init(mb, f);
	else if (!strcmp(type, "msg"))
		msg(mb, f);
	else if (!strcmp(type, "msgs-init"))
		msgs_init(mb, f);
	else if (!strcmp(type, "sms.search"))
		sms_search_answer(mb, f);
	else if (!strcmp(type, "read-ack"))
		read_ack(mb, f);
	else if (!strcmp(type, "cmdresult"))
		cmdresult(f);
	mem_deref(f);
}
