// Searching the text messages: the query goes to every connected mailbox
// (or the one of a conversation); each answer adds its hits and is
// announced with everything found so far ("sms.found").
#include "events.h"
#include "services/sms/sms_int.h"
#include "store.h"

#include <cstring>

namespace {

// Runs one search at a time over the mailbox channels, with its state in the shared sms object:
// the query, the hits and the number of answers still awaited. The command resets that state,
// sends one request per matching mailbox and counts those that went out. Each answer is matched to
// the search by its query text, adds its hits through hit_add and lowers the count. The search is
// done when the count reaches zero.
int hit_add(const struct sms_mailbox *mb, const struct odict *r)
{
	char remote[SMS_KEY_SIZE], conv[SMS_CONV_ID_SIZE];
	sms_number_key(remote, sms_str(r, "remote"));
	sms_conv_id(conv, mb->key, remote);
	double created = 0;
	(void)odict_get_dbl(r, "created", &created);
	struct odict *h = nullptr;
	int err = odict_alloc(&h, 8);
	if (!err) {
		err = odict_add_str(h, "conversation", conv);
		err |= odict_add_str(h, "id", sms_str(r, "msg_id"));
		err |= odict_add_str(h, "body", sms_str(r, "body"));
		err |= odict_add_str(h, "snippet", sms_str(r, "snippet"));
		err |= odict_add_int(h, "created_at", sms_whole_s(created));
		err |= odict_add_bool(h, "out", !strcmp(sms_str(r,
							"direction"), "out"));
	}
	if (!err)
		err = odict_array_append(sms.results, h);
	// Drops the reference held here whether or not the append worked; h is null when its
	// allocation failed, which mem_deref accepts.
	mem_deref(h);
	return err;
}

} // namespace

void sms_search_clear(void)
{
	sms.results = (struct odict *)mem_deref(sms.results);
	sms.outstanding = 0;
	sms.query[0] = '\0';
	sms.search_conv[0] = '\0';
}

int sms_cmd_search(const struct odict *args, struct odict **data,
		   const char **error)
{
	(void)data;
	const char *conv_id = odict_get_str(args, "conversation");
	const struct sms_conv *c = nullptr;
	if (str_isset(conv_id)) {
		// Looked up before the state is cleared, so an unknown conversation leaves the previous
		// search as it was.
		c = sms_conv_find(conv_id);
		if (!c)
			return sms_refuse(error, "not_found", ENOENT);
	}
	sms_search_clear();
	const char *q = odict_get_str(args, "q");
	str_ncpy(sms.query, q ? q : "", sizeof(sms.query));
	if (c)
		sms_conv_id(sms.search_conv, c->mailbox, c->remote);
	else
		sms.search_conv[0] = '\0';
	// The length is in bytes: "a" starts no search and still succeeds, while a single two-byte
	// UTF-8 letter passes. With the query emptied, late answers to an earlier search are dropped.
	if (strlen(sms.query) < 2) {
		sms.query[0] = '\0';
		return 0;
	}
	int err = odict_alloc(&sms.results, 32);
	struct odict *f = nullptr;
	if (!err)
		err = odict_alloc(&f, 8);
	if (!err) {
		err = odict_add_str(f, "action", "sms.search.request");
		err |= odict_add_str(f, "q", sms.query);
		if (c)
			err |= odict_add_str(f, "remote", c->remote);
		err |= odict_add_int(f, "limit", SMS_PAGE);
	}
	for (struct le *le = list_head(&sms.mailboxes); le && !err;
	     le = le->next) {
		const struct sms_mailbox *mb = (struct sms_mailbox *)le->data;
		if (!mb->connected || (c && strcmp(c->mailbox, mb->key)))
			continue;
		// Only requests that were sent are awaited. With three connected mailboxes and one failed
		// send the count is 2, and the second answer ends the search.
		if (!sms_channel_send(mb->key, f))
			sms.outstanding++;
	}
	mem_deref(f);
	if (err)
		return err;
	if (!sms.outstanding)
		return sms_refuse(error, "not_connected", ENOTCONN);
	return 0;
}

void sms_search_answer(const struct sms_mailbox *mb, const struct odict *f)
{
	const char *q = odict_get_str(f, "q");
	if (!q || !sms.query[0] || strcmp(q, sms.query) || !sms.outstanding)
		return;
	const struct odict *arr = odict_get_arr(f, "results");
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr;
	     le && sms.results; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_OBJECT)
			(void)hit_add(mb, odict_entry_container(e));
	}
	// Lowered before the event is built, so the last answer carries "done" as true, and an event
	// that cannot be allocated does not upset the count.
	sms.outstanding--;
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "sms.found"))
		return;
	int err = odict_add_str(ev, "q", sms.query);
	if (sms.results)
		err |= odict_add_arr(ev, "results", sms.results);
	err |= odict_add_bool(ev, "done", !sms.outstanding);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}
