// Which messages of a conversation are held: a window of at most
// SMS_MSGS_MAX messages in a row, however long the conversation. New
// messages and the latest pages push its oldest out (older ones can be
// asked for again: has_more). Pages of older messages push its newest out
// once it is full: the window is then behind, and of the messages after
// its end only the newest known stays, for the conversation's row in the
// list. The latest page asked for again brings it back.
//
// Messages sent here that the service has not taken (or refused) are
// never let go: the service has no copy of them.
#include "services/sms/sms_int.h"

#include <cstring>

namespace {

bool in_run(const struct sms_conv *c, const struct sms_msg *m,
	    const struct sms_msg *skip)
{
	return m != skip && m != c->newest && !sms_msg_local(m);
}

/* The newest message of the window's run (skip aside), or null. */
struct sms_msg *run_end(const struct sms_conv *c, const struct sms_msg *skip)
{
	for (struct le *le = list_tail(&c->msgs); le; le = le->prev)
		if (in_run(c, (struct sms_msg *)le->data, skip))
			return (struct sms_msg *)le->data;
	return nullptr;
}

struct sms_msg *run_start(const struct sms_conv *c)
{
	for (struct le *le = list_head(&c->msgs); le; le = le->next)
		if (in_run(c, (struct sms_msg *)le->data, nullptr))
			return (struct sms_msg *)le->data;
	return nullptr;
}

/* Lets messages go while more than the bound are held. */
void trim(struct sms_conv *c, bool older)
{
	while (c->nmsgs > SMS_MSGS_MAX) {
		struct sms_msg *m = older ? run_end(c, nullptr) : run_start(c);
		if (!m)
			return;
		if (!older)
			c->has_more = true;
		else if (!c->behind) {
			/* the conversation's newest stays for its row */
			c->behind = true;
			if (!c->newest) {
				c->newest = m;
				continue;
			}
		}
		mem_deref(m);
	}
}

} // namespace

bool sms_msg_local(const struct sms_msg *m)
{
	return !strcmp(m->msg_id, m->client_uuid);
}

void sms_window_place(struct sms_conv *c, struct sms_msg *x, bool older)
{
	if (c->behind && in_run(c, x, nullptr)) {
		const struct sms_msg *end = run_end(c, x);
		if (end && x->created > end->created) {
			/* after the window's end: the newest known stays */
			if (c->newest && c->newest->created > x->created) {
				mem_deref(x);
				return;
			}
			mem_deref(c->newest);
			c->newest = x;
		}
	}
	trim(c, older);
}

void sms_window_reset(struct sms_conv *c)
{
	struct le *le = list_head(&c->msgs);
	while (le) {
		struct sms_msg *m = (struct sms_msg *)le->data;
		le = le->next;
		if (!sms_msg_local(m))
			mem_deref(m);
	}
	c->behind = false;
}

bool sms_window_shows(const struct sms_conv *c, const struct sms_msg *m)
{
	return m != c->newest;
}
