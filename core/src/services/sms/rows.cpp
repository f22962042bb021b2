// The JSON text of the messages and conversations that the interface
// reads ("sms.list", "sms.messages", "sms.message"), written straight from
// the model: a year's list is megabytes of text, and a tree of it built
// first would weigh several times as much.
#include "events.h"
#include "services/sms/sms_int.h"

namespace {

// Writes JSON straight into a re_printf sink through print handlers that nest by %H. The list
// printer walks the conversations, each of which embeds its last message through sms_msg_print,
// and that in turn hands the attachments to files_print. The page of one conversation and the
// announcement of a message use the same message printer, so a message has one shape wherever it
// appears. The model is only read here. An error from the sink stops the loops and is returned.
int files_print(struct re_printf *pf, void *arg)
{
	const struct sms_msg *m = (const struct sms_msg *)arg;
	const char *where = m->local_files ? "path" : "url";
	int err = re_hprintf(pf, "[");
	for (uint32_t i = 0; i < m->nfiles && !err; i++) {
		const struct sms_file *f = &m->files[i];
		err = re_hprintf(pf, "%s{\"%s\":%H,\"name\":%H,\"type\":%H,"
				 "\"size\":%lld}", i ? "," : "", where,
				 json_encode_str, f->url,
				 json_encode_str, f->name,
				 json_encode_str, f->type, (long long)f->size);
	}
	return err ? err : re_hprintf(pf, "]");
}

const char *boolean(bool b)
{
	return b ? "true" : "false";
}

int conv_print(struct re_printf *pf, const struct sms_conv *c, bool first)
{
	const struct le *le = list_tail(&c->msgs);
	// A conversation without messages prints nothing, not even its comma, so the caller has to
	// know whether anything was written before.
	if (!le)
		return 0;
	const struct sms_msg *last = (const struct sms_msg *)le->data;
	char id[SMS_CONV_ID_SIZE];
	sms_conv_id(id, c->mailbox, c->remote);
	// last_at is the floor of the sort time, so 12.9 gives 12, while created_at inside "last"
	// comes from the message's own whole-second field.
	return re_hprintf(pf, "%s{\"id\":%H,\"did\":%H,\"remote\":%H,"
			  "\"last\":%H,\"last_at\":%lld,\"unread\":%u}",
			  first ? "" : ",", json_encode_str, id,
			  json_encode_str, c->mailbox,
			  json_encode_str, c->remote,
			  sms_msg_print, last,
			  (long long)sms_whole_s(last->created), c->unread);
}

// The text starts with a comma, so it is valid only after a member already printed in the same
// object.
int announce_members(struct re_printf *pf, void *arg)
{
	const struct sms_msg *m = (const struct sms_msg *)arg;
	char id[SMS_CONV_ID_SIZE];
	sms_conv_id(id, m->conv->mailbox, m->conv->remote);
	return re_hprintf(pf, ",\"conversation\":%H,\"message\":%H",
			  json_encode_str, id, sms_msg_print, m);
}

} // namespace

int sms_msg_print(struct re_printf *pf, void *msg)
{
	const struct sms_msg *m = (const struct sms_msg *)msg;
	return re_hprintf(pf, "{\"id\":%H,\"out\":%s,\"body\":%H,\"status\":%H,"
			  "\"created_at\":%lld,\"read\":%s,\"attachments\":%H"
			  "%s}", json_encode_str, m->msg_id, boolean(m->out),
			  json_encode_str, m->body, json_encode_str, m->status,
			  (long long)m->created_at, boolean(m->read),
			  files_print, m, m->pending ? ",\"pending\":true" : "");
}

int sms_list_print(struct re_printf *pf)
{
	int err = re_hprintf(pf, "{\"unread\":%u,\"conversations\":[",
			     sms_unread_total());
	bool first = true;
	for (struct le *le = list_head(&sms.convs); le && !err; le = le->next) {
		const struct sms_conv *c = (const struct sms_conv *)le->data;
		err = conv_print(pf, c, first);
		// Stays true past empty conversations: with an empty one, then A, then B, A gets no comma
		// and B gets one.
		first = first && list_isempty(&c->msgs);
	}
	return err ? err : re_hprintf(pf, "]}");
}

int sms_msgs_print(struct re_printf *pf, const struct sms_conv *c)
{
	int err = re_hprintf(pf, "{\"messages\":[");
	bool first = true;
	for (struct le *le = list_head(&c->msgs); le && !err; le = le->next) {
		const struct sms_msg *m = (const struct sms_msg *)le->data;
		if (!sms_window_shows(c, m))
			continue;
		err = re_hprintf(pf, "%s%H", first ? "" : ",", sms_msg_print,
				 (void *)m);
		first = false;
	}
	// Until the conversation is loaded, has_more tells nothing yet, so "more" is reported as true.
	if (!err)
		err = re_hprintf(pf, "],\"more\":%s,\"newer\":%s}",
				 boolean(c->loaded ? c->has_more : true),
				 boolean(c->behind));
	return err;
}

void sms_msg_announce(const struct sms_msg *m)
{
	(void)core_event_print("sms.message", announce_members, (void *)m);
}
