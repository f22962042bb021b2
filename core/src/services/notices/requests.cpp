// What the user does with a notice: marks it read, answers it, or answers
// its request for logs.
#include "events.h"
#include "services/notices/notices_int.h"
#include "services/prov/prov.h"

#include <cstring>

namespace {

/* Rides with an answer or logs request until it ends. */
struct notice_req {
	// A copy, because the notice may have left the list by the time the reply comes.
	char id[NOTICE_ID_MAX + 1];
	bool logs;
	// The value when the request was sent; op_reply compares it with the current one.
	unsigned generation;
};

// For the read mark, which has been stored locally before the request goes out, so the outcome
// changes nothing here.
void ignore_reply(int err, uint16_t status, const struct odict *json,
		  const char *etag, void *arg)
{
}

// Turns the reply into "notice.logs" or "notice.answered". After a drop of the list the reply
// belongs to forgotten notices, and neither an event nor a fetch follows.
void op_reply(int err, uint16_t status, const struct odict *json,
	      const char *etag, void *arg)
{
	const struct notice_req *r = (const struct notice_req *)arg;
	if (r->generation != notices_generation())
		return;
	const bool ok = !err && status >= 200 && status <= 299;
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, r->logs ? "notice.logs"
					   : "notice.answered")) {
		(void)odict_add_str(ev, "id", r->id);
		(void)odict_add_bool(ev, "ok", ok);
		const char *logs = json ? odict_get_str(json, "logs") : nullptr;
		const struct odict *e = json ? odict_get_obj(json, "error")
					     : nullptr;
		// The error told is the service's own code if the reply has one, else "network" when the
		// request itself failed, else "failed": a 500 without a code gives "failed".
		const char *code = e ? odict_get_str(e, "code") : nullptr;
		if (ok && logs)
			(void)odict_add_str(ev, "logs", logs);
		else if (!ok)
			(void)odict_add_str(ev, "error", code ? code
					    : err ? "network" : "failed");
		core_event_send(ev);
	}
	// Fetches after a failure too, and even when the event could not be made, so the list shows
	// what the service now holds.
	notices_fetch_now();
}

/* The notice named by "notice", or null with the error set. */
struct odict *named_notice(const struct odict *args, const char **error)
{
	struct odict *n = notices_find(odict_get_str(args, "notice"));
	if (!n)
		*error = "not_found";
	return n;
}

int path_of(char **path, const char *id, const char *what)
{
	return re_sdprintf(path, "/v1/notices/%s/%s", id, what);
}

/* Sends body to the notice's what; the reply becomes its event. */
int send_op(const char *id, const char *what, bool logs,
	    const struct odict *body, const char **error)
{
	struct notice_req *r = (struct notice_req *)mem_zalloc(sizeof(*r),
							       nullptr);
	char *path = nullptr;
	int err = r ? path_of(&path, id, what) : ENOMEM;
	if (!err) {
		str_ncpy(r->id, id, sizeof(r->id));
		r->logs = logs;
		r->generation = notices_generation();
		err = prov_request_owned("POST", path, body, op_reply, r);
		if (err)
			*error = "not_connected";
	}
	mem_deref(path);
	// op_reply reads r after this reference is gone, so it relies on the request holding one of
	// its own.
	mem_deref(r);
	return err;
}

} // namespace

int notices_read_cmd(const struct odict *args, struct odict **data,
		     const char **error)
{
	struct odict *n = named_notice(args, error);
	if (!n)
		return ENOENT;
	int64_t seq = 0;
	if (!odict_get_i64(args, "seq", &seq) || seq < 0) {
		*error = "invalid";
		return EINVAL;
	}
	int64_t read = 0;
	(void)odict_get_i64(n, "read_seq", &read);
	// The mark never goes back: with 5 read, a seq of 3 leaves the notice unchanged, and no file
	// is written or event sent.
	if (read < seq)
		notices_mark_read(n, (uint64_t)seq);
	struct odict *body = nullptr;
	char *path = nullptr;
	// The service is told even if the local mark did not move. A failure here is passed over, and
	// the command still succeeds.
	if (!odict_alloc(&body, 1) && !odict_add_int(body, "seq", seq) &&
	    !path_of(&path, odict_get_str(n, "id"), "read"))
		(void)prov_request("POST", path, body, ignore_reply, nullptr);
	mem_deref(path);
	mem_deref(body);
	return 0;
}

// The answer is not added to the stored list here; it can appear only with the fetch that op_reply
// starts.
int notices_answer_cmd(const struct odict *args, struct odict **data,
		       const char **error)
{
	const struct odict *n = named_notice(args, error);
	if (!n)
		return ENOENT;
	const char *text = odict_get_str(args, "text");
	if (!str_isset(text)) {
		*error = "invalid";
		return EINVAL;
	}
	struct odict *body = nullptr;
	int err = odict_alloc(&body, 1);
	if (!err)
		err = odict_add_str(body, "text", text);
	if (!err)
		err = send_op(odict_get_str(n, "id"), "posts", false, body,
			      error);
	mem_deref(body);
	return err;
}

int notices_logs_cmd(const struct odict *args, struct odict **data,
		     const char **error)
{
	const struct odict *n = named_notice(args, error);
	if (!n)
		return ENOENT;
	const char *ref = odict_get_str(args, "ref");
	struct odict *body = nullptr;
	int err = odict_alloc(&body, 1);
	// A missing or empty "ref" is sent as an explicit null, so the member is in the body either
	// way.
	if (!err)
		err = str_isset(ref) ? odict_add_str(body, "ref", ref)
				     : odict_add_null(body, "ref");
	if (!err)
		err = send_op(odict_get_str(n, "id"), "logs", true, body, error);
	mem_deref(body);
	return err;
}
