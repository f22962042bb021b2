// Support report upload: "prov.report" posts a report archive with its
// description to the service and then uploads the attachments one at a
// time under the reference the service gave. The outcome is the event
// "prov.report". Core thread only.
#include "services/prov/prov_int.h"

#include "events.h"
#include "log.h"
#include "services/net/failcause.h"
#include "store.h"
#include "fileread.h"
#include "services/net/urlpath.h"

#include <cstring>
#include <string>

namespace {

// Sizes are in bytes, 64 MiB for each file; the tag and reference limits leave out the terminator.
enum {
	REPORT_ARCHIVE_MAX = 64 * 1024 * 1024,
	REPORT_ATTACHMENT_MAX = 64 * 1024 * 1024,
	REPORT_TAG_MAX = 63,
	REPORT_REF_MAX = 127,
	REPORT_REPLY_HASH = 8,
	REPORT_REPLY_DEPTH = 4,
};

// Owned by the upload's list; the name is the one used in the URL, the file is the local path
// read.
struct attachment {
	struct le le;
	char *name;
	char *file;
};

/* Lives from the command until its event. */
struct upload {
	char tag[REPORT_TAG_MAX + 1];    /* "" when none was given */
	char ref[REPORT_REF_MAX + 1];
	struct list atts;
	// Points into atts and is moved on before a send, so the reply handler continues with the
	// following one.
	struct le *next;                 /* the next attachment to send */
	// Borrowed from atts while its request is in flight, null otherwise.
	const struct attachment *sending;
	struct odict *attached;
	struct odict *missing;
};

void attachment_destructor(void *arg)
{
	struct attachment *a = (struct attachment *)arg;
	mem_deref(a->name);
	mem_deref(a->file);
}

// Flushing the list releases each attachment, so next and sending must not be used past this
// point.
void upload_destructor(void *arg)
{
	struct upload *up = (struct upload *)arg;
	list_flush(&up->atts);
	mem_deref(up->attached);
	mem_deref(up->missing);
}

// Starts the event common to both outcomes. On an error *ev is null again, so callers have nothing
// to release.
int event_alloc(struct odict **ev, const struct upload *up, bool ok)
{
	int err = core_event_alloc(ev, "prov.report");
	if (err)
		return err;
	if (up->tag[0])
		err |= odict_add_str(*ev, "tag", up->tag);
	err |= odict_add_bool(*ev, "ok", ok);
	if (err)
		*ev = (struct odict *)mem_deref(*ev);
	return err;
}

// An event that can't be completed is dropped rather than sent without a member. A status of 0,
// meaning no HTTP answer, is left out.
void emit_failure(const struct upload *up, const char *error,
		  uint16_t status)
{
	struct odict *ev = nullptr;
	if (event_alloc(&ev, up, false))
		return;
	int err = odict_add_str(ev, "error", error);
	if (status)
		err |= odict_add_int(ev, "status", status);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

// Success means that the report itself was accepted: attachments that did not get through are
// named in "missing".
void emit_success(const struct upload *up)
{
	struct odict *ev = nullptr;
	if (event_alloc(&ev, up, true))
		return;
	int err = odict_add_str(ev, "ref", up->ref);
	err |= odict_add_arr(ev, "attached", up->attached);
	err |= odict_add_arr(ev, "missing", up->missing);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

// The key is the current count, so names are numbered "0", "1" and so on in the order they are
// added.
int name_append(struct odict *list, const char *name)
{
	char key[16];
	re_snprintf(key, sizeof(key), "%u", (unsigned)odict_count(list, false));
	return odict_entry_add(list, key, ODICT_STRING, name);
}

// Declared early because send_next() and attachment_resp() lead to each other.
void send_next(struct upload *up);

// Files the name under attached or missing and goes on either way: one failed attachment doesn't
// end the upload.
void attachment_resp(const struct net_reply *reply, void *arg)
{
	struct upload *up = (struct upload *)arg;
	const struct attachment *a = up->sending;
	up->sending = nullptr;
	if (reply->status == 201) {
		(void)name_append(up->attached, a->name);
	}
	else {
		char why[NET_CAUSE_MAX];
		_warning("prov: report %s: %s not sent (%s, %u)\n", up->ref,
			 a->name,
			 net_failure_cause(why, sizeof(why), reply->err,
					   reply->status, nullptr),
			 (unsigned)reply->status);
		(void)name_append(up->missing, a->name);
	}
	send_next(up);
}

/* The attachment's PUT; an error when it can't be started. */
int attachment_send(struct upload *up, const struct attachment *a)
{
	/* The name goes into the URL as one path segment: a name that could
	 * leave its place (or the reference) is never sent. */
	if (!net_path_segment_ok(a->name) || !net_path_segment_ok(up->ref))
		return EINVAL;
	// Read only when its turn comes, so the attachments are not all loaded together.
	std::string body;
	int err = file_read_all(a->file, REPORT_ATTACHMENT_MAX, body);
	if (err)
		return err;
	// An empty file is not uploaded; the error makes send_next() list it as missing.
	if (body.empty())
		return ENODATA;
	char path[REPORT_REF_MAX + 512];
	// A name too long for the buffer is refused, as a cut path would address another attachment.
	if (re_snprintf(path, sizeof(path), "/v1/reports/%s/attachments/%s",
			up->ref, a->name) < 0)
		return ENAMETOOLONG;

	struct net_opts o = {};
	o.method = "PUT";
	// The type comes from the name, not the content: anything without ".png" in it goes as audio.
	o.ctype = strstr(a->name, ".png") ? "image/png" : "audio/mp4";
	o.body = body.data();
	o.body_len = body.size();
	o.bare = true;
	o.arg_ref = true;
	// Set before the request starts, because the reply handler reads it; cleared again when no
	// request was made.
	up->sending = a;
	err = prov_send_raw(path, &o, attachment_resp, up);
	if (err)
		up->sending = nullptr;
	return err;
}

/* Sends the attachments from up->next on, one at a time, and emits the
 * success event after the last one. */
void send_next(struct upload *up)
{
	// A started request leaves the loop and its reply calls this function again. One that can't
	// start is noted as missing and the loop takes the next; an empty name is passed over without
	// being listed.
	while (up->next) {
		const struct attachment *a = (const struct attachment *)
			up->next->data;
		up->next = up->next->next;
		if (!a->name[0])
			continue;
		if (!attachment_send(up, a))
			return;
		(void)name_append(up->missing, a->name);
	}
	emit_success(up);
}

void report_resp(const struct net_reply *reply, void *arg)
{
	struct upload *up = (struct upload *)arg;
	// Without a status there was no HTTP answer, so there is no body to look at.
	if (!reply->status) {
		emit_failure(up, reply->err ? "unreachable" : "failed", 0);
		return;
	}
	struct odict *json = nullptr;
	if (reply->body_len)
		(void)json_decode_strict(&json, REPORT_REPLY_HASH,
					 (const char *)reply->body,
					 reply->body_len, REPORT_REPLY_DEPTH);
	if (prov_is_revoking(reply->status, json)) {
		prov_revoke(prov_error_code(json));
		mem_deref(json);
		return;
	}
	const char *ref = odict_get_str(json, "ref");
	if (reply->status == 201 && str_isset(ref)) {
		// Copied because the JSON is released before the reference is used in the attachments'
		// paths.
		str_ncpy(up->ref, ref, sizeof(up->ref));
		mem_deref(json);
		up->next = list_head(&up->atts);
		send_next(up);
		return;
	}
	// The code points into the JSON, which is therefore released only after the event is sent.
	const char *code = prov_error_code(json);
	emit_failure(up, code ? code : "failed", reply->status);
	mem_deref(json);
}

// Keeps the order given. Entries that are no objects or lack a name or file are passed over; only
// a lack of memory is an error.
int attachments_collect(struct upload *up, const struct odict *args)
{
	const struct odict *arr = odict_get_arr(args, "attachments");
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		const struct odict *o = odict_entry_container(e);
		const char *name = odict_get_str(o, "name");
		const char *file = odict_get_str(o, "file");
		if (!name || !file)
			continue;
		struct attachment *a = (struct attachment *)mem_zalloc(
			sizeof(*a), attachment_destructor);
		// Zeroed memory lets the destructor run on an attachment that is only half filled.
		if (!a || str_dup(&a->name, name) || str_dup(&a->file, file)) {
			mem_deref(a);
			return ENOMEM;
		}
		list_append(&up->atts, &a->le, a);
	}
	return 0;
}

/* "X-Report: " and the Base64 of {"summary","note","app_version","kind"},
 * each member only when given ("kind" only when not empty). */
int description_header(char **out, const struct odict *args)
{
	struct odict *d = nullptr;
	int err = odict_alloc(&d, 8);
	for (const char *key : {"summary", "note", "app_version", "kind"}) {
		const char *v = odict_get_str(args, key);
		// An empty summary, note or app_version is still sent, while an empty kind is not.
		if (!err && v && (*v || strcmp(key, "kind")))
			err = odict_add_str(d, key, v);
	}
	char *text = nullptr;
	if (!err)
		err = json_print(&text, d);
	mem_deref(d);
	if (err)
		return err;
	const size_t len = strlen(text);
	// Base64 turns every 3 bytes begun into 4 characters, plus one for a terminator: 10 bytes need
	// 16 + 1 = 17.
	size_t b64_len = 4 * ((len + 2) / 3) + 1;
	char *b64 = (char *)mem_alloc(b64_len, nullptr);
	err = b64 ? base64_encode((const uint8_t *)text, len, b64, &b64_len)
		  : ENOMEM;
	if (!err)
		err = re_sdprintf(out, "X-Report: %b", b64, b64_len);
	mem_deref(b64);
	mem_deref(text);
	return err;
}

} // namespace

// Returning 0 means only that the upload has started; the outcome comes later as an event. An
// error returned here sends no event.
int prov_report_cmd(const struct odict *args, struct odict **data,
		    const char **error)
{
	(void)data;
	if (!prov_active()) {
		*error = "not_active";
		return EINVAL;
	}
	std::string archive;
	// A file that is unreadable, over the limit or empty is reported the same way.
	if (file_read_all(odict_get_str(args, "file"), REPORT_ARCHIVE_MAX,
			  archive) || archive.empty()) {
		*error = "no_file";
		return ENOENT;
	}
	struct upload *up = (struct upload *)mem_zalloc(sizeof(*up),
							upload_destructor);
	if (!up)
		return ENOMEM;
	const char *tag = odict_get_str(args, "tag");
	if (tag)
		str_ncpy(up->tag, tag, sizeof(up->tag));
	char *header = nullptr;
	int err = odict_alloc(&up->attached, 4);
	err |= odict_alloc(&up->missing, 4);
	if (!err)
		err = attachments_collect(up, args);
	if (!err)
		err = description_header(&header, args);
	// The or-ed codes above carry no usable value, so each failure of the preparation is returned
	// as ENOMEM.
	if (err) {
		mem_deref(header);
		mem_deref(up);
		return ENOMEM;
	}
	struct net_opts o = {};
	o.method = "POST";
	o.ctype = "application/gzip";
	o.header = header;
	o.body = archive.data();
	o.body_len = archive.size();
	o.bare = true;
	// The request holds its own reference to the upload, which keeps it alive after this function
	// returns.
	o.arg_ref = true;
	err = prov_send_raw("/v1/reports", &o, report_resp, up);
	mem_deref(header);
	// Drops the command's reference: the request's remains if it was started, otherwise the upload
	// is freed here.
	mem_deref(up);
	if (err)
		*error = "failed";
	return err;
}
