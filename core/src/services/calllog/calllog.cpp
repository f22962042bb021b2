// Call history: a copy of the service's call log in "calllog.json",
// fetched by sequence number, with a pending entry for each call that ended
// here until the service's log carries it.
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/calllog/calllog_int.h"
#include "services/clock.h"
#include "services/net/failcause.h"
#include "services/objects.h"
#include "services/prov/prov.h"
#include "store.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

// Mirrors the service's call log and lets the user list, delete and clear it. A configuration
// announces a sequence number; on_config starts the timer, fetch_start asks for what is missing,
// and fetch_reply merges the page, saves, sends the change event and sets the timer again while
// the copy is behind. Calls that end here enter the pending list through calllog_call_state, and
// merge removes them once a held entry carries their call id. Deletions act on the local lists at
// once and are queued as ops for the service. The lists hold plain pointers with one reference
// each, so whatever leaves a list must be released by hand.
struct calllog_state calllog_st;

namespace {

const char state_file[] = "calllog.json";

// IN_FLIGHT_MAX_MS lies 5 s beyond the network timeout, so that busy gives up on a fetch only
// after its reply should have come or failed.
enum {
	PAGE = 200,
	LIST_DEFAULT = 100,
	AGAIN_MS = 1000,
	RING = 32,
	CALL_ID_MAX = 127,
	IN_FLIGHT_MAX_MS = NET_TIMEOUT_MS + 5000,
};

// What has to be remembered of a call until it ends: when it was first heard of, and whether it
// was ever established.
struct ring_slot {
	std::string call;
	int64_t start_ms;
	bool established;
};

struct {
	bool fetching;
	uint64_t fetch_since;
	bool stopped;          /* a 403: no retries until asked */
	// Raised by forget and calllog_close, so that a reply to a request sent before them is
	// recognised and dropped.
	unsigned generation;
	struct tmr tmr;
	ring_slot ring[RING];
	unsigned next_slot;
} cl;

// A row without a time counts as 0 and thus sorts behind the dated ones.
int64_t at_of(const struct odict *e)
{
	int64_t at = 0;
	(void)odict_get_i64(e, "at", &at);
	return at;
}

void free_all(std::vector<struct odict *> &v)
{
	for (struct odict *o : v)
		mem_deref(o);
	v.clear();
}

void load_list(const struct odict *doc, const char *key,
	       std::vector<struct odict *> &out)
{
	const struct odict *arr = odict_get_arr(doc, key);
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		// Elements other than objects are skipped. The reference taken keeps an object alive after
		// load releases the document.
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_OBJECT)
			out.push_back((struct odict *)mem_ref(
				odict_entry_container(e)));
	}
}

void load(void)
{
	struct odict *doc = nullptr;
	int64_t version = 0, seq = 0;
	// A missing or unreadable file, or another version, leaves the state empty; seq is then 0 and
	// the first fetch is a full one.
	if (store_read(state_file, &doc) ||
	    !odict_get_i64(doc, "version", &version) || version != 1) {
		mem_deref(doc);
		return;
	}
	(void)odict_get_i64(doc, "seq", &seq);
	calllog_st.seq = seq > 0 ? (uint64_t)seq : 0;
	(void)odict_get_bool(doc, "older", &calllog_st.older);
	const char *device = odict_get_str(doc, "device");
	str_ncpy(calllog_st.device, device ? device : "",
		 sizeof(calllog_st.device));
	load_list(doc, "entries", calllog_st.entries);
	load_list(doc, "pending", calllog_st.pending);
	load_list(doc, "ops", calllog_st.ops);
	mem_deref(doc);
}

