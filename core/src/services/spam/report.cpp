// Marking a number as spam: the mark is kept at once, then reported to
// the service; the outcome of each mark is one "spam.reported".
#include "cmd.h"
#include "events.h"
#include "services/clock.h"
#include "services/prov/prov.h"
#include "services/spam/spam_int.h"
#include "store.h"

#include <cstring>

namespace {

/* Rides with the report's request until it ends. */
struct report {
	char number[SPAM_KEY_MAX + 1];
	char *tag;
	bool clip;
	unsigned generation;
};

void report_destructor(void *data)
{
	struct report *r = (struct report *)data;
	mem_deref(r->tag);
}

void send_reported(const struct report *r, const char *ref,
		   const char *clip, const char *error)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "spam.reported"))
		return;
	(void)odict_add_bool(ev, "ok", !error);
	(void)odict_add_str(ev, "number", r->number);
	if (ref)
		(void)odict_add_str(ev, "ref", ref);
	(void)odict_add_str(ev, "clip", clip);
	if (error)
		(void)odict_add_str(ev, "error", error);
	if (r->tag)
		(void)odict_add_str(ev, "tag", r->tag);
	core_event_send(ev);
}

/* The mark of key moves to the end of the list, with the given ref. */
void remark(const char *key, const char *ref, bool keep_at)
{
	std::vector<struct spam_mine> &mine = spam_mine_list();
	struct spam_mine m = {};
	str_ncpy(m.number, key, sizeof(m.number));
	str_ncpy(m.ref, ref, sizeof(m.ref));
	m.at = keep_at ? 0 : svc_now_s();
	bool found = false;
	for (auto it = mine.begin(); it != mine.end();) {
		if (!strcmp(it->number, key)) {
			found = true;
			if (keep_at)
				m.at = it->at;
			it = mine.erase(it);
		}
		else
			++it;
	}
	if (keep_at && !found)
		return;
	mine.push_back(m);
	spam_changed();
}

const char *error_word(int err, const struct odict *json)
{
	const struct odict *e = json ? odict_get_obj(json, "error") : nullptr;
	const char *code = e ? odict_get_str(e, "code") : nullptr;
	if (code)
		return code;
	return err ? "unreachable" : "failed";
}

void report_reply(int err, uint16_t status, const struct odict *json,
		  const char *etag, void *arg)
{
	struct report *r = (struct report *)arg;
	if (r->generation != spam_generation())
		return;
	const char *ref = !err && status == 201 && json
		? odict_get_str(json, "ref") : nullptr;
	if (!str_isset(ref) || strlen(ref) > SPAM_REF_MAX) {
		send_reported(r, nullptr, "none", error_word(err, json));
		return;
	}
	remark(r->number, ref, true);
	/* Call memos keep no clips yet, so a named clip is unknown. */
	send_reported(r, ref, r->clip ? "failed" : "none", nullptr);
}

int report_body(struct odict **body, const struct odict *args,
		const char *key)
{
	int err = odict_alloc(body, 16);
	if (!err)
		err = odict_add_str(*body, "number", key);
	static const char *const texts[] = {"did", "direction", "note",
					    "app_version", "platform"};
	for (const char *k : texts) {
		const char *v = odict_get_str(args, k);
		if (!err && str_isset(v))
			err = odict_add_str(*body, k, v);
	}
	static const char *const numbers[] = {"call_at", "duration"};
	for (const char *k : numbers) {
		const struct odict_entry *e = odict_lookup(args, k);
		if (err || !e)
			continue;
		if (odict_entry_type(e) == ODICT_INT ||
		    odict_entry_type(e) == ODICT_DOUBLE)
			err = odict_copy_entry(*body, k, e);
	}
	return err;
}

} // namespace

int spam_mark_cmd(const struct odict *args, struct odict **data,
		  const char **error)
{
	char key[SPAM_KEY_MAX + 1];
	const size_t n = spam_key(key, odict_get_str(args, "number"), false);
	const char *clip = odict_get_str(args, "clip");
	if (n < SPAM_KEY_MIN || n > SPAM_MARK_KEY_MAX ||
	    (clip && strlen(clip) > SPAM_CLIP_MAX)) {
		*error = "invalid";
		return EINVAL;
	}
	struct report *r = (struct report *)mem_zalloc(sizeof(*r),
						       report_destructor);
	if (!r)
		return ENOMEM;
	str_ncpy(r->number, key, sizeof(r->number));
	r->clip = str_isset(clip);
	r->generation = spam_generation();
	const char *tag = odict_get_str(args, "tag");
	int err = tag ? str_dup(&r->tag, tag) : 0;
	if (err) {
		mem_deref(r);
		return err;
	}
	remark(key, "", false);
	struct odict *body = nullptr;
	err = report_body(&body, args, key);
	if (!err)
		err = prov_request_owned("POST", "/v1/spam", body,
					 report_reply, r);
	if (err)
		send_reported(r, nullptr, "none",
			      err == ENOTCONN ? "not_active" : "failed");
	mem_deref(body);
	mem_deref(r);
	return 0;
}
