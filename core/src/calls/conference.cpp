// The conference commands. Locally every call in the conference carries the
// conference flag on its audio, and the mix-minus filter sends each of them
// the sum of the others; with "calls.conference" "server", or while a room
// on the service runs, the calls go to the server conference instead.
#include "corefeatures.h"
#include "calls/confsrv.h"

#include "audio.h"
#include "call.h"
#include "cmd.h"
#include "events.h"
#include "store.h"
#include "ua.h"

enum {
	// Upper bound of the calls one merge takes. pick_listed and pick_established compare the count
	// with it before each store and leave out further calls without an error.
	MERGE_MAX = 16,
};

namespace {

struct call_pick {
	struct call *calls[MERGE_MAX];
	size_t count;
};

bool in_conference(const struct call *call, void *arg)
{
	return audio_is_conference(call_audio(call));
}

bool established(const struct call *call)
{
	return call && call_state(call) == CALL_STATE_ESTABLISHED;
}

void resume(struct call *call, void *arg)
{
	*(int *)arg |= call_set_hold(call, false);
}

/* Flags the call for the mix and takes it off hold; 0 or an error. */
int join(struct call *call)
{
	(void)audio_set_conference(call_audio(call), true);
	return call_set_hold(call, false);
}

struct call_ids {
	struct odict *arr;
	int err;
};

// The array's current count becomes the next key, so the ids are numbered "0", "1", "2" in the
// order in which the calls are visited. The visitor returns nothing, so errors are gathered in
// ids->err.
void add_id(struct call *call, void *arg)
{
	struct call_ids *ids = (struct call_ids *)arg;
	char index[12];
	(void)re_snprintf(index, sizeof(index), "%zu",
			  odict_count(ids->arr, false));
	ids->err |= odict_add_str(ids->arr, index, call_id(call));
}

// Builds the state that both conference.list and conference.changed report: the ids of the calls
// flagged for the local mix, then what confsrv_describe adds. *out is set on success only, and the
// object then belongs to the caller.
int describe(struct odict **out)
{
	struct odict *o;
	struct call_ids ids = {nullptr, 0};
	int err = odict_alloc(&o, 8);
	if (err)
		return err;
	err = odict_alloc(&ids.arr, 16);
	if (!err) {
		uag_filter_calls(add_id, in_conference, &ids);
		err = ids.err | odict_add_arr(o, "calls", ids.arr);
	}
	err |= confsrv_describe(o);
	// odict_add_arr takes its own reference, so this one is dropped on success and failure alike;
	// mem_deref accepts null when the array was never allocated.
	mem_deref(ids.arr);
	if (err)
		mem_deref(o);
	else
		*out = o;
	return err;
}

/* The calls named by "calls": each must be an established call. */
int pick_listed(struct call_pick *p, const struct odict *arr,
		const char **error)
{
	for (struct le *le = arr->lst.head; le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		struct call *call = e && odict_entry_type(e) == ODICT_STRING
			? uag_call_find(odict_entry_str(e)) : nullptr;
		// A value that isn't a string gives a null call, so it is refused here in the same way as
		// a call in another state. The first bad item refuses the whole list.
		if (!established(call)) {
			*error = "no_call";
			return ENOENT;
		}
		// The server conference's own leg passes the check above but isn't picked, because it
		// can't be moved into the room it opened.
		if (p->count < MERGE_MAX && !confsrv_is_focus(call))
			p->calls[p->count++] = call;
	}
	return 0;
}

void pick_established(struct call *call, void *arg)
{
	struct call_pick *p = (struct call_pick *)arg;
	if (p->count < MERGE_MAX && !confsrv_is_focus(call))
		p->calls[p->count++] = call;
}

bool is_established(const struct call *call, void *arg)
{
	return established(call);
}

int merge_server(const struct odict *arr, const char **error)
{
	struct call_pick p = {};
	if (arr) {
		// No "calls" at all means every established call, so a list that is present but empty must
		// be refused here rather than be read as "all".
		if (!odict_count(arr, false)) {
			*error = "not_enough_calls";
			return EINVAL;
		}
		int err = pick_listed(&p, arr, error);
		if (err)
			return err;
	}
	else {
		uag_filter_calls(pick_established, is_established, &p);
	}
	// A running server conference can take a single further call, while a new one needs two. The
	// focus leg was left out above and doesn't count.
	if (p.count < (confsrv_active() ? 1u : 2u)) {
		*error = "not_enough_calls";
		return EINVAL;
	}
	const int err = confsrv_merge(p.calls, p.count, error);
	// Sent after an error too, since confsrv_merge may have moved some of the calls before it met
	// the failing one.
	conference_changed();
	return err;
}

int merge_local(const struct odict *arr, const char **error)
{
	struct call_pick p = {};
	if (arr) {
		/* Checked before anything changes. */
		int err = pick_listed(&p, arr, error);
		if (err)
			return err;
	}
	else {
		uag_filter_calls(pick_established, is_established, &p);
	}

	int err = 0;
	for (size_t i = 0; i < p.count; i++)
		err |= join(p.calls[i]);
	if (p.count < 2) {
		*error = "not_enough_calls";
		return EINVAL;
	}
	conference_changed();
	return err ? EIO : 0;
}

int cmd_merge(const struct odict *args, struct odict **data,
	      const char **error)
{
	const struct odict_entry *e = odict_lookup(args, "calls");
	const struct odict *arr = e && odict_entry_type(e) == ODICT_ARRAY
		? odict_entry_container(e) : nullptr;
	// Without this check a "calls" of the wrong type would go on as a null array, and every
	// established call would be merged.
	if (e && !arr) {
		*error = "no_call";
		return ENOENT;
	}
	// The second test keeps a running server conference in use even when the setting has changed
	// since it started.
	if (confsrv_wanted() || confsrv_active())
		return merge_server(arr, error);
	return merge_local(arr, error);
}

struct call *arg_call(const struct odict *args, const char **error)
{
	struct call *call = uag_call_find(odict_get_str(args, "call"));
	if (!call)
		*error = "no_call";
	return call;
}

int cmd_add(const struct odict *args, struct odict **data,
	    const char **error)
{
	struct call *call = arg_call(args, error);
	if (!call)
		return ENOENT;
	if (!established(call)) {
		*error = "invalid";
		return EINVAL;
	}
	if (confsrv_active()) {
		const int err = confsrv_add(call, error);
		conference_changed();
		return err;
	}
	(void)audio_set_conference(call_audio(call), true);
	// The flag is set before this, so that hold_others_skip already counts the call as a member,
	// and so that conference_resume, which visits flagged calls only, takes it off hold along with
	// the others.
	int err = call_activate(call);
	err |= conference_resume();
	conference_changed();
	return err ? EIO : 0;
}

int cmd_split(const struct odict *args, struct odict **data,
	      const char **error)
{
	struct call *call = arg_call(args, error);
	if (!call)
		return ENOENT;
	if (confsrv_is_focus(call)) {
		*error = "not_supported";
		return ENOTSUP;
	}
	(void)audio_set_conference(call_audio(call), false);
	const int err = call_activate(call);
	conference_changed();
	return err;
}

void end_call(struct call *call, void *arg)
{
	endtone_local(call_id(call));
	ua_hangup(call_get_ua(call), call, 0, nullptr);
}

int cmd_end(const struct odict *args, struct odict **data,
	    const char **error)
{
	// Members of the local mix are hung up first, then the room's leg. The command answers 0
	// whatever was there to end.
	uag_filter_calls(end_call, in_conference, nullptr);
	confsrv_end();
	return 0;
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	return describe(data);
}

int cmd_remove(const struct odict *args, struct odict **data,
	       const char **error)
{
	const char *entity = odict_get_str(args, "participant");
	if (!str_isset(entity)) {
		*error = "invalid";
		return EINVAL;
	}
	return confsrv_remove(entity, error);
}

const struct svi_cmd cmds[] = {
	{"conference.merge", cmd_merge},
	{"conference.add", cmd_add},
	{"conference.split", cmd_split},
	{"conference.end", cmd_end},
	{"conference.list", cmd_list},
	{"conference.remove", cmd_remove},
};
struct svi_cmd_reg cmd_reg;

} // namespace