/* Why a fetch reply can't be taken, or null when it can. */
const char *reply_fault(const struct odict *json)
{
	if (!json)
		return "not_json";
	const struct odict *entries = odict_get_arr(json, "entries");
	if (!entries)
		return "no_entries";
	static const struct {
		const char *key;
		enum odict_type type;
	} members[] = {{"more", ODICT_BOOL}, {"seq", ODICT_INT},
		       {"device", ODICT_STRING}};
	// These members may be absent, but one of the wrong type refuses the whole reply before
	// anything is merged.
	for (const auto &m : members) {
		const struct odict_entry *e = odict_lookup(json, m.key);
		if (e && odict_entry_type(e) != m.type)
			return "bad_member";
	}
	// merge builds a std::string from each id without a null check and relies on this loop having
	// run.
	for (struct le *le = list_head(&entries->lst); le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *o = odict_entry_container(e);
		const struct odict_entry *at = o ? odict_lookup(o, "at")
						 : nullptr;
		if (odict_entry_type(e) != ODICT_OBJECT ||
		    !odict_get_str(o, "id") ||
		    (at && odict_entry_type(at) != ODICT_INT &&
		     odict_entry_type(at) != ODICT_DOUBLE))
			return "bad_entry";
	}
	return nullptr;
}

// Expects a list that reply_fault accepted. Rows in the reply replace held rows of the same id:
// held a and b, with a reply of a new b and a deleted c, give a and the new b. With full, no held
// row survives.
void merge(const struct odict *list, bool full)
{
	std::set<std::string> fresh;
	for (struct le *le = list_head(&list->lst); le; le = le->next)
		fresh.insert(odict_get_str(odict_entry_container(
			odict_entry_of(le)), "id"));
	std::vector<struct odict *> kept;
	for (struct odict *e : calllog_st.entries) {
		// A kept row's reference moves to the new vector; the others are released here. The
		// entries vector holds stale pointers until the swap below.
		const char *id = odict_get_str(e, "id");
		if (!full && id && !fresh.count(id))
			kept.push_back(e);
		else
			mem_deref(e);
	}
	for (struct le *le = list_head(&list->lst); le; le = le->next) {
		struct odict *o = odict_entry_container(odict_entry_of(le));
		bool deleted = false;
		// A deleted row only serves to remove its held copy, which its id in fresh has already
		// done.
		if (!(odict_get_bool(o, "deleted", &deleted) && deleted))
			kept.push_back((struct odict *)mem_ref(o));
	}
	// Newest first. cmd_more relies on this order to find the oldest row at the back, and the cut
	// below drops the oldest.
	std::stable_sort(kept.begin(), kept.end(),
			 [](const struct odict *a, const struct odict *b) {
				 return at_of(a) > at_of(b);
			 });
	// The vector holds raw pointers, so resize alone would leak the rows it cuts off.
	for (size_t i = CALLLOG_ENTRIES_MAX; i < kept.size(); i++)
		mem_deref(kept[i]);
	if (kept.size() > CALLLOG_ENTRIES_MAX)
		kept.resize(CALLLOG_ENTRIES_MAX);
	// After the swap kept holds the old pointers, whose references were moved or released above;
	// they must not be released again.
	calllog_st.entries.swap(kept);
	std::set<std::string> carried;
	for (const struct odict *e : calllog_st.entries) {
		const struct odict *ids = odict_get_arr(e, "sip_call_ids");
		for (struct le *le = ids ? list_head(&ids->lst) : nullptr; le;
		     le = le->next) {
			const char *s = odict_entry_str(odict_entry_of(le));
			if (s)
				carried.insert(s);
		}
	}
	// A pending row goes once its call id appears among the sip_call_ids of a held entry, so the
	// call isn't listed twice.
	auto &p = calllog_st.pending;
	p.erase(std::remove_if(p.begin(), p.end(), [&](struct odict *e) {
		const char *call = odict_get_str(e, "call");
		if (!call || !carried.count(call))
			return false;
		mem_deref(e);
		return true;
	}), p.end());
}

void fetch_start(void *arg);

void fetch_in(uint64_t ms)
{
	svc_tmr_start(&cl.tmr, "calllog.fetch", ms, fetch_start, nullptr);
}

bool busy(void)
{
	// The age limit keeps a reply that never arrives from blocking fetches for good.
	return cl.fetching &&
	       svc_mono_ms() - cl.fetch_since < IN_FLIGHT_MAX_MS;
}

