// The voicemail store: the user's voicemail messages and mailbox
// greetings at the service, listed, marked, deleted and played, the
// active greeting chosen, and the transfer of a call to an extension's
// voicemail. Every request goes with the computer's provisioning
// credentials; lists pass through to the interface as events.
#include "account.h"
#include "call.h"
#include "cmd.h"
#include "core.h"
#include "corefeatures.h"
#include "events.h"
#include "services/net/jsonfault.h"
#include "services/prov/prov.h"
#include "services/vmstore/vmstore.h"
#include "store.h"
#include "ua.h"

#include <cerrno>
#include <cstring>

namespace {

enum {
	JSON_BUCKETS = 32,
	JSON_DEPTH = 16,
	STATUS_MAX_LEN = 16,
	USER_SIZE = 96,
};

/* One service request, freed when its reply has been handled. */
struct vm_req {
	char op[24];
	char tag[64];
	// A message id of at most 40 characters, or the slot of a greeting.
	char id[48];
	char line[8];
};

struct svi_cmd_reg cmd_reg;

// True only for a text of 1 to max characters, all from set: strspn() stops at the first other
// character and then differs from the length. Null and empty texts fail. Ids and line numbers go
// into request paths unescaped, so the sets passed here must hold only characters that a URL takes
// as they are.
bool chars_of(const char *s, size_t max, const char *set)
{
	return s && *s && strlen(s) <= max && strspn(s, set) == strlen(s);
}

bool message_ok(const char *id)
{
	return chars_of(id, 40, "0123456789abcdefABCDEF-");
}

/* "line": absent (empty), or an integer or digits of at most 7
 * characters. */
bool line_arg(const struct odict *args, char line[8])
{
	// Cleared first, so that an absent "line" leaves the empty text that the path builders take as
	// "no line parameter".
	line[0] = '\0';
	const struct odict_entry *e = odict_lookup(args, "line");
	if (!e)
		return true;
	if (odict_entry_type(e) == ODICT_INT) {
		// The limit of 9999999 keeps the number within 7 digits, which with the terminator fill
		// the 8 bytes. The integer 7 gives "7", while the string "007" keeps its zeros.
		if (e->u.integer < 0 || e->u.integer > 9999999)
			return false;
		(void)re_snprintf(line, 8, "%lld", (long long)e->u.integer);
		return true;
	}
	if (odict_entry_type(e) != ODICT_STRING ||
	    !chars_of(odict_entry_str(e), 7, "0123456789"))
		return false;
	str_ncpy(line, odict_entry_str(e), 8);
	return true;
}

/* "slot": "name" or one digit 1 to 9, as an integer or a string. */
bool slot_arg(const struct odict *args, char slot[8])
{
	// The integer 5 and the string "5" both give "5". The integer 12 matches neither form, leaves
	// s null and is refused, as is a missing slot.
	const struct odict_entry *e = odict_lookup(args, "slot");
	if (e && odict_entry_type(e) == ODICT_INT && e->u.integer >= 1 &&
	    e->u.integer <= 9) {
		(void)re_snprintf(slot, 8, "%lld", (long long)e->u.integer);
		return true;
	}
	const char *s = e && odict_entry_type(e) == ODICT_STRING
				? odict_entry_str(e) : nullptr;
	if (!s || (strcmp(s, "name") && !(strlen(s) == 1 && *s >= '1' &&
					  *s <= '9')))
		return false;
	str_ncpy(slot, s, 8);
	return true;
}

// Lets a command set the error word and return its code in one statement.
int invalid(const char **error)
{
	*error = "invalid";
	return EINVAL;
}

int req_alloc(struct vm_req **reqp, const char *op, const char *id,
	      const char *line, const struct odict *args)
{
	struct vm_req *req = (struct vm_req *)mem_zalloc(sizeof(*req),
							  nullptr);
	if (!req)
		return ENOMEM;
	// The texts are copied because the reply is handled after the command has returned. A tag
	// longer than 63 bytes is cut.
	str_ncpy(req->op, op, sizeof(req->op));
	str_ncpy(req->id, id ? id : "", sizeof(req->id));
	str_ncpy(req->line, line ? line : "", sizeof(req->line));
	const char *tag = odict_get_str(args, "tag");
	str_ncpy(req->tag, tag ? tag : "", sizeof(req->tag));
	*reqp = req;
	return 0;
}

void tag_add(struct odict *ev, const struct vm_req *req)
{
	if (req->tag[0])
		(void)odict_add_str(ev, "tag", req->tag);
}

// A status of 0 means that no HTTP status belongs to the error, as with a failed file write, and
// is left out of the event.
void tell_error(const struct vm_req *req, const char *code, uint16_t status)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "voicemail.error"))
		return;
	(void)odict_add_str(ev, "op", req->op);
	(void)odict_add_str(ev, "code", code);
	if (status)
		(void)odict_add_int(ev, "status", status);
	tag_add(ev, req);
	core_event_send(ev);
}

