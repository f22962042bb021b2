// Feature-code changes of a line's forward: the codes are dialled one by
// one as muted, hidden calls; a code counts as taken once the server
// answers its call. The change is reported only when every code was taken
// or the first one failed, never while the calls are still being made.
#include "fwdcodes.h"

#include "account.h"
#include "audio.h"
#include "call.h"
#include "corefeatures.h"
#include "log.h"
#include "ua.h"

#include <cstring>
#include <strings.h>

namespace {

enum {
	CODE_CALL_MS = 8000,
	CODE_GAP_MS = 200,
	DIAL_MAX = 64,
};

struct code {
	struct le le;
	char dial[DIAL_MAX];
};

/* The change under way: its line (referenced; none when idle), the state
 * it sets and its end's handler. */
struct ua *run_ua;
struct fwd_state run_st;
fwdcodes_done_h *run_doneh;
struct fwd_outcome run_out;
bool run_failed;

/* The codes still to dial, and the one being dialled: its text, its
 * call's id once known, whether the server answered it. */
struct list codel = LIST_INIT;
char cur_dial[DIAL_MAX];
char cur_call[128];
bool cur_answered;
bool placing;
struct tmr code_tmr;

void code_destructor(void *arg)
{
	struct code *c = (struct code *)arg;
	list_unlink(&c->le);
}

int queue(const char *fmt, const char *number)
{
	struct code *c = (struct code *)mem_zalloc(sizeof(*c), code_destructor);
	if (!c)
		return ENOMEM;
	if (re_snprintf(c->dial, sizeof(c->dial), fmt, number) < 0) {
		mem_deref(c);
		return ENOMEM;
	}
	list_append(&codel, &c->le, c);
	return 0;
}

/* "off" clears both forwards; "internal" clears the outside number and
 * sets the extension; "external" clears the extension and sets the
 * outside number, with or without the key press. */
int queue_codes(const struct fwd_state *st)
{
	if (!str_cmp(st->mode, "off"))
		return queue("**100%%23", "") | queue("**102%%23", "");
	if (!str_cmp(st->mode, "internal"))
		return queue("**100%%23", "") | queue("**102%%23%s", st->to);
	return queue("**102%%23", "") |
	       queue(st->confirm ? "**101%%23%s" : "**100%%23%s", st->to);
}

void reset(void)
{
	tmr_cancel(&code_tmr);
	list_flush(&codel);
	cur_dial[0] = '\0';
	cur_call[0] = '\0';
	cur_answered = false;
	run_failed = false;
	run_out = {};
	run_doneh = nullptr;
	run_ua = (struct ua *)mem_deref(run_ua);
}

void finish(void)
{
	struct ua *ua = (struct ua *)mem_ref(run_ua);
	const struct fwd_state st = run_st;
	const struct fwd_outcome out = run_out;
	fwdcodes_done_h *doneh = run_doneh;
	reset();
	if (doneh)
		doneh(ua, &st, &out);
	mem_deref(ua);
}

void next(void *arg);

/* The change ends with the current code: the codes left are dropped. */
void fail(const char *error, uint16_t scode)
{
	if (run_failed)
		return;
	_warning("forward: feature code %s %s (%u)\n", cur_dial, error,
		 (unsigned)scode);
	run_failed = true;
	run_out = {error, scode};
	list_flush(&codel);
	tmr_start(&code_tmr, 0, next, nullptr);
}

/* Eight seconds are enough for a code: an answered call is ended, and
 * one still unanswered fails the change. */
void code_timeout(void *arg)
{
	struct call *call = cur_call[0] ? uag_call_find(cur_call) : nullptr;
	if (!call)
		return;
	if (!cur_answered)
		fail(call_state(call) == CALL_STATE_OUTGOING ? "unreachable"
							      : "failed", 0);
	endtone_local(cur_call);
	ua_hangup(call_get_ua(call), call, 0, nullptr);
}

void dial(const struct code *c)
{
	str_ncpy(cur_dial, c->dial, sizeof(cur_dial));
	cur_call[0] = '\0';
	cur_answered = false;

	char *uri = nullptr;
	struct pl text;
	pl_set_str(&text, cur_dial);
	int err = account_uri_complete_strdup(ua_account(run_ua), &uri, &text);
	struct call *call = nullptr;
	if (!err) {
		placing = true;
		err = ua_connect(run_ua, &call, nullptr, uri, VIDMODE_OFF);
		placing = false;
	}
	mem_deref(uri);
	if (err) {
		_warning("forward: feature code call failed (%m)\n", err);
		fail("failed", 0);
		return;
	}
	/* A call that ended while being placed has had its end taken. */
	if (cur_call[0] && uag_call_find(cur_call))
		tmr_start(&code_tmr, CODE_CALL_MS, code_timeout, nullptr);
}

void next(void *arg)
{
	if (run_failed || !codel.head) {
		finish();
		return;
	}
	struct code *c = (struct code *)codel.head->data;
	dial(c);
	mem_deref(c);
}

/* A code call ended: taken when the server had answered it. */
void closed(const struct call *call)
{
	cur_call[0] = '\0';
	if (cur_answered)
		tmr_start(&code_tmr, CODE_GAP_MS, next, nullptr);
	else if (call_server_silent(call))
		fail("unreachable", 0);
	else if (call_scode(call) >= 300)
		fail("refused", call_scode(call));
	else
		fail("failed", call_scode(call));
}

/* The user part of a dialled sip: or sips: address: "**10", the code's
 * digit (0, 1 or 2), "#" or "%23", then digits only (maybe none). */
bool dialled_code(const char *uri, char *which, struct pl *digits)
{
	static const char head[] = "**10";
	const size_t n = sizeof(head) - 1;
	const char *user = uri ? strchr(uri, ':') : nullptr;
	if (!user || (strncmp(uri, "sip:", 4) && strncmp(uri, "sips:", 5)))
		return false;
	++user;
	const char *at = strchr(user, '@');
	const size_t len = at ? (size_t)(at - user) : strlen(user);
	if (len < n + 2 || strncmp(user, head, n) || !user[n] ||
	    !strchr("012", user[n]))
		return false;
	*which = user[n];
	struct pl rest = {user + n + 1, len - n - 1};
	if (rest.p[0] == '#')
		pl_advance(&rest, 1);
	else if (rest.l >= 3 && !strncasecmp(rest.p, "%23", 3))
		pl_advance(&rest, 3);
	else
		return false;
	for (size_t i = 0; i < rest.l; i++)
		if (rest.p[i] < '0' || rest.p[i] > '9')
			return false;
	*digits = rest;
	return true;
}

} // namespace