/* The reply's tag: the generation, and whether the fetch was full (1),
 * incremental (0) or a page back (2). */
void *tag_of(unsigned kind)
{
	// Generation 3 and kind 2 give 14; fetch_reply gets them back as 14 / 4 = 3 and 14 % 4 = 2.
	return (void *)(uintptr_t)(cl.generation * 4 + kind);
}

void fetch_reply(int err, uint16_t status, const struct odict *json,
		 const char *etag, void *arg)
{
	const uintptr_t t = (uintptr_t)arg;
	// A late reply returns before touching cl.fetching, which may by now belong to a newer
	// request.
	if (!calllog_st.client.started || t / 4 != cl.generation)
		return;
	cl.fetching = false;
	const unsigned kind = t % 4;
	const char *fault = err || status != 200 ? "failed" : reply_fault(json);
	// A page back brings older rows only, so it leaves seq alone, and its failure is not retried:
	// the user can ask again. Once the list is full, older becomes false, as further rows would be
	// cut off at once.
	if (kind == 2) {
		if (fault)
			return;
		merge(odict_get_arr(json, "entries"), false);
		bool more = false;
		(void)odict_get_bool(json, "more", &more);
		calllog_st.older = more &&
			calllog_st.entries.size() < CALLLOG_ENTRIES_MAX;
		calllog_save();
		calllog_emit_changed();
		return;
	}
	if (fault) {
		char why[NET_CAUSE_MAX];
		_info("calllog: fetch failed: %s (%s, %u)\n", fault,
		      net_failure_cause(why, sizeof(why), err, status, fault),
		      status);
		// A 403 is not retried by timer; a new configuration or calllog.sync lifts the stop. Other
		// failures are tried again later.
		if (status == 403)
			cl.stopped = true;
		else
			fetch_in(prov_retry_ms(CALLLOG_RETRY_MS));
		return;
	}
	const bool full = kind == 1;
	const uint64_t seq_before = calllog_st.seq;
	merge(odict_get_arr(json, "entries"), full);
	bool more = false;
	(void)odict_get_bool(json, "more", &more);
	// In a full fetch "more" means that older rows exist; in an incremental one it means that
	// newer rows are still to come, which says nothing about older.
	if (full)
		calllog_st.older = more;
	int64_t seq = 0;
	(void)odict_get_i64(json, "seq", &seq);
	calllog_st.seq = seq > 0 ? (uint64_t)seq : 0;
	const char *device = odict_get_str(json, "device");
	if (device)
		str_ncpy(calllog_st.device, device, sizeof(calllog_st.device));
	calllog_save();
	_info("calllog: %zu entries, seq %llu\n", calllog_st.entries.size(),
	      (unsigned long long)calllog_st.seq);
	calllog_emit_changed();
	// Done when no further page is due and the announced number is reached. At seq 350 with 400
	// announced, fetching goes on even though "more" is false.
	if ((full || !more) && calllog_st.seq >= calllog_st.announced)
		return;
	/* A page that moved nothing forward would be asked for again
	 * without end: the next configuration asks anew. */
	if (!full && calllog_st.seq <= seq_before) {
		_info("calllog: the service's log stands still at seq %llu\n",
		      (unsigned long long)calllog_st.seq);
		return;
	}
	/* Pages follow each other no faster than once a second, however
	 * many the service says there are. */
	fetch_in(AGAIN_MS);
}

void fetch_start(void *arg)
{
	// Callers may start the timer freely, since the conditions are tested here, when it fires.
	if (busy() || !calllog_st.enabled || cl.stopped)
		return;
	char path[96];
	// With seq 0 nothing has been synced, so a first page is asked for without a starting point;
	// otherwise only what came after seq.
	const bool full = !calllog_st.seq;
	if (full)
		(void)re_snprintf(path, sizeof(path), "/v1/calls?limit=%u",
				  (unsigned)PAGE);
	else
		(void)re_snprintf(path, sizeof(path),
				  "/v1/calls?since=%llu&limit=%u",
				  (unsigned long long)calllog_st.seq,
				  (unsigned)PAGE);
	// The in-flight mark is set only after the request was accepted; on failure no reply is
	// awaited and the timer tries again.
	if (prov_request("GET", path, nullptr, fetch_reply,
			 tag_of(full ? 1 : 0))) {
		fetch_in(CALLLOG_RETRY_MS);
		return;
	}
	cl.fetching = true;
	cl.fetch_since = svc_mono_ms();
}

