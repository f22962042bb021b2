// Synchronisation of the contacts with the service: the queue of local
// changes goes up in batches, then the service's changes since the last
// sequence number come down, page by page.
#include "events.h"
#include "log.h"
#include "services/clock.h"
#include "services/contacts/contacts_int.h"
#include "services/net/backoff.h"
#include "services/net/failcause.h"
#include "services/prov/prov.h"
#include "store.h"

#include <algorithm>
#include <cstring>

namespace {

enum {
	BACKOFF_FIRST_S = 15,
	BACKOFF_CAP_S = 300,
	/* A request not answered by then was dropped by the request layer. */
	IN_FLIGHT_MAX_MS = NET_TIMEOUT_MS + 5000,
	IMPORT_WAIT_MS = 20,     /* between looks at an import's write */
};

struct {
	bool enabled;
	bool in_flight;
	uint64_t in_flight_since;
	bool again;
	bool refetch;
	size_t sent;
	uint32_t backoff_s;
	unsigned generation;
	struct tmr tmr;
	/* The failure that stands (op null while none). */
	struct {
		const char *op;
		const char *code;
		uint16_t status;
	} fault;
	/* The contacts' seq that the configuration announced, and the one
	 * it announced when a fetch was refused as too large: that fetch is
	 * not asked for again until the service's contacts change or the
	 * user asks. */
	int64_t announced;
	int64_t refused_at;
	uint64_t seq_before;   /* of the page being taken in */
	bool more;             /* after it, and in its turn: */
	struct tmr after_page;
} sy;

void sync_run(void *arg);

bool busy(void)
{
	return sy.in_flight &&
	       svc_mono_ms() - sy.in_flight_since < IN_FLIGHT_MAX_MS;
}

void settle(void)
{
	sy.in_flight = false;
	contacts_save_later();
}

uint64_t back_off(void)
{
	settle();
	sy.backoff_s = backoff_next(sy.backoff_s, BACKOFF_FIRST_S,
				    BACKOFF_CAP_S);
	const uint64_t wait_ms = prov_retry_ms(sy.backoff_s * 1000ULL);
	svc_tmr_start(&sy.tmr, "contacts.sync", wait_ms, sync_run, nullptr);
	return wait_ms;
}

/* The code word of a request that went wrong: not sent or not answered
 * (err), refused (a status other than 200), or answered with a reply that
 * can't be taken. */
const char *failure_code(int err, uint16_t status)
{
	if (err == EFBIG)
		return "too_large";
	if (err)
		return "unreachable";
	return status != 200 ? "refused" : "bad_reply";
}

/* The event of the failure that stands, with retry_s when it is tried
 * again by itself. */
void tell_failed(int64_t retry_s)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "contacts.error"))
		return;
	int err = contacts_fault_add(ev, nullptr);
	if (!err && retry_s >= 0)
		err = odict_add_int(ev, "retry_s", retry_s);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* A step of the sync failed: it is tried again later, and the interface
 * is told, so that the user knows the contacts are not in step. */
void stand_failed(const char *op, const char *code, uint16_t status)
{
	sy.fault = {op, code, status};
	const uint64_t wait_ms = back_off();
	tell_failed((int64_t)(wait_ms / 1000));
}

bool refused_too_large(void)
{
	return sy.fault.op && !strcmp(sy.fault.code, "too_large");
}

/* A reply refused for its size (more than a reply, or the contacts'
 * file, may hold) is no failure of the network: asking again would bring
 * the same. It stands, told once, until the service's contacts change or
 * the user asks again. */
void stand_too_large(const char *op, int err, uint16_t status,
		     const char *why)
{
	char cause[NET_CAUSE_MAX];
	_warning("contacts: %s failed (%s, %u): not asked for again until "
		 "the service's contacts change\n",
		 strcmp(op, "upload") ? op : "post",
		 net_failure_cause(cause, sizeof(cause), err, status, why),
		 status);
	settle();
	const bool told = refused_too_large() && !strcmp(sy.fault.op, op);
	sy.fault = {op, "too_large", status};
	sy.refused_at = sy.announced;
	if (!told)
		tell_failed(-1);
}

/* A request of the sync failed (err: not sent or not answered; else
 * the service's reply with that status, and what was wrong with it). The
 * log names the system's error, or where there was none, the reply's
 * fault. */
void fail(const char *op, int err, uint16_t status, const char *reply_fault)
{
	char why[NET_CAUSE_MAX];
	if (err == EFBIG) {
		stand_too_large(op, err, status, nullptr);
		return;
	}
	/* The log calls the upload by its method. */
	_warning("contacts: %s failed (%s, %u)\n",
		 strcmp(op, "upload") ? op : "post",
		 net_failure_cause(why, sizeof(why), err, status, reply_fault),
		 status);
	stand_failed(op, failure_code(err, status), err ? 0 : status);
}