// Declared ahead because the calls form a circle: send_req() names reply_h(), which can send again
// through refetch_greetings().
void reply_h(const struct net_reply *r, void *arg);

/* Sends the request; the request layer holds req until it ends. */
int send_req(struct vm_req *req, const char *method, const char *path,
	     const char *body, const char **error)
{
	const int err = prov_request_raw_owned(
		method, path, body ? "application/json" : nullptr, body,
		body ? strlen(body) : 0, reply_h, req);
	// error is null when a reply handler sends, as no command is waiting for the word then.
	if (err && error)
		*error = err == ENOTCONN ? "not_active" : "failed";
	return err;
}

/* Allocates the record and sends; the command's outcome. */
int request(const char *op, const char *id, const char *line,
	    const struct odict *args, const char *method, const char *path,
	    const char *body, const char **error)
{
	struct vm_req *req = nullptr;
	int err = req_alloc(&req, op, id, line, args);
	if (!err)
		err = send_req(req, method, path, body, error);
	// Drops only this function's own reference: after a successful send the request layer's
	// reference keeps the record alive for reply_h(). If the allocation failed, req is null and
	// this does nothing.
	mem_deref(req);
	return err;
}

// An empty line gives the bare path, and "12" gives "/v1/voicemail/greetings?line=12". The longest
// result, with 7 digits, has 36 characters.
int greetings_path(char *path, size_t size, const char *line)
{
	return re_snprintf(path, size, "/v1/voicemail/greetings%s%s",
			   line[0] ? "?line=" : "", line) < 0 ? ENOMEM : 0;
}

// The highest status that counts as success; reply_h() takes 200 up to this. The operations whose
// event is built from the reply body take 200 alone, so a 204 to "mark" is told as an error, while
// a 204 to "delete" is a success.
uint16_t status_max(const char *op)
{
	if (!strcmp(op, "play") || !strcmp(op, "greeting_play"))
		return 206;
	if (!strcmp(op, "delete") || !strcmp(op, "greeting_save") ||
	    !strcmp(op, "greeting_delete"))
		return 204;
	return 200;
}

/* The reply body as an object: null for an empty body; EFBIG when it
 * holds more than a JSON text may, EBADMSG when it is not one JSON
 * object. */
int body_decode(struct odict **out, const struct net_reply *r)
{
	*out = nullptr;
	if (!r->body_len)
		return 0;
	// The text is judged before it is decoded, so that one beyond the limits can be told apart
	// from one that is malformed.
	enum json_verdict verdict;
	if (net_json_fault_judged(r->body, r->body_len, JSON_DEPTH, &verdict))
		return net_json_verdict_bound(verdict) ? EFBIG : EBADMSG;
	return json_decode_strict(out, JSON_BUCKETS, (const char *)r->body,
				  r->body_len, JSON_DEPTH);
}

// The error code comes from the body's "error" object when there is one, and is "failed"
// otherwise. A 404 is told as "not_found" whatever the body says.
void refused(const struct vm_req *req, const struct net_reply *r)
{
	struct odict *o = nullptr;
	(void)body_decode(&o, r);
	const struct odict *e = o ? odict_get_obj(o, "error") : nullptr;
	const char *code = e ? odict_get_str(e, "code") : nullptr;
	if (r->status == 404)
		code = "not_found";
	tell_error(req, code ? code : "failed", r->status);
	// code may point into o, so o is released only after the event has been built.
	mem_deref(o);
}

/* The event name with every member of the reply, then "tag". */
void pass_through(const struct vm_req *req, const char *name,
		  const struct net_reply *r)
{
	struct odict *o = nullptr;
	const int err = body_decode(&o, r);
	if (err) {
		tell_error(req, err == EFBIG ? "too_large" : "failed", r->status);
		return;
	}
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, name)) {
		// An empty body leaves o null; the event is then sent without reply members. A member
		// named "ev" is not copied, which keeps the reply from supplying that key of the event.
		for (struct le *le = o ? o->lst.head : nullptr; le;
		     le = le->next) {
			const struct odict_entry *m = odict_entry_of(le);
			if (strcmp(odict_entry_key(m), "ev"))
				(void)odict_copy_entry(ev, odict_entry_key(m),
						       m);
		}
		tag_add(ev, req);
		core_event_send(ev);
	}
	mem_deref(o);
}