int fwdcodes_start(struct ua *ua, const struct fwd_state *st,
		   fwdcodes_done_h *doneh)
{
	if (!ua || !st)
		return EINVAL;
	if (fwdcodes_busy())
		return EBUSY;
	int err = queue_codes(st);
	if (err) {
		list_flush(&codel);
		return err;
	}
	run_ua = (struct ua *)mem_ref(ua);
	run_st = *st;
	run_doneh = doneh;
	tmr_start(&code_tmr, 0, next, nullptr);
	return 0;
}

bool fwdcodes_busy(void)
{
	return run_ua != nullptr;
}

bool fwdcodes_is_code_call(const struct call *call)
{
	return call && (placing || (cur_call[0] &&
				    !str_cmp(call_id(call), cur_call)));
}

bool fwdcodes_event(enum bevent_ev ev, struct call *call)
{
	if (call && placing && !cur_call[0] && ev != BEVENT_CALL_CLOSED)
		str_ncpy(cur_call, call_id(call), sizeof(cur_call));
	if (!fwdcodes_is_code_call(call))
		return false;
	if (ev == BEVENT_CALL_ESTABLISHED) {
		cur_answered = true;
		if (call_audio(call)) {
			audio_mute(call_audio(call), true);
			call_silence(call);
		}
	}
	else if (ev == BEVENT_CALL_CLOSED) {
		closed(call);
	}
	return true;
}

void fwdcodes_close(void)
{
	placing = false;
	reset();
}

bool fwdcodes_dialled(struct fwd_state *st, const char *uri)
{
	char which = 0;
	struct pl digits;
	if (!st || !dialled_code(uri, &which, &digits))
		return false;
	const enum fwd_code code = which == '2' ? FWD_CODE_EXTENSION
					       : FWD_CODE_OUTSIDE;
	if (!digits.l) {
		if (st->code != code)
			return false;
		str_ncpy(st->mode, "off", sizeof(st->mode));
		st->to[0] = '\0';
		st->confirm = false;
		st->code = FWD_CODE_NONE;
		return true;
	}
	fwd_state_to(st, &digits, which == '1');
	st->code = code;
	return true;
}