void *tag(void)
{
	return (void *)(uintptr_t)sy.generation;
}

bool stale(void *arg)
{
	return (unsigned)(uintptr_t)arg != sy.generation;
}

void fetch_reply(int err, uint16_t status, const struct odict *json,
		 const char *etag, void *arg);

int fetch(uint64_t since)
{
	/* Each page is a request of its own, with its own time to answer. */
	sy.in_flight_since = svc_mono_ms();
	char path[64];
	(void)re_snprintf(path, sizeof(path), "/v1/contacts?since=%llu",
			  (unsigned long long)since);
	return prov_request_large("GET", path, CONTACTS_REPLY_MAX, fetch_reply,
				  tag());
}

void after_page(void *arg);

/* A page is taken in: the interface is told, then in the next turn of
 * the loop comes the next page, or the sync is done. */
void page_taken(const struct contacts_page *page)
{
	if (page->fault && !strcmp(page->fault, "too_large")) {
		_warning("prov: reply to GET /v1/contacts not taken: %s\n",
			 page->why);
		stand_too_large("fetch", 0, 200, page->why);
		return;
	}
	if (page->fault) {
		fail("fetch", 0, 200, page->why);
		return;
	}
	sy.fault.op = nullptr;
	contacts_emit_changed();
	sy.more = page->more;
	svc_tmr_start(&sy.after_page, "contacts.page", 1, after_page, nullptr);
}

void after_page(void *arg)
{
	(void)arg;
	if (sy.more) {
		/* The next page at once; a page that moves nothing forward
		 * is a failure: it would be asked for again without end. */
		if (contacts_st.seq <= sy.seq_before) {
			_warning("contacts: the service's pages stand still at "
				 "seq %llu\n",
				 (unsigned long long)contacts_st.seq);
			stand_failed("fetch", "stalled", 0);
			return;
		}
		const int ferr = fetch(contacts_st.seq);
		if (ferr)
			fail("fetch", ferr, 0, nullptr);
		return;
	}
	settle();
	_debug("contacts: in step at seq %llu with %zu contacts\n",
	       (unsigned long long)contacts_st.seq,
	       contacts_st.contacts.items.size());
	sy.backoff_s = 0;
	if (sy.enabled && (sy.again || !contacts_st.queue.empty())) {
		sy.again = false;
		contacts_sync_soon(0);
	}
}

void fetch_reply(int err, uint16_t status, const struct odict *json,
		 const char *etag, void *arg)
{
	(void)json;
	(void)etag;
	if (stale(arg))
		return;
	if (!err && status == 404) {
		sy.enabled = false;
		sy.in_flight = false;
		sy.fault.op = nullptr;
		return;
	}
	struct mbuf *body = prov_reply_body();
	if (err || status != 200 || !body) {
		fail("fetch", err, status, status != 200 ? "refused"
							  : "not_json");
		return;
	}
	sy.seq_before = contacts_st.seq;
	err = contacts_intake_start(body, page_taken);
	if (err)
		fail("fetch", err, 0, nullptr);
}

void emit_rejected(const struct odict *r)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "contacts.rejected"))
		return;
	static const char *const keys[] = {"id", "code", "message"};
	for (const char *k : keys) {
		const char *v = odict_get_str(r, k);
		if (v)
			(void)odict_add_str(ev, k, v);
	}
	core_event_send(ev);
}

void upload_reply(int err, uint16_t status, const struct odict *json,
		  const char *etag, void *arg)
{
	if (stale(arg))
		return;
	if (err || status != 200 || !json) {
		fail("upload", err, status, status != 200 ? "refused" : "not_json");
		return;
	}
	contacts_queue_drop(sy.sent);
	contacts_each_object(json, "rejected", [](const struct odict *r) {
		emit_rejected(r);
		sy.refetch = true;
	});
	contacts_each_object(json, "accepted", [](const struct odict *a) {
		if (odict_get_arr(a, "lost") || odict_get_str(a, "merged_into"))
			sy.refetch = true;
	});
	if (!contacts_st.queue.empty()) {
		settle();
		if (sy.enabled)
			contacts_sync_soon(0);
		return;
	}
	/* A fetch refused as too large is not asked for again by itself. */
	if (refused_too_large() && !sy.refetch) {
		settle();
		return;
	}
	const uint64_t since = sy.refetch ? 0 : contacts_st.seq;
	sy.refetch = false;
	const int ferr = fetch(since);
	if (ferr)
		fail("fetch", ferr, 0, nullptr);
}

int upload(void);

/* Uploads the queue, or fetches when it is empty. */
void send(void)
{
	const bool fetching = contacts_st.queue.empty();
	const int err = fetching ? fetch(contacts_st.seq) : upload();
	if (err)
		fail(fetching ? "fetch" : "upload", err, 0, nullptr);
}

