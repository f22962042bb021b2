// The voicemail indicator: the message-waiting state of each line, from
// RFC 3842 "message-summary" documents that arrive as unsolicited NOTIFY
// requests (taken by a listener put ahead of all others) or through the
// line's subscription (the engine's MWI_NOTIFY event). A change of a
// line's state is told with "voicemail.state". Placing the call to the
// voicemail box comes with calls.
#include "corefeatures.h"

#include "bevent.h"
#include "cmd.h"
#include "events.h"
#include "log.h"
#include "siplisten.h"
#include "store.h"
#include "ua.h"

#include <cstring>
#include <strings.h>

namespace {

// Keeps one vm_line per account in linel and reports when its state changes. Documents come in
// through notify_handler (SIP requests) or bus_handler (engine events), and both end in apply_doc,
// which parses the text into a vm_doc, updates or creates the line and sends the event.
// state_object builds the fields for that event as well as for the voicemail.get answer, so the
// two stay alike. A line lives until its account is removed or the module closes; releasing it
// also takes it out of the list.
struct vm_line {
	struct le le;
	char *account;
	char *message_account;
	bool waiting;
	uint32_t new_msgs;
	uint32_t old_msgs;
	uint32_t urgent_new;
	uint32_t urgent_old;
};

/* What one document says. */
struct vm_doc {
	bool has_waiting;
	bool waiting;
	// Points into the parsed body and is not a copy, so it is valid only as long as that body.
	struct pl message_account;
	// New, old, urgent new, urgent old; apply_doc relies on this order.
	uint32_t counts[4];
};

struct list linel = LIST_INIT;
struct sip_lsnr_first *lsnr;
struct svi_cmd_reg cmd_reg;

// Unlinking here makes mem_deref enough to remove a line. It also works for a zeroed line that was
// never put in the list.
void line_destructor(void *arg)
{
	struct vm_line *l = (struct vm_line *)arg;
	list_unlink(&l->le);
	mem_deref(l->account);
	mem_deref(l->message_account);
}

struct vm_line *line_find(const char *account)
{
	for (struct le *le = linel.head; le; le = le->next) {
		struct vm_line *l = (struct vm_line *)le->data;
		if (!str_cmp(l->account, account))
			return l;
	}
	return nullptr;
}

void trim(struct pl *pl)
{
	while (pl->l && (pl->p[0] == ' ' || pl->p[0] == '\t'))
		pl_advance(pl, 1);
	while (pl->l && (pl->p[pl->l - 1] == ' ' || pl->p[pl->l - 1] == '\t'))
		--pl->l;
}

/* Digits at *pos: their value, the position advanced past them. */
bool read_number(const struct pl *v, size_t *pos, uint32_t *out)
{
	size_t i = *pos;
	uint64_t n = 0;
	while (i < v->l && v->p[i] >= '0' && v->p[i] <= '9') {
		n = n * 10 + (uint64_t)(v->p[i] - '0');
		// Capping at each step keeps the next multiplication within 64 bits, so a digit run of any
		// length can't wrap: 4294967296 reads as 4294967295, and the remaining digits are still
		// consumed.
		if (n > UINT32_MAX)
			n = UINT32_MAX;
		++i;
	}
	if (i == *pos)
		return false;
	*pos = i;
	*out = (uint32_t)n;
	return true;
}

/* "n/m" at *pos. */
bool read_pair(const struct pl *v, size_t *pos, uint32_t *a, uint32_t *b)
{
	// Works on a copy of the position, so *pos moves only when the whole pair was read.
	size_t i = *pos;
	if (!read_number(v, &i, a) || i >= v->l || v->p[i] != '/')
		return false;
	++i;
	if (!read_number(v, &i, b))
		return false;
	*pos = i;
	return true;
}

/* "Voice-Message: 2/8 (1/0)": new and old, then urgent new and old. */
void read_voice_message(const struct pl *v, uint32_t counts[4])
{
	// Tries each position in turn, so text ahead of the first pair is skipped. For "2/8 (1/0)" the
	// pair ends at index 3, the bracket is at 4, and the second pair is read from 5 to the closing
	// bracket at 8.
	size_t i = 0;
	for (; i < v->l; i++) {
		size_t at = i;
		if (read_pair(v, &at, &counts[0], &counts[1])) {
			i = at;
			break;
		}
	}
	if (i >= v->l)
		return;
	while (i < v->l && (v->p[i] == ' ' || v->p[i] == '\t'))
		++i;
	size_t at = i + 1;
	// Held apart from counts until the closing bracket is seen, so a malformed group leaves both
	// urgent counts at zero.
	uint32_t un, uo;
	if (i < v->l && v->p[i] == '(' && read_pair(v, &at, &un, &uo) &&
	    at < v->l && v->p[at] == ')') {
		counts[2] = un;
		counts[3] = uo;
	}
}

void read_line(struct vm_doc *doc, const struct pl *line)
{
	// Splits at the first colon only, so a value such as "sip:box@host" keeps its own.
	const char *colon = pl_strchr(line, ':');
	if (!colon)
		return;
	struct pl name = {line->p, (size_t)(colon - line->p)};
	struct pl value = {colon + 1, line->l - name.l - 1};
	trim(&name);
	trim(&value);

	if (!pl_strcasecmp(&name, "Messages-Waiting")) {
		doc->has_waiting = true;
		// The value isn't terminated, so its length is checked before three characters are
		// compared; whatever follows "yes" is ignored.
		doc->waiting = value.l >= 3 && !strncasecmp(value.p, "yes", 3);
	}
	else if (!pl_strcasecmp(&name, "Message-Account")) {
		doc->message_account = value;
	}
	else if (!pl_strcasecmp(&name, "Voice-Message")) {
		read_voice_message(&value, doc->counts);
	}
}

void read_doc(struct vm_doc *doc, const struct pl *body)
{
	*doc = {};
	struct pl rest = *body;
	while (rest.l) {
		const char *lf = pl_strchr(&rest, '\n');
		struct pl line = {rest.p, lf ? (size_t)(lf - rest.p) : rest.l};
		// Must come before the CR is cut off: it uses the full line length, and a shortened one
		// would leave the LF in rest. A last line without LF takes all that remains and ends the
		// loop.
		pl_advance(&rest, (ssize_t)(line.l + (lf ? 1 : 0)));
		if (line.l && line.p[line.l - 1] == '\r')
			--line.l;
		read_line(doc, &line);
	}
}

int state_object(struct odict **out, const void *item)
{
	const struct vm_line *l = (const struct vm_line *)item;
	struct odict *o;
	int err = odict_alloc(&o, 8);
	if (err)
		return err;
	err = odict_add_str(o, "account", l->account);
	err |= odict_add_bool(o, "waiting", l->waiting);
	err |= odict_add_int(o, "new", l->new_msgs);
	err |= odict_add_int(o, "old", l->old_msgs);
	err |= odict_add_int(o, "urgent_new", l->urgent_new);
	err |= odict_add_int(o, "urgent_old", l->urgent_old);
	if (str_isset(l->message_account))
		err |= odict_add_str(o, "message_account", l->message_account);
	// *out is set only on success, so a caller's pointer keeps its old value after a failure;
	// send_state starts with null for that reason.
	if (err)
		mem_deref(o);
	else
		*out = o;
	return err;
}

void send_state(const struct vm_line *l)
{
	struct odict *ev, *state = nullptr;
	if (core_event_alloc(&ev, "voicemail.state"))
		return;
	int err = state_object(&state, l);
	// Copies the fields one by one so that they stand at the top level of the event, not inside a
	// nested object.
	for (struct le *le = state ? state->lst.head : nullptr; le && !err;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		err = odict_copy_entry(ev, e->key, e);
	}
	mem_deref(state);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

void apply_doc(const struct ua *ua, const struct pl *body)
{
	const char *account = account_id(ua);
	struct vm_doc doc;
	if (!account)
		return;
	read_doc(&doc, body);
	// A document without a Messages-Waiting line changes nothing and creates no line.
	if (!doc.has_waiting)
		return;

	struct vm_line *l = line_find(account);
	bool changed = false;
	if (!l) {
		l = (struct vm_line *)mem_zalloc(sizeof(*l), line_destructor);
		if (!l || str_dup(&l->account, account)) {
			mem_deref(l);
			return;
		}
		list_append(&linel, &l->le, l);
		// The first document of an account is reported even when it says that nothing is waiting.
		changed = true;
	}
	// The old values, taken before they are overwritten and in the order of doc.counts, so that
	// one memcmp finds a difference.
	const uint32_t counts[4] = {l->new_msgs, l->old_msgs, l->urgent_new,
				    l->urgent_old};
	changed |= l->waiting != doc.waiting ||
		   memcmp(counts, doc.counts, sizeof(counts)) != 0;
	l->waiting = doc.waiting;
	l->new_msgs = doc.counts[0];
	l->old_msgs = doc.counts[1];
	l->urgent_new = doc.counts[2];
	l->urgent_old = doc.counts[3];
	// A document that names no account keeps the earlier one. The text has to be copied because it
	// lies in the body.
	if (pl_isset(&doc.message_account)) {
		l->message_account = (char *)mem_deref(l->message_account);
		(void)pl_strdup(&l->message_account, &doc.message_account);
	}

	_info("voicemail: %s %s, %u new, %u old\n", account,
	      l->waiting ? "waiting" : "none", l->new_msgs, l->old_msgs);
	if (changed)
		send_state(l);
}

/* "message-summary", exactly or followed by ';' or a blank. */
bool is_message_summary(const struct sip_msg *msg)
{
	const struct sip_hdr *ev = sip_msg_hdr(msg, SIP_HDR_EVENT);
	static const char name[] = "message-summary";
	const size_t n = sizeof(name) - 1;
	if (!ev || ev->val.l < n || strncasecmp(ev->val.p, name, n))
		return false;
	// The character after the name decides, so "message-summary-x" is not taken. It is read only
	// when the value is longer than the name.
	return ev->val.l == n || ev->val.p[n] == ';' || ev->val.p[n] == ' ' ||
	       ev->val.p[n] == '\t';
}

bool notify_handler(const struct sip_msg *msg, void *arg)
{
	// A To tag marks a request inside a dialog; returning false leaves it to the other listeners.
	if (pl_strcmp(&msg->met, "NOTIFY") || pl_isset(&msg->to.tag) ||
	    !is_message_summary(msg))
		return false;

	struct ua *ua = uag_find_msg(msg);
	if (!ua)
		return false;
	if (!ua_req_check_origin(ua, msg)) {
		(void)sip_treply(nullptr, uag_sip(), msg, 403, "Forbidden");
		// True also for a refused request: it has been answered, and no other listener may answer
		// it again.
		return true;
	}
	(void)sip_treply(nullptr, uag_sip(), msg, 200, "OK");
	const struct pl body = {(const char *)mbuf_buf(msg->mb),
				mbuf_get_left(msg->mb)};
	apply_doc(ua, &body);
	return true;
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	const char *text = bevent_get_text(event);
	if (ev != BEVENT_MWI_NOTIFY || !str_isset(text))
		return;
	struct pl body;
	pl_set_str(&body, text);
	apply_doc(bevent_get_ua(event), &body);
}

int cmd_get(const struct odict *args, struct odict **data,
	    const char **error)
{
	return odict_list_array(data, "accounts", &linel, state_object);
}

const struct svi_cmd cmd_table[] = {
	{"voicemail.get", cmd_get},
};

} // namespace

int voicemail_init(void)
{
	int err = sip_listen_first(&lsnr, uag_sip(), true, notify_handler,
				   nullptr);
	if (err)
		return err;
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return bevent_register(bus_handler, nullptr);
}

void voicemail_close(void)
{
	// Both sources of documents are stopped before the list is flushed, so no line can be added
	// afterwards.
	bevent_unregister(bus_handler);
	svi_cmd_unregister(&cmd_reg);
	lsnr = (struct sip_lsnr_first *)mem_deref(lsnr);
	list_flush(&linel);
}

void voicemail_account_removed(const char *id)
{
	// An unknown id gives null, which mem_deref accepts.
	mem_deref(line_find(id));
}