// Each kind of audio has one fixed file name, so a new download replaces the one before it. The
// record's id becomes the id of the loaded audio: the message id that cmd_delete() compares, or
// the slot of a greeting.
void play_download(const struct vm_req *req, const struct net_reply *r)
{
	const bool greeting = !strcmp(req->op, "greeting_play");
	char path[1024];
	if (vm_file_write(greeting ? "greeting.wav" : "message.wav", r->body,
			  r->body_len, path, sizeof(path))) {
		tell_error(req, "no_storage", 0);
		return;
	}
	const char *error = nullptr;
	if (vmplay_load(path, req->id, &error))
		tell_error(req, error, 0);
}

// After a greeting was saved or deleted, fetches the list again for the same line, so that the
// interface gets a "voicemail.greetings" event carrying the first command's tag.
void refetch_greetings(struct vm_req *req)
{
	char path[64];
	// The record is reused, and its op must change before sending: under the old name the reply to
	// this GET would come back here and start another fetch without end.
	str_ncpy(req->op, "greetings", sizeof(req->op));
	if (greetings_path(path, sizeof(path), req->line) ||
	    send_req(req, "GET", path, nullptr, nullptr))
		tell_error(req, "failed", 0);
}

void reply_h(const struct net_reply *r, void *arg)
{
	struct vm_req *req = (struct vm_req *)arg;
	/* A reply larger than a reply may be is no failure of the
	 * network. */
	if (r->err == EFBIG) {
		tell_error(req, "too_large", 0);
		return;
	}
	// Without a status there was no HTTP answer to judge, so this is told like a network failure
	// and the body is not looked at.
	if (r->err || !r->status) {
		tell_error(req, "unreachable", 0);
		return;
	}
	if (r->status < 200 || r->status > status_max(req->op)) {
		refused(req, r);
		return;
	}
	// op points into the record, and refetch_greetings() overwrites that text. The comparisons
	// must therefore stay one else-if chain; a separate test after it could see "greetings" in
	// place of the first operation.
	const char *op = req->op;
	if (!strcmp(op, "list"))
		pass_through(req, "voicemail.messages", r);
	else if (!strcmp(op, "mark"))
		pass_through(req, "voicemail.updated", r);
	else if (!strcmp(op, "greetings") || !strcmp(op, "greeting_active"))
		pass_through(req, "voicemail.greetings", r);
	else if (!strcmp(op, "play") || !strcmp(op, "greeting_play"))
		play_download(req, r);
	else if (!strcmp(op, "greeting_delete") ||
		 !strcmp(op, "greeting_save"))
		refetch_greetings(req);
	else if (!strcmp(op, "delete")) {
		// The event is built from the record alone; the body of the reply is not read.
		struct odict *ev = nullptr;
		if (!core_event_alloc(&ev, "voicemail.deleted")) {
			(void)odict_add_str(ev, "id", req->id);
			tag_add(ev, req);
			core_event_send(ev);
		}
	}
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)data;
	// An absent status means "all". One that is present but not a string gives null here, which
	// chars_of() refuses.
	const char *status = odict_lookup(args, "status")
				     ? odict_get_str(args, "status") : "all";
	char line[8];
	if (!chars_of(status, STATUS_MAX_LEN, "abcdefghijklmnopqrstuvwxyz") ||
	    !line_arg(args, line))
		return invalid(error);
	// The line is joined with "&" because the status parameter is present in every list request.
	// With 16 letters and 7 digits the path has 59 characters.
	char path[96];
	(void)re_snprintf(path, sizeof(path),
			  "/v1/voicemail/messages?status=%s%s%s", status,
			  line[0] ? "&line=" : "", line);
	return request("list", nullptr, line, args, "GET", path, nullptr,
		       error);
}

// Returning 0 means only that the download was requested; play_download() starts the audio when
// the reply arrives, and later failures come as "voicemail.error".
int cmd_play(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)data;
	const char *id = odict_get_str(args, "message");
	if (!message_ok(id))
		return invalid(error);
	char path[96];
	(void)re_snprintf(path, sizeof(path), "/v1/voicemail/messages/%s/audio",
			  id);
	return request("play", id, nullptr, args, "GET", path, nullptr,
		       error);
}

int cmd_stop(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)args;
	(void)data;
	(void)error;
	vmplay_stop(true);
	return 0;
}

/* The outcome of a play-back command. */
int player_result(int err, const char **error)
{
	if (err)
		*error = err == ENOENT ? "not_playing" : "device_error";
	return err;
}