void first_written(int err, void *arg)
{
	(void)err;
	if (!stale(arg))
		send();
}

/* The local contacts' changes are queued (queued), or would be more than
 * the contacts' file may hold (the edits keep room for them: a file from
 * elsewhere may not have). Once the file says so, they go up. */
void first_queued(bool queued)
{
	if (!queued) {
		stand_too_large("upload", 0, 0, "the local contacts' changes "
				"would be more than their file may hold");
		return;
	}
	contacts_st.synced = true;
	contacts_st.seq = 0;
	if (contacts_save_then(first_written, tag()))
		send();
}

int upload(void)
{
	struct odict *body = nullptr, *changes = nullptr;
	sy.sent = std::min(contacts_st.queue.size(),
			   (size_t)CONTACTS_UPLOAD_MAX);
	int err = odict_alloc(&body, 1);
	if (!err)
		err = odict_alloc(&changes, 512);
	char k[16];
	for (size_t i = 0; !err && i < sy.sent; i++) {
		(void)re_snprintf(k, sizeof(k), "%zu", i);
		err = odict_entry_add(changes, k, ODICT_OBJECT,
				      contacts_st.queue[i].change);
	}
	if (!err)
		err = odict_add_arr(body, "changes", changes);
	if (!err)
		err = prov_request("POST", "/v1/contacts/changes", body,
				   upload_reply, tag());
	mem_deref(changes);
	mem_deref(body);
	return err;
}

void sync_run(void *arg)
{
	if (!sy.enabled)
		return;
	if (busy()) {
		sy.again = true;
		return;
	}
	/* An import's file is being written: what it may undo is only its
	 * own. */
	if (contacts_import_writing()) {
		svc_tmr_start(&sy.tmr, "contacts.sync", IMPORT_WAIT_MS,
			      sync_run, nullptr);
		return;
	}
	/* A fetch refused as too large waits for news of the service. */
	if (contacts_st.synced && contacts_st.queue.empty() &&
	    refused_too_large() && sy.refused_at == sy.announced)
		return;
	sy.in_flight = true;
	sy.in_flight_since = svc_mono_ms();
	/* The local contacts go up once, as imports. */
	if (!contacts_st.synced)
		contacts_first_sync_start(first_queued);
	else
		send();
}

} // namespace

bool contacts_enabled(void)
{
	return sy.enabled;
}

int contacts_fault_add(struct odict *o, const char *key)
{
	if (!sy.fault.op)
		return 0;
	struct odict *f = o;
	int err = key ? odict_alloc(&f, 4) : 0;
	if (!err)
		err = odict_add_str(f, "op", sy.fault.op);
	if (!err)
		err = odict_add_str(f, "code", sy.fault.code);
	if (!err && sy.fault.status)
		err = odict_add_int(f, "status", sy.fault.status);
	if (!err && key)
		err = odict_add_obj(o, key, f);
	if (key)
		mem_deref(f);
	return err;
}

void contacts_sync_soon(uint64_t ms)
{
	if (busy()) {
		sy.again = true;
		return;
	}
	svc_tmr_start(&sy.tmr, "contacts.sync", ms, sync_run, nullptr);
}

void contacts_sync_config(const struct odict *cfg)
{
	/* Provisioning stopped: the service's contacts go with it. */
	if (!odict_count(cfg, false)) {
		contacts_sync_forget();
		return;
	}
	int64_t seq = 0;
	sy.enabled = odict_get_i64(cfg, "contacts_seq", &seq);
	if (!sy.enabled) {
		tmr_cancel(&sy.tmr);
		sy.fault.op = nullptr;
		return;
	}
	sy.announced = seq;
	if ((uint64_t)seq != contacts_st.seq || !contacts_st.synced ||
	    !contacts_st.queue.empty())
		contacts_sync_soon(0);
}

void contacts_sync_asked(void)
{
	if (refused_too_large())
		sy.refused_at = -1;
	contacts_sync_soon(0);
}

void contacts_sync_forget(void)
{
	contacts_first_sync_stop();
	contacts_intake_stop();
	tmr_cancel(&sy.after_page);
	tmr_cancel(&sy.tmr);
	sy.generation++;
	sy.fault.op = nullptr;
	sy.enabled = sy.in_flight = sy.again = sy.refetch = false;
	sy.backoff_s = 0;
	if (!contacts_st.synced)
		return;
	contacts_drop_all();
	(void)store_remove("contacts.json");
	contacts_emit_changed();
}

void contacts_sync_close(void)
{
	contacts_first_sync_stop();
	contacts_intake_stop();
	tmr_cancel(&sy.after_page);
	tmr_cancel(&sy.tmr);
	sy.generation++;
	sy.fault.op = nullptr;
	sy.enabled = sy.in_flight = sy.again = sy.refetch = false;
	sy.backoff_s = 0;
}
