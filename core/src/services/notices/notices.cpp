// Service notices: incidents, maintenance, information and message threads
// with the service's support. The configuration announces the list's
// sequence number; when it differs from the stored one the whole list is
// fetched, kept in "notices.json", and its new posts are announced.
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/client.h"
#include "services/clock.h"
#include "services/net/failcause.h"
#include "services/notices/notices_int.h"
#include "services/prov/prov.h"
#include "store.h"

#include <cstring>

namespace {

const char state_file[] = "notices.json";

enum {
	RETRY_MS = 60000,
	AGAIN_MS = 1000,
	/* A fetch not answered by then was dropped by the request layer. */
	IN_FLIGHT_MAX_MS = NET_TIMEOUT_MS + 5000,
};

struct {
	uint64_t seq;            /* of the stored list, 0: none */
	// The number from the last configuration; a difference from seq is what calls for a fetch.
	uint64_t announced;
	struct odict *list;      /* the service's notices */
	// Cleared by the reply or by drop_list; fetch_start also stops believing it after
	// IN_FLIGHT_MAX_MS, so a lost reply can't block fetching for good.
	bool in_flight;
	uint64_t in_flight_since;
	// Raised by drop_list and handed along with each request, so that a reply to a request from
	// before the drop can be told apart.
	unsigned generation;
	struct tmr tmr;
	struct svc_client client;
} nt;

void fetch_start(void *arg);

// Every fetch goes through this one timer, an immediate one too, so cancelling it in drop_list
// takes back whatever is pending.
void fetch_in(uint64_t ms)
{
	svc_tmr_start(&nt.tmr, "notices.fetch", ms, fetch_start, nullptr);
}

// A missing or negative number reads as 0, the value that stands for "none" in the sequence
// numbers.
uint64_t u64_member(const struct odict *o, const char *key)
{
	int64_t v = 0;
	return o && odict_get_i64(o, key, &v) && v > 0 ? (uint64_t)v : 0;
}

// A notice without "hide_at" stays visible; one whose time is exactly now is already hidden.
bool hidden(const struct odict *notice)
{
	int64_t at = 0;
	return odict_get_i64(notice, "hide_at", &at) && at <= svc_now_s();
}

const struct odict *posts_of(const struct odict *notice)
{
	return odict_get_arr(notice, "posts");
}

bool from_service(const struct odict *post)
{
	const char *from = odict_get_str(post, "from");
	return from && !strcmp(from, "sulvan");
}

/* Calls h for each post from the service of a notice. */
template <typename F>
void each_service_post(const struct odict *notice, F h)
{
	const struct odict *posts = posts_of(notice);
	for (struct le *le = posts ? list_head(&posts->lst) : nullptr; le;
	     le = le->next) {
		const struct odict *p = odict_entry_container(
			odict_entry_of(le));
		if (p && from_service(p))
			h(p);
	}
}

/* {"notices": visible list, "unread": count} into o. */
int add_visible(struct odict *o)
{
	struct odict *visible = nullptr;
	int64_t unread = 0;
	int err = odict_alloc(&visible, 8);
	unsigned i = 0;
	for (struct le *le = nt.list ? list_head(&nt.list->lst) : nullptr;
	     !err && le; le = le->next) {
		const struct odict *n = odict_entry_container(odict_entry_of(le));
		if (!n || hidden(n))
			continue;
		const uint64_t read = u64_member(n, "read_seq");
		each_service_post(n, [&](const struct odict *p) {
			unread += u64_member(p, "seq") > read;
		});
		// i moves on only for visible notices, so the keys run 0, 1, 2 without gaps.
		char key[16];
		(void)re_snprintf(key, sizeof(key), "%u", i++);
		err = odict_entry_add(visible, key, ODICT_OBJECT, n);
	}
	if (!err)
		err = odict_add_arr(o, "notices", visible);
	if (!err)
		err = odict_add_int(o, "unread", unread);
	mem_deref(visible);
	return err;
}

// After drop_list this writes sequence number 0 and no "notices" member. If the document can't be
// built, nothing is written and the file stays as it was.
void save(void)
{
	struct odict *doc = nullptr;
	int err = odict_alloc(&doc, 4);
	if (!err)
		err = odict_add_int(doc, "seq", (int64_t)nt.seq);
	if (!err && nt.list)
		err = odict_add_arr(doc, "notices", nt.list);
	if (!err)
		(void)store_write(state_file, doc);
	mem_deref(doc);
}

void emit_changed(void)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "notices.changed"))
		return;
	// ev is released here only when it is not sent.
	if (add_visible(ev))
		mem_deref(ev);
	else
		core_event_send(ev);
}