void forget(void);

void on_config(const struct odict *cfg)
{
	/* Provisioning stopped: the service's log goes with it. */
	if (!odict_count(cfg, false)) {
		forget();
		return;
	}
	int64_t seq = 0;
	const bool was = calllog_st.enabled;
	// The mere presence of calls_seq switches the log on. Without it fetching ends, but the rows
	// are kept, unlike with an empty configuration.
	calllog_st.enabled = odict_get_i64(cfg, "calls_seq", &seq);
	if (was != calllog_st.enabled)
		calllog_emit_changed();
	if (!calllog_st.enabled) {
		tmr_cancel(&cl.tmr);
		cl.fetching = false;
		return;
	}
	calllog_st.announced = seq > 0 ? (uint64_t)seq : 0;
	cl.stopped = false;
	// Any difference counts, not just a higher number, and switching on fetches even when the
	// numbers agree.
	if (calllog_st.announced != calllog_st.seq || !was)
		fetch_in(0);
	calllog_flush_soon(0);
}

// Drops the log for good: saving the emptied state overwrites the file, so the next start won't
// load the old rows. Raising the generation shuts out replies still under way.
void forget(void)
{
	tmr_cancel(&cl.tmr);
	cl.generation++;
	cl.fetching = cl.stopped = false;
	calllog_ops_stop();
	free_all(calllog_st.entries);
	free_all(calllog_st.pending);
	free_all(calllog_st.ops);
	calllog_st.enabled = calllog_st.older = false;
	calllog_st.seq = calllog_st.announced = 0;
	calllog_st.device[0] = '\0';
	calllog_save();
	calllog_emit_changed();
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	int64_t before = 0, limit = 0;
	(void)odict_get_i64(args, "before", &before);
	// A missing or out-of-range limit becomes 100 instead of an error.
	if (!odict_get_i64(args, "limit", &limit) || limit < 1 ||
	    limit > CALLLOG_ENTRIES_MAX)
		limit = LIST_DEFAULT;
	std::vector<struct odict *> rows;
	// The rows are borrowed, not referenced. Pending ones go in first, and as the sort is stable
	// they stay ahead of held rows with the same time. A before of 0 means no bound.
	for (auto *list : {&calllog_st.pending, &calllog_st.entries})
		for (struct odict *e : *list)
			if (!before || at_of(e) < before)
				rows.push_back(e);
	std::stable_sort(rows.begin(), rows.end(),
			 [](const struct odict *a, const struct odict *b) {
				 return at_of(a) > at_of(b);
			 });
	const bool cut = rows.size() > (size_t)limit;
	if (cut)
		rows.resize((size_t)limit);
	int err = odict_alloc(data, 8);
	if (!err)
		err = odict_add_bool(*data, "enabled", calllog_st.enabled);
	if (!err)
		err = odict_add_bool(*data, "synced", calllog_st.seq != 0);
	if (!err)
		err = odict_add_str(*data, "device", calllog_st.device);
	// "older" also covers rows held here but cut off: 150 rows with a limit of 100 give true, and
	// the next page can be had with "before".
	if (!err)
		err = odict_add_bool(*data, "older", cut || calllog_st.older);
	if (!err)
		err = svc_add_objects(*data, "entries", rows);
	return err;
}

