// Do-not-disturb: active always ("dnd.mode" "on") or on a weekly schedule
// ("schedule"), reported as "dnd.state" whenever it changes (checked every
// 30 s and on every settings change). While active an incoming call is held
// back unless the caller is allowed ("dnd.allow") or called before within
// "dnd.repeat_s" seconds. That window is measured on the monotonic clock:
// a step of the wall clock neither makes a caller of an hour ago a repeat
// caller nor forgets one of a minute ago.
#include "corefeatures.h"
#include "calls/dnd.h"

#include "cmd.h"
#include "events.h"
#include "numberkey.h"
#include "services/clock.h"

#include <cctype>
#include <cstring>

enum {
	PEER_MAX = 255,
	PEER_NAME_MAX = 127,
	MODE_MAX = 11,
	EVAL_EVERY_MS = 30000,
	// 11520 minutes are 8 days, one day more than the week after which the schedule repeats.
	UNTIL_MINUTES = 11520,
	REPEAT_SLOTS = 32,
	REPEAT_KEY_MAX = 15,
	CALLER_DIGITS_MAX = 31,
	MINUTES_PER_DAY = 24 * 60,
};

namespace {

/* A number's last call, in monotonic ms (0: an empty slot). */
struct repeat_slot {
	char key[REPEAT_KEY_MAX + 1];
	uint64_t at_ms;
};

// The state that was last told, by event or by "dnd.get"; evaluate() compares with it to stay
// silent while nothing changes.
struct {
	bool reported;
	bool active;
	char mode[MODE_MAX + 1];
} last;

struct repeat_slot repeats[REPEAT_SLOTS];
struct tmr tmr_eval;
dnd_clock_h *clock_h;

const char *const day_names[] = {"sun", "mon", "tue", "wed", "thu", "fri",
				 "sat"};

time_t now(void)
{
	return clock_h ? clock_h() : time(nullptr);
}

/* "H:M" with hours 0-23 and minutes 0-59 into minutes of the day. */
bool minutes_of(const char *text, unsigned *out)
{
	unsigned v[2] = {0, 0};
	size_t part = 0, digits = 0;
	// At most two digits are taken on each side of a single colon: "7:05" gives 7 and 5, thus 425
	// minutes, while "007:00", "7" and "7:" are refused. Null text ends up as refused too, since
	// no part was read.
	for (const char *p = text; p && *p; p++) {
		if (*p == ':' && part == 0 && digits) {
			part = 1;
			digits = 0;
		}
		else if (isdigit((unsigned char)*p) && digits < 2) {
			v[part] = v[part] * 10 + (unsigned)(*p - '0');
			digits++;
		}
		else {
			return false;
		}
	}
	if (part != 1 || !digits || v[0] > 23 || v[1] > 59)
		return false;
	*out = v[0] * 60 + v[1];
	return true;
}

bool day_listed(const char *days, int wday)
{
	// The caller may pass tm_wday - 1, which is -1 on a Sunday: (-1 + 7) % 7 = 6, "sat". The names
	// are searched as lower-case substrings, so the separator between them doesn't matter.
	return strstr(days, day_names[(wday + 7) % 7]) != nullptr;
}

bool schedule_active(time_t t)
{
	struct tm tm;
	unsigned start, end;
	// A start or end that can't be read makes the schedule inactive rather than falling back to
	// the default hours.
	if (!localtime_r(&t, &tm) ||
	    !minutes_of(settings_str("dnd.start", "22:00"), &start) ||
	    !minutes_of(settings_str("dnd.end", "07:00"), &end))
		return false;
	const char *days = settings_str("dnd.days", "mon,tue,wed,thu,fri");
	const unsigned m = (unsigned)(tm.tm_hour * 60 + tm.tm_min);
	const bool today = day_listed(days, tm.tm_wday);
	// Equal times mean the whole of each listed day.
	if (start == end)
		return today;
	if (start < end)
		return today && m >= start && m < end;
	// The period runs past midnight and belongs to the day it starts on. With 22:00 to 07:00 and
	// "fri" listed but not "sat", Saturday 03:00 is active through Friday, while Saturday 23:00 is
	// not.
	return (today && m >= start) ||
	       (day_listed(days, tm.tm_wday - 1) && m < end);
}

void evaluate(void)
{
	const time_t t = now();
	const bool active = dnd_active_at(t);
	const char *mode = settings_str("dnd.mode", "off");
	// Only the first 11 characters are compared because last.mode holds no more; otherwise a
	// longer mode would look changed at every tick.
	if (last.reported && last.active == active &&
	    !strncmp(last.mode, mode, MODE_MAX))
		return;
	last.reported = true;
	last.active = active;
	str_ncpy(last.mode, mode, sizeof(last.mode));

	struct odict *ev;
	if (core_event_alloc(&ev, "dnd.state"))
		return;
	int err = odict_add_bool(ev, "active", active);
	err |= odict_add_str(ev, "mode", mode);
	// An end time is only looked for in schedule mode, as time alone doesn't change the other
	// modes. A result of 0 leaves "until" out.
	if (!strcmp(mode, "schedule"))
		if (const time_t until = dnd_until(t))
			err |= odict_add_int(ev, "until", (int64_t)until);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

void eval_tick(void *arg)
{
	evaluate();
	// The timer fires once, so each tick starts the next one.
	tmr_start(&tmr_eval, EVAL_EVERY_MS, eval_tick, nullptr);
}

int cmd_get(const struct odict *args, struct odict **data,
	    const char **error)
{
	const time_t t = now();
	const bool active = dnd_active_at(t);
	const char *mode = settings_str("dnd.mode", "off");
	// The answer counts as a report: the next evaluate() sends nothing unless the state or mode
	// has changed since.
	last.reported = true;
	last.active = active;
	str_ncpy(last.mode, mode, sizeof(last.mode));

	struct odict *r;
	int err = odict_alloc(&r, 4);
	if (err)
		return err;
	err = odict_add_bool(r, "active", active);
	err |= odict_add_str(r, "mode", mode);
	if (!strcmp(mode, "schedule"))
		if (const time_t until = dnd_until(t))
			err |= odict_add_int(r, "until", (int64_t)until);
	if (err) {
		mem_deref(r);
		return err;
	}
	*data = r;
	return 0;
}

const struct svi_cmd cmds[] = {
	{"dnd.get", cmd_get},
};
struct svi_cmd_reg cmd_reg;

/* The last 10 of the first 31 digits of the caller. */
void caller_key(const char *caller, char *key, size_t size)
{
	str_ncpy(key, number_key(caller, CALLER_DIGITS_MAX).c_str(), size);
}

} // namespace

bool dnd_repeat_note(const char *key, int64_t window_s)
{
	/* Never 0, which marks an empty slot. */
	const uint64_t t = svc_mono_ms() | 1;
	struct repeat_slot *slot = nullptr;
	for (auto &s : repeats)
		if (s.at_ms && !strcmp(s.key, key))
			slot = &s;
	// Whole seconds are compared, so with a window of 60 a call after 60999 ms still counts and
	// one after 61000 ms doesn't. A window of 0 or less recognises no repeat, but the call is
	// noted all the same.
	const bool repeated = slot && window_s > 0 &&
			      (t - slot->at_ms) / 1000 <= (uint64_t)window_s;
	// A new number takes the slot with the smallest time. Empty slots hold 0 and so go first; once
	// all 32 are used, the number whose last call is the oldest is forgotten.
	if (!slot) {
		slot = &repeats[0];
		for (auto &s : repeats)
			if (s.at_ms < slot->at_ms)
				slot = &s;
	}
	str_ncpy(slot->key, key, sizeof(slot->key));
	// Each call restarts the window, so the time counts from the caller's latest call, not the
	// first.
	slot->at_ms = t;
	return repeated;
}

bool dnd_active_at(time_t t)
{
	const char *mode = settings_str("dnd.mode", "off");
	if (!strcmp(mode, "on"))
		return true;
	return !strcmp(mode, "schedule") && schedule_active(t);
}

time_t dnd_until(time_t t)
{
	const bool active = dnd_active_at(t);
	// This lies strictly after t, even when t is a whole minute: both 120 and 125 give 180.
	const time_t first = (t / 60 + 1) * 60;
	for (time_t m = 0; m < UNTIL_MINUTES; m++) {
		const time_t at = first + m * 60;
		if (dnd_active_at(at) != active)
			return at;
	}
	return 0;
}

void dnd_clock_set(dnd_clock_h *clock)
{
	clock_h = clock;
}

namespace {

/* A change of the rules or the schedule applies at once. */
void settings_changed(void)
{
	evaluate();
}

struct settings_watch watch = {LE_INIT, settings_changed};

} // namespace

int dnd_init(void)
{
	tmr_init(&tmr_eval);
	svi_cmd_register(&cmd_reg, cmds, ARRAY_SIZE(cmds));
	settings_watch_register(&watch);
	// Forgetting the last report makes the first tick send the state whatever it is. That tick
	// runs from the timer with no delay, not inside dnd_init().
	last.reported = false;
	last.mode[0] = '\0';
	tmr_start(&tmr_eval, 0, eval_tick, nullptr);
	return 0;
}

void dnd_close(void)
{
	// The tick restarts itself, so it would go on running if the timer weren't cancelled.
	tmr_cancel(&tmr_eval);
	settings_watch_unregister(&watch);
	svi_cmd_unregister(&cmd_reg);
}

bool dnd_stops(const char *caller)
{
	const char *allow = settings_str("dnd.allow", "none");
	const int64_t window_s = settings_int("dnd.repeat_s", 0);
	const time_t t = now();
	char key[REPEAT_KEY_MAX + 1];
	caller_key(caller, key, sizeof(key));

	// The call is noted before the state is checked, so one made shortly before do-not-disturb
	// begins still makes the next a repeat. A caller without digits has an empty key and is never
	// noted, which keeps such callers from counting as each other's repeats.
	const bool repeated = key[0] && dnd_repeat_note(key, window_s);
	if (!dnd_active_at(t) || repeated)
		return false;
	if (!strcmp(allow, "none"))
		return true;
	bool favourite = false;
	const bool contact = key[0] && contacts_has_number(key, &favourite);
	if (!strcmp(allow, "favorites"))
		return !(contact && favourite);
	// Any value other than "none" and "favorites" lets through contacts and numbers of the
	// directory; an empty key matches neither.
	return !(contact || (key[0] && prov_directory_has_number(key)));
}

void dnd_emit_held_back(const char *account, const struct sip_msg *msg)
{
	char peer[PEER_MAX + 1], name[PEER_NAME_MAX + 1];
	struct odict *ev;
	if (!msg || core_event_alloc(&ev, "call.dnd"))
		return;

	// If the address can't be written in full the event still goes out, with an empty peer.
	if (re_snprintf(peer, sizeof(peer), "%H", uri_encode,
			&msg->from.uri) < 0)
		peer[0] = '\0';
	pl_copy_text(&msg->from.dname, name, sizeof(name));

	int err = account ? odict_add_str(ev, "account", account) : 0;
	err |= odict_add_str(ev, "peer", peer);
	if (str_isset(name))
		err |= odict_add_str(ev, "peer_name", name);
	// The time comes from the same clock as the schedule, so a clock set with dnd_clock_set()
	// shows here as well.
	err |= odict_add_int(ev, "at", (int64_t)now());
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}