int conference_init(void)
{
	svi_cmd_register(&cmd_reg, cmds, ARRAY_SIZE(cmds));
	return confsrv_init();
}

void conference_close(void)
{
	confsrv_close();
	svi_cmd_unregister(&cmd_reg);
}

// Sends the same entries that conference.list returns. They are copied one by one into the event
// up to the first error, and an event with a part missing is released instead of sent.
void conference_changed(void)
{
	struct odict *o = nullptr, *ev;
	if (describe(&o))
		return;
	if (!core_event_alloc(&ev, "conference.changed")) {
		int err = 0;
		for (struct le *le = o->lst.head; le && !err; le = le->next)
			err = odict_copy_entry(ev, odict_entry_key(
				odict_entry_of(le)), odict_entry_of(le));
		if (err)
			mem_deref(ev);
		else
			core_event_send(ev);
	}
	mem_deref(o);
}

// Ids that are null, unknown or no longer established are skipped, since calls may have ended
// while the factory was being tried. Of three ids with one call closed, the other two are joined
// and the result is theirs; fewer than two joined gives ENOENT.
int conference_join_ids(const char *const *ids, size_t count)
{
	size_t joined = 0;
	int err = 0;
	for (size_t i = 0; i < count; i++) {
		struct call *call = ids[i] ? uag_call_find(ids[i]) : nullptr;
		if (!established(call))
			continue;
		err |= join(call);
		joined++;
	}
	conference_changed();
	return joined < 2 ? ENOENT : err;
}

// True only when both calls carry the conference flag; a member paired with an outside call gives
// false.
bool hold_others_skip(const struct call *active, const struct call *other)
{
	return audio_is_conference(call_audio(active)) &&
	       audio_is_conference(call_audio(other));
}

// Takes every flagged call off hold and goes on past a failure. The errors are ORed together, so
// the result tells only zero from nonzero.
int conference_resume(void)
{
	int err = 0;
	uag_filter_calls(resume, in_conference, &err);
	return err;
}