void copy_object_member(struct odict *ev, const char *key,
			const struct odict *from)
{
	const struct odict_entry *e = odict_lookup(from, key);
	if (e && odict_entry_type(e) == ODICT_OBJECT)
		(void)odict_copy_entry(ev, key, e);
}

// Only the event itself is essential: a member that can't be added is left out and the event still
// goes. "title" and "text" are passed on only when they are objects.
void emit_new(const struct odict *notice, const struct odict *post)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "notice.new"))
		return;
	const char *kind = odict_get_str(notice, "kind");
	const char *logs = odict_get_str(notice, "logs");
	(void)odict_add_str(ev, "id", odict_get_str(notice, "id"));
	(void)odict_add_str(ev, "kind", kind ? kind : "message");
	(void)odict_add_int(ev, "seq", (int64_t)u64_member(post, "seq"));
	copy_object_member(ev, "title", notice);
	const struct odict_entry *text = odict_lookup(post, "text");
	if (text && odict_entry_type(text) == ODICT_OBJECT)
		(void)odict_copy_entry(ev, "text", text);
	if (logs)
		(void)odict_add_str(ev, "logs", logs);
	core_event_send(ev);
}

/* The highest seq of the service's posts in the stored notice id. */
uint64_t old_high(const char *id)
{
	const struct odict *old = notices_find(id);
	uint64_t high = 0;
	if (old)
		each_service_post(old, [&](const struct odict *p) {
			const uint64_t s = u64_member(p, "seq");
			high = s > high ? s : high;
		});
	return high;
}

void announce_new(const struct odict *list)
{
	for (struct le *le = list_head(&list->lst); le; le = le->next) {
		const struct odict *n = odict_entry_container(odict_entry_of(le));
		if (hidden(n))
			continue;
		const uint64_t high = old_high(odict_get_str(n, "id"));
		const uint64_t read = u64_member(n, "read_seq");
		each_service_post(n, [&](const struct odict *p) {
			const uint64_t s = u64_member(p, "seq");
			// Both limits are needed: with 4 as the old high and 5 read, post 5 is not announced
			// but post 6 is. The first stops repeats on a refetch, the second skips posts already
			// read.
			if (s > high && s > read)
				emit_new(n, p);
		});
	}
}

/* The list as this module's own copy (it raises "read_seq" in place). */
int own_copy(struct odict **out, const struct odict *list)
{
	struct odict *wrap = nullptr;
	char *text = nullptr;
	int err = odict_alloc(&wrap, 1);
	if (!err)
		err = odict_add_arr(wrap, "l", list);
	if (!err)
		err = json_print(&text, wrap);
	struct odict *copy = nullptr;
	if (!err)
		err = json_decode_strict(&copy, 16, text, strlen(text),
					 NET_JSON_DEPTH + 1);
	const struct odict *arr = err ? nullptr : odict_get_arr(copy, "l");
	// The reference is taken before copy is released, as the array would otherwise go with its
	// wrapper.
	if (!err)
		*out = (struct odict *)mem_ref((void *)arr);
	mem_deref(copy);
	mem_deref(text);
	mem_deref(wrap);
	return err ? err : (*out ? 0 : ENOMEM);
}

void fetch_reply(int err, uint16_t status, const struct odict *json,
		 const char *etag, void *arg)
{
	// A stale reply must leave in_flight alone: drop_list has cleared it already, and it may by
	// now belong to a newer request.
	if (!nt.client.started || (unsigned)(uintptr_t)arg != nt.generation)
		return;
	nt.in_flight = false;
	if (err || status != 200) {
		char why[NET_CAUSE_MAX];
		_info("notices: fetch failed (%s, %u)\n",
		      net_failure_cause(why, sizeof(why), err, status, nullptr),
		      status);
		fetch_in(prov_retry_ms(RETRY_MS));
		return;
	}
	const char *fault = notices_list_fault(json);
	struct odict *list = nullptr;
	if (!fault && own_copy(&list, odict_get_arr(json, "notices")))
		fault = "no_memory";
	if (fault) {
		_warning("notices: list not taken: %s\n", fault);
		fetch_in(RETRY_MS);
		return;
	}
	// Has to come before nt.list is replaced, since old_high compares with the stored posts. After
	// the swap no post would look new.
	announce_new(list);
	mem_deref(nt.list);
	nt.list = list;
	nt.seq = u64_member(json, "seq");
	_info("notices: %u, seq %llu\n", (unsigned)odict_count(list, false),
	      (unsigned long long)nt.seq);
	save();
	emit_changed();
	// The list fetched is not the one the configuration announced, so it is asked for again after
	// a short pause instead of at once.
	if (nt.seq != nt.announced)
		fetch_in(AGAIN_MS);
}