int cmd_more(const struct odict *args, struct odict **data,
	     const char **error)
{
	if (!calllog_st.enabled) {
		*error = "off";
		return EPERM;
	}
	// Nothing to fetch, or a fetch under way, counts as success. The command returns at once; new
	// rows are announced by the change event.
	if (!calllog_st.older || busy() || calllog_st.entries.empty())
		return 0;
	char path[96];
	(void)re_snprintf(path, sizeof(path), "/v1/calls?before=%lld&limit=%u",
			  (long long)at_of(calllog_st.entries.back()),
			  (unsigned)PAGE);
	if (!prov_request("GET", path, nullptr, fetch_reply, tag_of(2))) {
		cl.fetching = true;
		cl.fetch_since = svc_mono_ms();
	}
	return 0;
}

// Removes and releases the rows with this id; comparing sizes tells whether there were any.
bool remove_id(std::vector<struct odict *> &list, const char *id)
{
	const size_t n = list.size();
	list.erase(std::remove_if(list.begin(), list.end(),
				  [&](struct odict *e) {
		const char *eid = odict_get_str(e, "id");
		if (!eid || strcmp(eid, id))
			return false;
		mem_deref(e);
		return true;
	}), list.end());
	return list.size() != n;
}

// On failure *op may still hold a half-built object, which the caller has to release.
int new_op(struct odict **op, const char *kind)
{
	int err = odict_alloc(op, 4);
	if (!err)
		err = odict_add_str(*op, "op", kind);
	return err;
}

int cmd_delete(const struct odict *args, struct odict **data,
	       const char **error)
{
	const char *id = odict_get_str(args, "entry");
	if (!str_isset(id)) {
		*error = "bad_request";
		return EINVAL;
	}
	const std::string entry = id;
	/* From both lists: an entry may be held and pending at once. */
	const bool held = remove_id(calllog_st.entries, entry.c_str());
	const bool pending = remove_id(calllog_st.pending, entry.c_str());
	const bool found = held || pending;
	if (!found) {
		*error = "not_found";
		return ENOENT;
	}
	calllog_save();
	calllog_emit_changed();
	// Ids starting with "p_" are made by pending_entry and mean nothing to the service, so no op
	// is queued.
	if (!strncmp(entry.c_str(), "p_", 2))
		return 0;
	struct odict *op = nullptr;
	int err = new_op(&op, "delete");
	if (!err)
		err = odict_add_str(op, "entry", entry.c_str());
	if (err)
		mem_deref(op);
	else
		calllog_queue(op);
	return err;
}

/* "Clear" without a time: now, or the newest row when it is dated later
 * (the clock was set back since it came), so that every row goes. */
int64_t clear_all_limit(void)
{
	int64_t limit = svc_now_s() * 1000;
	for (auto *list : {&calllog_st.entries, &calllog_st.pending})
		for (const struct odict *e : *list)
			limit = std::max(limit, at_of(e));
	return limit;
}

int cmd_clear(const struct odict *args, struct odict **data,
	      const char **error)
{
	int64_t limit = 0;
	// A missing or zero time means everything. The resolved time goes into the op as well, so that
	// later calls aren't covered by it.
	if (!odict_get_i64(args, "before", &limit) || !limit)
		limit = clear_all_limit();
	for (auto *list : {&calllog_st.entries, &calllog_st.pending})
		list->erase(std::remove_if(list->begin(), list->end(),
					   [&](struct odict *e) {
			const struct odict_entry *at = odict_lookup(e, "at");
			// The limit is inclusive, so the newest row goes when clear_all_limit returns its very
			// time. Rows without a time go too.
			if (at && at_of(e) > limit)
				return false;
			mem_deref(e);
			return true;
		}), list->end());
	calllog_save();
	calllog_emit_changed();
	struct odict *op = nullptr;
	int err = new_op(&op, "clear");
	if (!err)
		err = odict_add_int(op, "before", limit);
	if (err)
		mem_deref(op);
	else
		calllog_queue(op);
	return err;
}

int cmd_sync(const struct odict *args, struct odict **data,
	     const char **error)
{
	// Asking by hand also lifts the stop left by a 403.
	cl.stopped = false;
	fetch_in(0);
	calllog_flush_soon(0);
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"calllog.list", cmd_list},
	{"calllog.more", cmd_more},
	{"calllog.delete", cmd_delete},
	{"calllog.clear", cmd_clear},
	{"calllog.sync", cmd_sync},
};

