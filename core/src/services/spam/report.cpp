// Marking a number as spam: the mark is kept at once, then reported to
// the service; the outcome of each mark is one "spam.reported".
#include "cmd.h"
#include "diag/memo.h"
#include "events.h"
#include "fileread.h"
#include "log.h"
#include "services/clock.h"
#include "services/net/urlpath.h"
#include "services/prov/prov.h"
#include "services/spam/spam_int.h"
#include "store.h"

#include <cstring>

namespace {

/* The largest clip sent with a report. */
constexpr size_t CLIP_BYTES_MAX = 524288;

/* Rides with the report's requests until the last one ends. */
struct report {
	char number[SPAM_KEY_MAX + 1];
	char ref[SPAM_REF_MAX + 1];
	char clip[SPAM_CLIP_MAX + 1];   /* the memo clip's id, "" for none */
	char *tag;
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

void clip_reply(const struct net_reply *reply, void *arg)
{
	struct report *r = (struct report *)arg;
	if (r->generation != spam_generation())
		return;
	const bool sent = !reply->err && reply->status == 201;
	if (!sent)
		_warning("spam: %s clip not sent (%m, %u)\n", r->ref, reply->err,
			 (unsigned)reply->status);
	send_reported(r, r->ref, sent ? "sent" : "failed", nullptr);
}

/* Sends the memo clip of the report to the service under its ref; an
 * error when the clip is unknown, unreadable, empty or too large, or the
 * request can't be started. */
int clip_send(struct report *r)
{
	char file[512];
	int err = memo_clip_file(r->clip, file, sizeof(file));
	if (err)
		return err;
	/* One byte past the bound tells a file that is too large. */
	std::string body;
	err = file_read_head(file, CLIP_BYTES_MAX + 1, body);
	if (err)
		return err;
	if (body.empty())
		return ENODATA;
	if (body.size() > CLIP_BYTES_MAX)
		return EFBIG;
	char path[SPAM_REF_MAX + 32];
	if (!net_path_segment_ok(r->ref) ||
	    re_snprintf(path, sizeof(path), "/v1/spam/%s/clip", r->ref) < 0)
		return EINVAL;
	return prov_request_raw_owned("PUT", path, "audio/ogg", body.data(),
				      body.size(), clip_reply, r);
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
	str_ncpy(r->ref, ref, sizeof(r->ref));
	if (!r->clip[0])
		send_reported(r, ref, "none", nullptr);
	else if (clip_send(r))
		send_reported(r, ref, "failed", nullptr);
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
	str_ncpy(r->clip, clip ? clip : "", sizeof(r->clip));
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