void fetch_start(void *arg)
{
	// A fetch asked for during another is not queued; the running one's reply decides whether a
	// further fetch follows.
	if (nt.in_flight &&
	    svc_mono_ms() - nt.in_flight_since < IN_FLIGHT_MAX_MS)
		return;
	if (prov_request("GET", "/v1/notices", nullptr, fetch_reply,
			 (void *)(uintptr_t)nt.generation)) {
		fetch_in(RETRY_MS);
		return;
	}
	nt.in_flight = true;
	nt.in_flight_since = svc_mono_ms();
}

// Forgets the list in memory only; the callers decide about the file. Raising the generation makes
// fetch_reply and op_reply ignore requests still under way.
void drop_list(void)
{
	nt.generation++;
	nt.in_flight = false;
	tmr_cancel(&nt.tmr);
	nt.list = (struct odict *)mem_deref(nt.list);
	nt.seq = 0;
}

// Compares for difference, not order, so a lower number also causes a fetch. An announced 0 while
// a list is stored means there are no notices: the list is emptied without a request.
void on_config(const struct odict *cfg)
{
	nt.announced = u64_member(cfg, "notices_seq");
	if (nt.announced == nt.seq)
		return;
	if (nt.announced) {
		notices_fetch_now();
		return;
	}
	drop_list();
	save();
	emit_changed();
}

/* The computer left its service: nothing of its notices stays. */
void forget(void)
{
	drop_list();
	nt.announced = 0;
	(void)store_remove(state_file);
	emit_changed();
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	int err = odict_alloc(data, 2);
	if (!err)
		err = add_visible(*data);
	return err;
}

// Returns before the fetch has an outcome; a list that is taken shows up as a "notices.changed"
// event.
int cmd_sync(const struct odict *args, struct odict **data,
	     const char **error)
{
	notices_fetch_now();
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"notices.list", cmd_list},
	{"notices.sync", cmd_sync},
	{"notice.read", notices_read_cmd},
	{"notice.answer", notices_answer_cmd},
	{"notice.logs", notices_logs_cmd},
};

} // namespace

// The result points into nt.list and carries no reference of its own, so it must not be kept past
// a change of the list.
struct odict *notices_find(const char *id)
{
	for (struct le *le = nt.list && id ? list_head(&nt.list->lst)
					   : nullptr; le; le = le->next) {
		struct odict *n = odict_entry_container(odict_entry_of(le));
		const char *nid = n ? odict_get_str(n, "id") : nullptr;
		if (nid && !strcmp(nid, id))
			return n;
	}
	return nullptr;
}

// Stores seq as given; the caller checks that it is higher than the old value. The entry is
// deleted first so that the new one replaces it.
void notices_mark_read(struct odict *notice, uint64_t seq)
{
	odict_entry_del(notice, "read_seq");
	(void)odict_add_int(notice, "read_seq", (int64_t)seq);
	save();
	emit_changed();
}

unsigned notices_generation(void)
{
	return nt.generation;
}

void notices_fetch_now(void)
{
	if (nt.client.started)
		fetch_in(0);
}

// The stored list and its number are loaded before the client starts, so that on_config compares
// with them and an unchanged list is not fetched again.
int notices_init(void)
{
	struct odict *doc = nullptr;
	if (!store_read(state_file, &doc)) {
		nt.seq = u64_member(doc, "seq");
		const struct odict *list = odict_get_arr(doc, "notices");
		// Keeps the array alive when doc is released below.
		if (list)
			nt.list = (struct odict *)mem_ref((void *)list);
	}
	mem_deref(doc);
	tmr_init(&nt.tmr);
	svc_client_start(&nt.client, cmd_table, ARRAY_SIZE(cmd_table),
			 on_config, forget);
	return 0;
}

// The file is left alone, unlike in forget, so the next notices_init finds the list again.
void notices_close(void)
{
	if (!svc_client_stop(&nt.client))
		return;
	drop_list();
	nt.announced = 0;
}