// Finds the slot of a call or takes the next one in turn. With 32 slots, the 33rd call reuses slot
// 0, whatever it held. The start is the time of the first event seen, so this must run for early
// states too, not just at the end.
struct ring_slot *slot_of(const char *call)
{
	for (ring_slot &s : cl.ring)
		if (s.call == call)
			return &s;
	ring_slot &s = cl.ring[cl.next_slot++ % RING];
	s.call = std::string(call).substr(0, CALL_ID_MAX);
	s.start_ms = svc_now_s() * 1000;
	s.established = false;
	return &s;
}

/* The part after "scheme:" of the first "letters:rest" in peer, rest
 * ending before "@", ";" or ">"; else the whole peer. */
std::string dialable(const char *peer)
{
	const std::string p = peer ? peer : "";
	for (size_t i = 0; i < p.size(); i++) {
		size_t j = i;
		while (j < p.size() && p[j] >= 'a' && p[j] <= 'z')
			j++;
		// For "sip:100@host" j stops at 3 and the result is "100". A display name before the
		// address is passed over unless it contains such a pattern itself.
		if (j == i || j + 1 >= p.size() || p[j] != ':' ||
		    strchr("@;>", p[j + 1]))
			continue;
		// Without an end character find_first_of gives npos; the count is then still huge and
		// substr runs to the end, so "tel:100" gives "100".
		return p.substr(j + 1, p.find_first_of("@;>", j + 1) - j - 1);
	}
	return p.substr(0, CALL_ID_MAX);
}

int pending_entry(struct odict **out, const struct odict *ev,
		  const ring_slot &s)
{
	const char *call = odict_get_str(ev, "call");
	const char *dir = odict_get_str(ev, "dir");
	const bool outgoing = dir && !strcmp(dir, "out");
	bool elsewhere = false;
	int64_t code = 0, talk = 0;
	(void)odict_get_bool(ev, "elsewhere", &elsewhere);
	(void)odict_get_i64(ev, "code", &code);
	// Talk time is read only for an established call; otherwise it stays 0.
	if (s.established)
		(void)odict_get_i64(ev, "duration", &talk);
	const char *name = odict_get_str(ev, "peer_name");
	const char *account = odict_get_str(ev, "account");
	char id[CALL_ID_MAX + 4];
	(void)re_snprintf(id, sizeof(id), "p_%s", call);
	struct odict *ids = nullptr, *clips = nullptr;
	int err = odict_alloc(out, 16);
	if (!err)
		err = odict_add_str(*out, "id", id);
	if (!err)
		err = odict_add_bool(*out, "pending", true);
	if (!err)
		err = odict_add_str(*out, "call", call);
	if (!err)
		err = odict_add_str(*out, "dir", outgoing ? "out" : "in");
	if (!err)
		err = odict_add_str(*out, "number",
				    dialable(odict_get_str(ev, "peer")).c_str());
	if (!err)
		err = odict_add_str(*out, "name", name ? name : "");
	if (!err && account)
		err = odict_add_str(*out, "account", account);
	if (!err)
		err = odict_add_int(*out, "at", s.start_ms);
	if (!err)
		err = odict_add_int(*out, "talk_s", talk);
	if (!err)
		err = odict_add_str(*out, "outcome", calllog_outcome(
			s.established, outgoing, elsewhere, code));
	// The call id is also stored as the one element of sip_call_ids, and clips as an empty array,
	// so that readers find both arrays in a pending row.
	if (!err)
		err = odict_alloc(&ids, 1);
	if (!err)
		err = odict_add_str(ids, "0", call);
	if (!err)
		err = odict_add_arr(*out, "sip_call_ids", ids);
	if (!err)
		err = odict_alloc(&clips, 1);
	if (!err)
		err = odict_add_arr(*out, "clips", clips);
	// The local references are released on success and failure alike; either may still be null
	// here.
	mem_deref(ids);
	mem_deref(clips);
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

bool has_pending(const char *call)
{
	for (const struct odict *p : calllog_st.pending) {
		const char *c = odict_get_str(p, "call");
		if (c && !strcmp(c, call))
			return true;
	}
	return false;
}

} // namespace

