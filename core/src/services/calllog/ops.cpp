// The user's deletions and clears, sent to the service one at a time and
// retried until the service has taken them.
#include "log.h"
#include "services/calllog/calllog_int.h"
#include "services/clock.h"
#include "services/net/failcause.h"
#include "services/net/urlpath.h"
#include "services/prov/prov.h"
#include "store.h"

#include <cstring>

namespace {

// Delivers the queued call history operations one by one, the head of calllog_st.ops first.
// calllog_queue appends and saves, then arms one timer whose flush turns the head into a request
// with send_op. op_reply drops the head or leaves it for a later try, and arms the timer again;
// the head stays queued while its request runs. calllog_ops_stop ends this and makes replies still
// under way count for nothing.
enum {
	/* A request not answered by then was dropped by the request layer. */
	IN_FLIGHT_MAX_MS = NET_TIMEOUT_MS + 5000,
};

struct {
	bool in_flight;
	uint64_t since;
	// Travels as the request's arg. calllog_ops_stop raises it, so op_reply can tell a reply to a
	// request sent before the stop and ignore it.
	unsigned generation;
	struct tmr tmr;
} ops;

void flush(void *arg);

// True when the operation must stay queued: no answer, a 401, a 429 or a 5xx may pass with time.
// Other statuses are final, so a 404 drops the operation instead of holding up those behind it.
bool retry_later(int err, uint16_t status)
{
	return err || status == 0 || status == 401 || status == 429 ||
	       status >= 500;
}

void drop_head(void)
{
	mem_deref(calllog_st.ops.front());
	calllog_st.ops.erase(calllog_st.ops.begin());
	calllog_save();
}

void op_reply(int err, uint16_t status, const struct odict *json,
	      const char *etag, void *arg)
{
	if (!calllog_st.client.started ||
	    (unsigned)(uintptr_t)arg != ops.generation)
		return;
	ops.in_flight = false;
	if (retry_later(err, status)) {
		char why[NET_CAUSE_MAX];
		_info("calllog: request failed (%s, %u), again later\n",
		      net_failure_cause(why, sizeof(why), err, status, nullptr),
		      status);
		calllog_flush_soon(CALLLOG_RETRY_MS);
		return;
	}
	if (status < 200 || status > 299)
		_info("calllog: request refused (%u), dropped\n", status);
	if (!calllog_st.ops.empty())
		drop_head();
	calllog_flush_soon(0);
}

/* Sends one operation: 0, ENOTSUP for an unknown one, else the error. */
int send_op(const struct odict *op)
{
	const char *kind = odict_get_str(op, "op");
	struct odict *body = nullptr;
	char *path = nullptr;
	const char *method = nullptr;
	int err = ENOTSUP;
	int64_t n = 0;
	if (!kind)
		return ENOTSUP;
	if (!strcmp(kind, "delete") &&
	    net_path_segment_ok(odict_get_str(op, "entry"))) {
		method = "DELETE";
		err = re_sdprintf(&path, "/v1/calls/%s",
				  odict_get_str(op, "entry"));
	}
	else if (!strcmp(kind, "clear")) {
		method = "POST";
		err = str_dup(&path, "/v1/calls/clear");
		if (!err)
			err = odict_alloc(&body, 1);
		if (!err && odict_get_i64(op, "before", &n) && n)
			err = odict_add_int(body, "before", n);
	}
	else if (!strcmp(kind, "clip")) {
		method = "PUT";
		err = str_dup(&path, "/v1/calls/clips");
		if (!err)
			err = odict_alloc(&body, 4);
		if (!err)
			err = odict_add_str(body, "sip_call_id",
					    odict_get_str(op, "call"));
		if (!err)
			err = odict_add_str(body, "clip",
					    odict_get_str(op, "clip"));
		static const char *const nums[] = {"seconds", "at"};
		for (const char *k : nums) {
			n = 0;
			(void)odict_get_i64(op, k, &n);
			if (!err)
				err = odict_add_int(body, k, n);
		}
	}
	else if (!strcmp(kind, "unclip") &&
		 net_path_segment_ok(odict_get_str(op, "clip"))) {
		method = "DELETE";
		err = re_sdprintf(&path, "/v1/calls/clips/%s",
				  odict_get_str(op, "clip"));
	}
	// A delete or unclip with an unusable id arrives here with err still ENOTSUP, so nothing is
	// sent and flush drops it like an unknown kind.
	if (!err)
		err = prov_request(method, path, body, op_reply,
				   (void *)(uintptr_t)ops.generation);
	mem_deref(path);
	mem_deref(body);
	return err;
}

void flush(void *arg)
{
	while (calllog_st.enabled && !calllog_st.ops.empty()) {
		if (ops.in_flight &&
		    svc_mono_ms() - ops.since < IN_FLIGHT_MAX_MS)
			return;
		const int err = send_op(calllog_st.ops.front());
		if (err == ENOTSUP) {
			drop_head();
			continue;
		}
		if (err) {
			calllog_flush_soon(CALLLOG_RETRY_MS);
			return;
		}
		ops.in_flight = true;
		ops.since = svc_mono_ms();
		return;
	}
}

} // namespace

void calllog_queue(struct odict *op)
{
	auto &q = calllog_st.ops;
	// Room is made at the back, so the head, which may be in flight, stays the one its reply will
	// drop. With 500 queued, the newest goes and op becomes the 500th.
	while (q.size() >= CALLLOG_OPS_MAX) {
		mem_deref(q.back());
		q.pop_back();
	}
	q.push_back(op);
	calllog_save();
	calllog_flush_soon(0);
}

void calllog_flush_soon(uint64_t ms)
{
	svc_tmr_start(&ops.tmr, "calllog.ops", ms, flush, nullptr);
}

void calllog_ops_stop(void)
{
	tmr_cancel(&ops.tmr);
	ops.in_flight = false;
	ops.generation++;
}
