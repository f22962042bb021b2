// Feedback: the user's suggestions go to the service, and the ones sent
// before come back with the service's decision. No state of its own: each
// command starts one request and its outcome is one event.
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "services/prov/prov.h"
#include "store.h"

#include <cstring>

namespace {

struct svi_cmd_reg cmd_reg;

/* The error word of a failed exchange, in order of preference. */
const char *error_word(int err, uint16_t status, const struct odict *json)
{
	const struct odict *e = json ? odict_get_obj(json, "error") : nullptr;
	const char *code = e ? odict_get_str(e, "code") : nullptr;
	if (code)
		return code;
	if (err)
		return "unreachable";
	return status == 429 ? "rate_limited" : "failed";
}

/* Sends ev with "ok", then the success member or "error", then "tag". */
void send_outcome(const char *name, bool ok, const char *key,
		  const struct odict_entry *value, const char *error,
		  const char *tag)
{
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, name)) {
		(void)odict_add_bool(ev, "ok", ok);
		if (ok)
			(void)odict_copy_entry(ev, key, value);
		else
			(void)odict_add_str(ev, "error", error);
		if (tag)
			(void)odict_add_str(ev, "tag", tag);
		core_event_send(ev);
	}
}

void sent_reply(int err, uint16_t status, const struct odict *json,
		const char *etag, void *arg)
{
	const struct odict_entry *ref = json ? odict_lookup(json, "ref")
					     : nullptr;
	const bool ok = !err && status == 201 && ref &&
			odict_entry_type(ref) == ODICT_STRING;
	send_outcome("feedback.sent", ok, "ref", ref,
		     ok ? nullptr : error_word(err, status, json),
		     (const char *)arg);
}

void list_reply(int err, uint16_t status, const struct odict *json,
		const char *etag, void *arg)
{
	const struct odict_entry *items = json ? odict_lookup(json, "feedback")
					       : nullptr;
	const bool ok = !err && status == 200 && items &&
			odict_entry_type(items) == ODICT_ARRAY;
	send_outcome("feedback.list", ok, "items", items,
		     ok ? nullptr : error_word(err, status, json),
		     (const char *)arg);
}

/* Starts the request; the copy of "tag" rides with it and goes with the
 * request, answered or cancelled. */
int start(const char *method, const struct odict *body, prov_resp_h *h,
	  const struct odict *args, const char **error)
{
	char *tag = nullptr;
	const char *t = odict_get_str(args, "tag");
	if (t && str_dup(&tag, t))
		return ENOMEM;
	const int err = prov_request_owned(method, "/v1/feedback", body, h,
					   tag);
	mem_deref(tag);
	if (err)
		*error = err == ENOTCONN ? "not_active" : "failed";
	return err;
}

int cmd_send(const struct odict *args, struct odict **data,
	     const char **error)
{
	const char *kind = odict_get_str(args, "kind");
	const char *title = odict_get_str(args, "title");
	if (!kind || (strcmp(kind, "feature") && strcmp(kind, "change")) ||
	    !str_isset(title)) {
		*error = "invalid";
		return EINVAL;
	}
	if (!prov_active()) {
		*error = "not_active";
		return ENOTCONN;
	}
	struct odict *body = nullptr;
	int err = odict_alloc(&body, 8);
	static const char *const keys[] = {"kind", "title", "body",
					   "app_version", "platform"};
	for (const char *k : keys) {
		const char *v = odict_get_str(args, k);
		if (!err && v)
			err = odict_add_str(body, k, v);
	}
	if (!err)
		err = start("POST", body, sent_reply, args, error);
	mem_deref(body);
	return err;
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	return start("GET", nullptr, list_reply, args, error);
}

const struct svi_cmd cmd_table[] = {
	{"feedback.send", cmd_send},
	{"feedback.list", cmd_list},
};

} // namespace

int feedback_init(void)
{
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void feedback_close(void)
{
	svi_cmd_unregister(&cmd_reg);
}