const char *calllog_outcome(bool established, bool outgoing, bool elsewhere,
			    int64_t code)
{
	// The order matters: an established call is answered whatever its code, and an incoming one
	// never looks at the code. The codes are SIP's, with 0 when the event had none; an outgoing
	// 603, for example, is "failed".
	if (established)
		return "answered";
	if (!outgoing)
		return elsewhere ? "elsewhere" : "missed";
	switch (code) {
	case 0: case 408: case 480: case 487: return "no_answer";
	case 486: case 600:                   return "busy";
	default:                              return "failed";
	}
}

// Writes the whole state anew, and only when the document was built completely, so running out of
// memory leaves the previous file in place. Whether the log is on and the announced number aren't
// stored; they come with the configuration.
void calllog_save(void)
{
	struct odict *doc = nullptr;
	int err = odict_alloc(&doc, 8);
	if (!err)
		err = odict_add_int(doc, "version", 1);
	if (!err)
		err = odict_add_int(doc, "seq", (int64_t)calllog_st.seq);
	if (!err)
		err = odict_add_str(doc, "device", calllog_st.device);
	if (!err)
		err = odict_add_bool(doc, "older", calllog_st.older);
	if (!err)
		err = svc_add_objects(doc, "entries", calllog_st.entries);
	if (!err)
		err = svc_add_objects(doc, "pending", calllog_st.pending);
	if (!err)
		err = svc_add_objects(doc, "ops", calllog_st.ops);
	if (!err)
		(void)store_write(state_file, doc);
	mem_deref(doc);
}

void calllog_emit_changed(void)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "calllog.changed"))
		return;
	(void)odict_add_int(ev, "count", (int64_t)(calllog_st.entries.size() +
						    calllog_st.pending.size()));
	core_event_send(ev);
}

void calllog_call_state(const struct odict *ev)
{
	const char *call = odict_get_str(ev, "call");
	const char *state = odict_get_str(ev, "state");
	// An empty call id must not reach slot_of, where it would match an unused slot.
	if (!calllog_st.client.started || !str_isset(call) || !state)
		return;
	ring_slot *s = slot_of(call);
	if (!strcmp(state, "established"))
		s->established = true;
	if (strcmp(state, "ended"))
		return;
	struct odict *entry = nullptr;
	// has_pending keeps a repeated "ended" event from adding a second row. With the log off no row
	// is made, but the slot is still freed below.
	if (calllog_st.enabled && !has_pending(call) &&
	    !pending_entry(&entry, ev, *s)) {
		auto &p = calllog_st.pending;
		p.insert(p.begin(), entry);
		// New rows go to the front, so the ones dropped from the back are those added first.
		while (p.size() > CALLLOG_PENDING_MAX) {
			mem_deref(p.back());
			p.pop_back();
		}
		calllog_save();
		calllog_emit_changed();
	}
	*s = ring_slot{};
}

int calllog_init(void)
{
	// Loading comes before the client starts, so that on_config compares the announced number with
	// the stored seq.
	load();
	svc_client_start(&calllog_st.client, cmd_table, ARRAY_SIZE(cmd_table),
			 on_config, forget);
	return 0;
}

void calllog_close(void)
{
	// Ends here if the client wasn't running. Unlike forget, the rest neither saves nor sends an
	// event: the file must keep the log for the next load.
	if (!svc_client_stop(&calllog_st.client))
		return;
	tmr_cancel(&cl.tmr);
	// Replies still under way now carry an old generation.
	cl.generation++;
	cl.fetching = cl.stopped = false;
	calllog_ops_stop();
	free_all(calllog_st.entries);
	free_all(calllog_st.pending);
	free_all(calllog_st.ops);
	calllog_st.enabled = calllog_st.older = false;
	calllog_st.seq = calllog_st.announced = 0;
	calllog_st.device[0] = '\0';
	for (ring_slot &s : cl.ring)
		s = ring_slot{};
}
