// What the service pushes on a live channel: one JSON object per text
// message, told apart by "type". Anything else is ignored, but a frame
// too large to take (past the channel's size cap or the bounds of JSON)
// is told: the page it may have carried will not come.
#include "events.h"
#include "log.h"
#include "services/net/jsonfault.h"
#include "services/sms/sms_int.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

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
	(void)sms_msg_apply(mb, f, false, false);
	struct sms_conv *c = conv_of(mb, f);
	uint32_t n;
	if (c && odict_get_u32(f, "new_msgs", &n))
		sms_conv_set_unread(c, n);
	sms_emit_changed();
}

void msg(const struct sms_mailbox *mb, const struct odict *f)
{
	if (sms_msg_apply(mb, f, true, false))
		sms_emit_changed();
}

/* A page: the latest messages, or those before the oldest held when that
 * was asked. Taken newest first, each older one goes before the others
 * at once; the latest page asked for again brings a window that went
 * back to the present. */
void msgs_init(const struct sms_mailbox *mb, const struct odict *f)
{
	struct sms_conv *c = conv_of(mb, f);
	if (!c)
		return;
	const bool older = c->requesting && c->asked_older;
	if (c->requesting && !older && c->behind)
		sms_window_reset(c);
	std::vector<std::pair<double, const struct odict *>> page;
	const struct odict *arr = odict_get_arr(f, "msgs");
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		double created = 0;
		(void)odict_get_dbl(odict_entry_container(e), "created", &created);
		page.emplace_back(created, odict_entry_container(e));
	}
	std::stable_sort(page.begin(), page.end(),
			 [](const auto &a, const auto &b) { return a.first > b.first; });
	/* older ones than the page's, when the window lets its oldest go */
	bool more = false;
	(void)odict_get_bool(f, "has_more", &more);
	c->has_more = more;
	for (const auto &m : page)
		(void)sms_msg_apply(mb, m.second, false, older);
	c->loaded = true;
	c->requesting = false;
	c->asked_older = false;
	c->refused = false;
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

/* "sms.error" {"code":"too_large","did"[,"conversation"]}. */
void tell_refused(const struct sms_mailbox *mb, const struct sms_conv *c)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "sms.error"))
		return;
	int err = odict_add_str(ev, "code", "too_large");
	err |= odict_add_str(ev, "did", mb->key);
	if (c) {
		char id[SMS_CONV_ID_SIZE];
		sms_conv_id(id, c->mailbox, c->remote);
		err |= odict_add_str(ev, "conversation", id);
	}
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

} // namespace

void sms_frame_refused(struct sms_mailbox *mb)
{
	bool waited = false;
	for (struct le *le = list_head(&sms.convs); le; le = le->next) {
		struct sms_conv *c = (struct sms_conv *)le->data;
		if (!c->requesting || strcmp(c->mailbox, mb->key))
			continue;
		/* its page will not come: it may be asked for again, and is
		 * not asked for by itself */
		c->requesting = false;
		c->asked_older = false;
		waited = true;
		if (!c->refused)
			tell_refused(mb, c);
		c->refused = true;
	}
	if (!waited && !mb->refused_told)
		tell_refused(mb, nullptr);
	mb->refused_told = mb->refused_told || !waited;
}

void sms_requests_lost(const struct sms_mailbox *mb)
{
	for (struct le *le = list_head(&sms.convs); le; le = le->next) {
		struct sms_conv *c = (struct sms_conv *)le->data;
		if (!strcmp(c->mailbox, mb->key)) {
			c->requesting = false;
			c->asked_older = false;
		}
	}
}

void sms_frame_recv(struct sms_mailbox *mb, const char *text, size_t len)
{
	struct odict *f = nullptr;
	if (json_decode_strict(&f, FRAME_HASH, text, len, FRAME_DEPTH)) {
		if (net_json_verdict_bound(json_judge(text, len, FRAME_DEPTH))) {
			_warning("sms: %s: a frame of %zu bytes past the bounds "
				 "of JSON passed over\n", mb->key, len);
			sms_frame_refused(mb);
		}
		return;
	}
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