int cmd_pause(const struct odict *args, struct odict **data,
	      const char **error)
{
	(void)args;
	(void)data;
	return player_result(vmplay_pause(), error);
}

int cmd_resume(const struct odict *args, struct odict **data,
	       const char **error)
{
	(void)args;
	(void)data;
	return player_result(vmplay_resume(), error);
}

int cmd_seek(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)data;
	double pos = 0;
	if (!odict_get_dbl(args, "position_ms", &pos))
		return invalid(error);
	// Both ends are bounded before the cast, since converting a double outside the range of
	// int64_t is undefined. A position of 1e300 becomes 1e15, and -250 becomes 0.
	if (pos > 1e15)
		pos = 1e15;
	return player_result(vmplay_seek(pos < 0 ? 0 : (int64_t)pos), error);
}

int cmd_mark(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)data;
	const char *id = odict_get_str(args, "message");
	bool read = false, saved = false;
	// The has_ flags tell "false" apart from "not given": only the members that were given are
	// sent, and at least one is required.
	const bool has_read = odict_get_bool(args, "read", &read);
	const bool has_saved = odict_get_bool(args, "saved", &saved);
	if (!message_ok(id) || (!has_read && !has_saved))
		return invalid(error);
	// With read false and saved true the body is {"read":false,"saved":true}. The longest form has
	// 28 characters.
	char body[48], path[96];
	(void)re_snprintf(body, sizeof(body), "{%s%s%s%s%s}",
			  has_read ? "\"read\":" : "",
			  has_read ? (read ? "true" : "false") : "",
			  has_read && has_saved ? "," : "",
			  has_saved ? "\"saved\":" : "",
			  has_saved ? (saved ? "true" : "false") : "");
	(void)re_snprintf(path, sizeof(path), "/v1/voicemail/messages/%s", id);
	return request("mark", id, nullptr, args, "PATCH", path, body, error);
}

int cmd_delete(const struct odict *args, struct odict **data,
	       const char **error)
{
	(void)data;
	const char *id = odict_get_str(args, "message");
	if (!message_ok(id))
		return invalid(error);
	// The message stops playing before the request is sent, so play-back has ended even if the
	// service then refuses the deletion.
	if (vmplay_loaded() && !strcmp(vmplay_current(), id))
		vmplay_stop(true);
	char path[96];
	(void)re_snprintf(path, sizeof(path), "/v1/voicemail/messages/%s", id);
	return request("delete", id, nullptr, args, "DELETE", path, nullptr,
		       error);
}

int cmd_greetings(const struct odict *args, struct odict **data,
		  const char **error)
{
	(void)data;
	char line[8], path[64];
	// The line is checked first; its limit of 7 characters is why the result of greetings_path()
	// can be ignored below.
	if (!line_arg(args, line))
		return invalid(error);
	(void)greetings_path(path, sizeof(path), line);
	return request("greetings", nullptr, line, args, "GET", path, nullptr,
		       error);
}

int cmd_greeting_play(const struct odict *args, struct odict **data,
		      const char **error)
{
	(void)data;
	char slot[8], line[8], path[96];
	if (!slot_arg(args, slot) || !line_arg(args, line))
		return invalid(error);
	(void)re_snprintf(path, sizeof(path),
			  "/v1/voicemail/greetings/%s/audio%s%s", slot,
			  line[0] ? "?line=" : "", line);
	// The slot travels as the record's id, and becomes the id of the audio that is played.
	return request("greeting_play", slot, line, args, "GET", path,
		       nullptr, error);
}

int cmd_greeting_active(const struct odict *args, struct odict **data,
			const char **error)
{
	(void)data;
	const struct odict_entry *e = odict_lookup(args, "slot");
	char line[8], body[16], path[96];
	// An explicit null is a valid choice and is passed on as {"slot":null}; a missing "slot" is
	// refused. Unlike slot_arg(), this takes neither digits in a string nor "name".
	const bool null = e && odict_entry_type(e) == ODICT_NULL;
	const bool digit = e && odict_entry_type(e) == ODICT_INT &&
			   e->u.integer >= 1 && e->u.integer <= 9;
	if ((!null && !digit) || !line_arg(args, line))
		return invalid(error);
	if (null)
		str_ncpy(body, "{\"slot\":null}", sizeof(body));
	else
		(void)re_snprintf(body, sizeof(body), "{\"slot\":%lld}",
				  (long long)e->u.integer);
	(void)re_snprintf(path, sizeof(path), "/v1/voicemail/greetings/active%s%s",
			  line[0] ? "?line=" : "", line);
	// The reply is passed on as "voicemail.greetings", the same event that listing the greetings
	// gives.
	return request("greeting_active", nullptr, line, args, "PUT", path,
		       body, error);
}

