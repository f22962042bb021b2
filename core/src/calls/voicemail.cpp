// The voicemail indicator: the message-waiting state of each line, from
// RFC 3842 "message-summary" documents that arrive as unsolicited NOTIFY
// requests (taken by a listener put ahead of all others) or through the
// line's subscription (the engine's MWI_NOTIFY event). A change of a
// line's state is told with "voicemail.state". "voicemail.call" dials the
// voicemail box: on the given line, else on the first line with messages
// waiting, else on the default line while it is registered.
#include "corefeatures.h"

#include "bevent.h"
#include "call.h"
#include "cmd.h"
#include "events.h"
#include "log.h"
#include "msgsummary.h"
#include "reg.h"
#include "siplisten.h"
#include "store.h"
#include "ua.h"

#include <cstring>
#include <strings.h>

namespace {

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

struct list linel = LIST_INIT;
struct sip_lsnr_first *lsnr;
struct svi_cmd_reg cmd_reg;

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
	struct msgsummary doc;
	if (!account)
		return;
	msgsummary_read(&doc, body);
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
		changed = true;
	}
	const uint32_t counts[4] = {l->new_msgs, l->old_msgs, l->urgent_new,
				    l->urgent_old};
	changed |= l->waiting != doc.waiting ||
		   memcmp(counts, doc.counts, sizeof(counts)) != 0;
	l->waiting = doc.waiting;
	l->new_msgs = doc.counts[0];
	l->old_msgs = doc.counts[1];
	l->urgent_new = doc.counts[2];
	l->urgent_old = doc.counts[3];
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
	return ev->val.l == n || ev->val.p[n] == ';' || ev->val.p[n] == ' ' ||
	       ev->val.p[n] == '\t';
}

/* A line that registers takes message summaries outside a subscription
 * only from the address of one of its registrars (whatever the agent's
 * own origin filter says): anyone else could light its lamp. */
bool from_registrar(const struct ua *ua, const struct sip_msg *msg)
{
	const struct list *regl = ua_regl(ua);
	if (!list_head(regl))
		return true;
	for (struct le *le = list_head(regl); le; le = le->next) {
		const struct sa *peer = reg_paddr((const struct reg *)le->data);
		if (peer && sa_cmp(peer, &msg->src, SA_ADDR))
			return true;
	}
	return false;
}

bool notify_handler(const struct sip_msg *msg, void *arg)
{
	if (pl_strcmp(&msg->met, "NOTIFY") || pl_isset(&msg->to.tag) ||
	    !is_message_summary(msg))
		return false;

	struct ua *ua = uag_find_msg(msg);
	if (!ua)
		return false;
	if (!ua_req_check_origin(ua, msg) || !from_registrar(ua, msg)) {
		(void)sip_treply(nullptr, uag_sip(), msg, 403, "Forbidden");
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

/* The first line with messages waiting that still has its user agent,
 * else the default line while registered. */
struct ua *line_to_call(void)
{
	for (struct le *le = linel.head; le; le = le->next) {
		const struct vm_line *l = (const struct vm_line *)le->data;
		struct ua *ua = l->waiting ? account_ua(l->account) : nullptr;
		if (ua)
			return ua;
	}
	struct ua *ua = account_default();
	return ua && ua_isregistered(ua) ? ua : nullptr;
}

int cmd_call(const struct odict *args, struct odict **data,
	     const char **error)
{
	const char *account = odict_get_str(args, "account");
	struct ua *ua = account ? account_ua(account) : line_to_call();
	if (!ua) {
		*error = "no_account";
		return ENOENT;
	}
	const struct odict_entry *e = settings_value("voicemail.number");
	const char *number = e ? odict_entry_str(e) : nullptr;
	if (!str_isset(number)) {
		*error = "no_number";
		return EINVAL;
	}

	struct call *call = nullptr;
	int err = call_dial(ua, number, &call, error);
	if (err)
		return err;
	err = odict_alloc(data, 4);
	if (err)
		return err;
	err = odict_add_str(*data, "call", call_id(call));
	err |= odict_add_str(*data, "account", account_id(ua));
	err |= odict_add_str(*data, "number", number);
	return err;
}

const struct svi_cmd cmd_table[] = {
	{"voicemail.get", cmd_get},
	{"voicemail.call", cmd_call},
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
	bevent_unregister(bus_handler);
	svi_cmd_unregister(&cmd_reg);
	lsnr = (struct sip_lsnr_first *)mem_deref(lsnr);
	list_flush(&linel);
}

void voicemail_account_removed(const char *id)
{
	mem_deref(line_find(id));
}