int cmd_greeting_delete(const struct odict *args, struct odict **data,
			const char **error)
{
	(void)data;
	char slot[8], line[8], path[96];
	if (!slot_arg(args, slot) || !line_arg(args, line))
		return invalid(error);
	(void)re_snprintf(path, sizeof(path), "/v1/voicemail/greetings/%s%s%s",
			  slot, line[0] ? "?line=" : "", line);
	// Success is not told by an event of its own: the fresh list that reply_h() asks for shows it.
	return request("greeting_delete", slot, line, args, "DELETE", path,
		       nullptr, error);
}

int cmd_greeting_save(const struct odict *args, struct odict **data,
		      const char **error)
{
	(void)data;
	char slot[8], line[8], path[96];
	if (!slot_arg(args, slot) || !line_arg(args, line))
		return invalid(error);
	struct mbuf *wav = nullptr;
	// The draft is fetched before anything is sent; without one the command ends here with the
	// error word set by this call.
	int err = vmgreeting_draft_wav(&wav, error);
	if (err)
		return err;
	(void)re_snprintf(path, sizeof(path), "/v1/voicemail/greetings/%s%s%s",
			  slot, line[0] ? "?line=" : "", line);
	struct vm_req *req = nullptr;
	err = req_alloc(&req, "greeting_save", slot, line, args);
	// request() can't be used here: it sends its body as JSON and measures it with strlen(), while
	// WAV data holds zero bytes and needs its length given.
	if (!err) {
		err = prov_request_raw_owned("PUT", path, "audio/wav", wav->buf,
					     wav->end, reply_h, req);
		if (err)
			*error = err == ENOTCONN ? "not_active" : "failed";
	}
	mem_deref(req);
	mem_deref(wav);
	return err;
}

// Acts on a call of this computer instead of asking the voicemail service, so the outcome is
// returned in data and not by an event.
int cmd_transfer(const struct odict *args, struct odict **data,
		 const char **error)
{
	const char *id = odict_get_str(args, "call");
	struct call *call = id ? uag_call_find(id) : nullptr;
	if (!call) {
		*error = "not_found";
		return ENOENT;
	}
	char user[USER_SIZE];
	// With the prefix "**097#" and extension 201 the user is "**097%23201".
	int err = vm_transfer_user(odict_get_str(args, "extension"), user,
				   sizeof(user), error);
	if (err)
		return err;
	char *uri = nullptr;
	struct pl dial;
	pl_set_str(&dial, user);
	// The account of the call completes the bare user part to a full URI, so the transfer goes to
	// the service that carries the call.
	err = account_uri_complete_strdup(call_account(call), &uri, &dial);
	if (!err)
		err = call_transfer(call, uri);
	mem_deref(uri);
	if (err) {
		*error = "failed";
		return err;
	}
	// "to" gives the user part that was dialled, not the completed URI.
	err = odict_alloc(data, 4);
	if (!err)
		err = odict_add_str(*data, "call", id);
	if (!err)
		err = odict_add_str(*data, "to", user);
	return err;
}

// The handlers share one contract: 0 when the command was taken, or an error code with a word in
// *error. For those that send a request the result follows later as an event.
const struct svi_cmd cmd_table[] = {
	{"voicemail.list", cmd_list},
	{"voicemail.play", cmd_play},
	{"voicemail.stop", cmd_stop},
	{"voicemail.pause", cmd_pause},
	{"voicemail.resume", cmd_resume},
	{"voicemail.seek", cmd_seek},
	{"voicemail.mark", cmd_mark},
	{"voicemail.delete", cmd_delete},
	{"voicemail.greetings", cmd_greetings},
	{"voicemail.greeting_play", cmd_greeting_play},
	{"voicemail.greeting_active", cmd_greeting_active},
	{"voicemail.greeting_delete", cmd_greeting_delete},
	{"voicemail.greeting_record", vmgreeting_record},
	{"voicemail.greeting_import", vmgreeting_import},
	{"voicemail.draft_play", vmgreeting_draft_play},
	{"voicemail.greeting_save", cmd_greeting_save},
	{"call.transfer_to_voicemail", cmd_transfer},
};

} // namespace

int vmstore_init(void)
{
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void vmstore_close(void)
{
	// Commands are unregistered first, so that none can start play-back or a recording while these
	// are being shut down.
	svi_cmd_unregister(&cmd_reg);
	// No "stopped" event is told while closing.
	vmplay_stop(false);
	vmgreeting_record_close();
	vmgreeting_close();
}
