// The user's chat actions: each takes effect locally at once and is
// queued as an operation that the sync cycle sends, one at a time and in
// order; attachments go first to pre-signed upload links. The queue is
// kept in "chat.json", so nothing is lost offline or across restarts.
#include "events.h"
#include "log.h"
#include "services/chat/chat_int.h"
#include "services/clock.h"
#include "services/net/failcause.h"
#include "services/net/urlpath.h"
#include "services/prov/prov.h"
#include "store.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Also used as the size hint for the dictionaries that hold the files, their paths and their ids.
constexpr size_t FILES_MAX = 10;
// 10 * 1024 * 1024 bytes, or 10 MiB; a file of exactly this size still passes in files_take.
constexpr int64_t FILE_BYTES_MAX = 10485760;
// Compared with strlen in body_ok, so it counts bytes, not characters: a letter that takes two
// bytes in UTF-8 uses up two.
constexpr size_t BODY_MAX = 4000;
// How many times a file may ask for a fresh upload link after a 403. The first link is not
// counted, so the third refusal ends the send.
constexpr int64_t UPLOAD_TRIES = 2;

const struct {
	const char *ext, *type;
} types[] = {
	{"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
	{"gif", "image/gif"}, {"webp", "image/webp"},
	{"pdf", "application/pdf"}, {"txt", "text/plain"},
	{"csv", "text/csv"}, {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"},
	{"wav", "audio/wav"}, {"ogg", "audio/ogg"}, {"mp4", "video/mp4"},
	{"webm", "video/webm"}, {"zip", "application/zip"},
	{"docx", "application/vnd.openxmlformats-officedocument."
		 "wordprocessingml.document"},
	{"xlsx", "application/vnd.openxmlformats-officedocument."
		 "spreadsheetml.sheet"},
};

// Only the part after the last dot counts and case does not matter: "a.tar.ZIP" gives
// "application/zip". A name with no dot, or with an ending not in the table, gets the general
// binary type. The result points to static text and needs no release.
const char *type_of(const char *name)
{
	const char *dot = strrchr(name, '.');
	for (const auto &t : types)
		if (dot && !strcasecmp(dot + 1, t.ext))
			return t.type;
	return "application/octet-stream";
}

// Lets a command set its error word and return the code in one statement. The word is kept as a
// pointer, so it must outlive the call; the callers here pass literals.
int fail(const char **error, const char *word, int err)
{
	*error = word;
	return err;
}

// Accepts "ext:" followed by a part that has a slash inside it, neither first nor last. A null
// address counts as length 0 and is refused.
bool chat_address(const char *a)
{
	const size_t n = a ? strlen(a) : 0;
	// The shortest form that can pass is "ext:a/b", which is 7 characters long.
	if (n < 7 || n > 127 || strncmp(a, "ext:", 4))
		return false;
	const char *rest = a + 4;
	const char *slash = strchr(rest, '/');
	if (!slash || slash == rest || rest[strlen(rest) - 1] == '/')
		return false;
	// The loop stops before the terminator, which matters because strchr would find a '\0' in the
	// set as well. The cast keeps isalnum defined for bytes above 127. A '|' is refused here,
	// which leaves it free as the separator in chat_local_id.
	for (const char *p = rest; *p; p++)
		if (!isalnum((unsigned char)*p) && !strchr("#*+-./_", *p))
			return false;
	return true;
}

// Makes "m_" and 30 random hex digits, 32 characters and the terminator. The id is chosen here and
// not by the service, so the local message, its queued operation and the later reply can be
// matched by it.
void message_id(char id[33])
{
	static const char hex[] = "0123456789abcdef";
	id[0] = 'm';
	id[1] = '_';
	for (int i = 2; i < 32; i++)
		id[i] = hex[rand_u32() & 0xf];
	id[32] = '\0';
}

// The operation being sent stays at the head until it is settled, so the reply handlers find it
// here instead of carrying a pointer across the request. New operations are appended at the tail
// and do not disturb it.
struct odict *first_op(void)
{
	return chat.ops.head ? ((struct chat_op *)chat.ops.head->data)->obj
			     : nullptr;
}

// Releasing the entry is enough: op_destructor unlinks it from the queue. Strings read from the
// operation must not be used after this.
void drop_first(void)
{
	if (chat.ops.head)
		mem_deref(chat.ops.head->data);
}

/* The "files" of the command as file objects; EINVAL for a bad one. */
int files_take(struct odict **out, const struct odict *args, size_t *count)
{
	*count = 0;
	const struct odict *files = odict_get_arr(args, "files");
	// No files is not an error: the count is 0 and out is left as the caller set it, so the caller
	// must start it at null.
	if (!files || !files->lst.head)
		return 0;
	if (list_count(&files->lst) > FILES_MAX)
		return EINVAL;
	struct odict *arr = nullptr;
	int err = odict_alloc(&arr, FILES_MAX);
	for (struct le *le = files->lst.head; !err && le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *f = odict_entry_type(e) == ODICT_OBJECT
			? odict_entry_container(e) : nullptr;
		const char *path = f ? odict_get_str(f, "path") : nullptr;
		struct stat st;
		// The path must name a regular file of 1 byte up to the limit. An empty file is refused,
		// and so is a directory.
		if (!str_isset(path) || stat(path, &st) || !S_ISREG(st.st_mode) ||
		    st.st_size < 1 || st.st_size > FILE_BYTES_MAX) {
			err = EINVAL;
			break;
		}
		const char *name = odict_get_str(f, "name");
		// Without a given name the last part of the path is used: "/tmp/a.png" becomes "a.png".
		// The type below is then guessed from that name.
		if (!name) {
			const char *slash = strrchr(path, '/');
			name = slash ? slash + 1 : path;
		}
		const char *type = odict_get_str(f, "type");
		if (!str_isset(type))
			type = type_of(name);
		struct odict *fo = nullptr;
		// Array members are keyed by their position, "0" to "9" with at most 10 files, so 8 bytes
		// are ample.
		char key[8];
		(void)re_snprintf(key, sizeof(key), "%zu", (*count)++);
		err = odict_alloc(&fo, 8);
		err |= odict_add_str(fo, "path", path);
		err |= odict_add_str(fo, "name", name);
		err |= odict_add_str(fo, "type", type);
		// The size is recorded now because it is announced when the upload link is requested;
		// file_read later insists that the file still has it.
		err |= odict_add_int(fo, "size", (int64_t)st.st_size);
		err |= odict_add_obj(arr, key, fo);
		// The array has its own hold on the object once added, so this one is given up on success
		// and failure alike.
		mem_deref(fo);
	}
	if (err) {
		mem_deref(arr);
		return err;
	}
	*out = arr;
	return 0;
}

/* The conversation of a send, found or made; its own address in own. */
int send_conversation(struct chat_conv **cp, const struct odict *args,
		      const char *from, const char **own, const char **error)
{
	const char *id = odict_get_str(args, "conversation");
	if (id) {
		struct chat_conv *c = chat_conv_find(id);
		if (!c)
			return fail(error, "not_found", ENOENT);
		// A sender named in the command must be the address this conversation already uses; one
		// conversation cannot switch between the user's addresses.
		if (from && strcmp(from, chat_conv_as(c)))
			return fail(error, "invalid", EINVAL);
		*cp = c;
		*own = chat_conv_as(c);
		return 0;
	}
	const char *to = odict_get_str(args, "to");
	if (!chat_address(to))
		return fail(error, "invalid", EINVAL);
	*own = from ? from : chat.me;
	// An existing direct conversation is reused only if both ends match. The same peer written to
	// from another of the user's addresses gets a separate conversation.
	for (struct le *le = chat.convs.head; le; le = le->next) {
		struct chat_conv *c = (struct chat_conv *)le->data;
		const char *kind = odict_get_str(c->obj, "kind");
		const char *peer = chat_conv_peer(c);
		if (kind && !strcmp(kind, "direct") && peer && !strcmp(peer, to) &&
		    !strcmp(chat_conv_as(c), *own)) {
			*cp = c;
			return 0;
		}
	}
	// No conversation is known yet, so a local one is made under a "new:" id that is derived from
	// the two addresses. accepted() derives the same id again to find it when the service has
	// named the real conversation.
	char local[CHAT_CONV_ID_SIZE];
	chat_local_id(local, sizeof(local), to, *own);
	struct chat_conv *c = chat_conv_find(local);
	if (!c) {
		c = chat_conv_add(local);
		if (!c)
			return ENOMEM;
		struct odict *members = nullptr, *a = nullptr, *b = nullptr;
		// Error codes are joined with |=, so the result only tells whether something failed and is
		// no longer a particular code. That is why ENOMEM is returned below.
		int err = odict_alloc(&members, 2);
		err |= odict_alloc(&a, 1);
		err |= odict_alloc(&b, 1);
		err |= odict_add_str(a, "address", *own);
		err |= odict_add_str(b, "address", to);
		err |= odict_add_obj(members, "0", a);
		err |= odict_add_obj(members, "1", b);
		err |= odict_add_str(c->obj, "id", local);
		err |= odict_add_str(c->obj, "kind", "direct");
		err |= odict_add_str(c->obj, "as", *own);
		err |= odict_add_arr(c->obj, "members", members);
		mem_deref(members);
		mem_deref(a);
		mem_deref(b);
		if (err)
			return ENOMEM;
	}
	*cp = c;
	return 0;
}

/* What a send carried, so that the interface can give it back to the user:
 * its "body" and the "path" of each of its "files". */
int send_content(struct odict *ev, const struct odict *op)
{
	const char *body = odict_get_str(op, "body");
	// The body is added even when empty, while "files" appears only if the operation had some.
	int err = odict_add_str(ev, "body", body ? body : "");
	const struct odict *files = odict_get_arr(op, "files");
	if (err || !files)
		return err;
	struct odict *paths = nullptr;
	err = odict_alloc(&paths, FILES_MAX);
	size_t i = 0;
	for (struct le *le = files->lst.head; !err && le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const char *path = odict_entry_type(e) == ODICT_OBJECT
			? odict_get_str(odict_entry_container(e), "path") : nullptr;
		struct odict *f = nullptr;
		char key[8];
		(void)re_snprintf(key, sizeof(key), "%zu", i++);
		err = odict_alloc(&f, 1);
		err |= odict_add_str(f, "path", path ? path : "");
		err |= odict_add_obj(paths, key, f);
		mem_deref(f);
	}
	if (!err)
		err = odict_add_arr(ev, "files", paths);
	mem_deref(paths);
	return err;
}

// Reports as much as it can: members that cannot be added are left out, and without memory for the
// event nothing is sent. It reads strings from the operation, so it must run before drop_first.
void tell_failed(const struct odict *op, const char *code, const char *text)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "chat.failed"))
		return;
	const char *id = odict_get_str(op, "id");
	const char *name = odict_get_str(op, "op");
	(void)odict_add_str(ev, "id", id ? id : "");
	(void)odict_add_str(ev, "op", name ? name : "");
	(void)odict_add_str(ev, "code", str_isset(code) ? code : "failed");
	if (text)
		(void)odict_add_str(ev, "message", text);
	if (name && !strcmp(name, "send"))
		(void)send_content(ev, op);
	core_event_send(ev);
}

// Does nothing when the message is no longer held, for example after it was cleared. The release
// runs msg_destructor, which takes it out of its conversation and the id table.
void local_delete(const char *id)
{
	struct chat_conv *c = nullptr;
	struct chat_msg *m = id ? chat_msg_find(id, &c) : nullptr;
	if (m)
		mem_deref(m);
}

/* A send that cannot go: reported, its message removed, dropped. */
void send_fail(const char *code, const char *text)
{
	struct odict *op = first_op();
	// This points into the operation, so the report and the removal of the message must both come
	// before drop_first.
	const char *id = odict_get_str(op, "id");
	_warning("chat: send %s refused: %s\n", id ? id : "", text);
	tell_failed(op, code, text);
	local_delete(id);
	drop_first();
	chat_changed();
	chat_cycle_finish();
}

// Gives null when the reply has no JSON, no "error" object or no such member, so callers need no
// checks of their own before asking.
const char *error_member(const struct odict *json, const char *key)
{
	const struct odict *e = json ? odict_get_obj(json, "error") : nullptr;
	return e ? odict_get_str(e, key) : nullptr;
}

// The first file of the head operation that is not marked "done", or null when all are uploaded.
// Files go one at a time, so this is also the file that an arriving upload reply belongs to.
struct odict *pending_file(void)
{
	const struct odict *files = odict_get_arr(first_op(), "files");
	for (struct le *le = files ? files->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		struct odict *f = odict_entry_container(e);
		bool done = false;
		(void)odict_get_bool(f, "done", &done);
		if (!done)
			return f;
	}
	return nullptr;
}

// Declared early because the steps call each other: upload_step starts a request, its reply
// handler calls upload_step again, and when no file is left upload_step goes on to request_send.
void upload_step(void);
void request_send(struct odict *op);

void slot_reply(int err, uint16_t status, const struct odict *json,
		const char *etag, void *arg)
{
	(void)etag;
	(void)arg;
	// Looked up again rather than passed as an argument, since the queue may have been cleared
	// while the request was under way.
	struct odict *f = pending_file();
	const char *id = json ? odict_get_str(json, "id") : nullptr;
	const char *url = json ? odict_get_str(json, "upload_url") : nullptr;
	if (!f) {
		chat_cycle_fail();
		return;
	}
	if (!err && status == 201 && id && url) {
		(void)chat_set_str(f, "id", id);
		(void)chat_set_str(f, "url", url);
		// Saved before the upload starts, so that after a restart upload_step finds the link and
		// goes straight to the upload.
		chat_state_write();
		upload_step();
		return;
	}
	// Other 4xx answers are final, as repeating the same request would bring the same refusal.
	// 401, 408, 425 and 429 can pass with time, so they fall through to chat_cycle_fail with the
	// operation still queued.
	if (!err && status >= 400 && status <= 499 && status != 401 &&
	    status != 408 && status != 425 && status != 429) {
		const bool has_error = json && odict_get_obj(json, "error");
		const char *code = error_member(json, "code");
		send_fail(code ? code : "upload_refused",
			  has_error ? error_member(json, "message") : "refused");
		return;
	}
	chat_cycle_fail();
}

void put_reply(const struct net_reply *r, void *arg)
{
	(void)arg;
	struct odict *f = pending_file();
	if (!f) {
		chat_cycle_fail();
		return;
	}
	// A 409 counts as uploaded just like a 201, so a repeated upload that meets this answer moves
	// on instead of failing the send.
	if (!r->err && (r->status == 201 || r->status == 409)) {
		(void)chat_set_bool(f, "done", true);
		// Saved for each file, so a restart in the middle of several files goes on with the first
		// one not yet done.
		chat_state_write();
		upload_step();
		return;
	}
	// The link is no longer accepted. Its id and url are removed, which makes upload_step ask for
	// a new pair.
	if (!r->err && r->status == 403) {
		int64_t tries = 0;
		(void)odict_get_i64(f, "tries", &tries);
		// "tries" is stored with the file and goes 0, 1, 2: the first two refusals each lead to a
		// new link, the third finds 2 and gives up. Being saved, the count also holds across
		// restarts.
		if (tries >= UPLOAD_TRIES) {
			send_fail("upload_refused", "upload link refused");
			return;
		}
		odict_entry_del(f, "id");
		odict_entry_del(f, "url");
		(void)chat_set_int(f, "tries", tries + 1);
		chat_state_write();
		upload_step();
		return;
	}
	// A new link would not help, as the file would be just as large, so the send ends here.
	if (!r->err && r->status == 413) {
		send_fail("too_large", "file too large");
		return;
	}
	char why[NET_CAUSE_MAX];
	_warning("chat: upload: %s (%u)\n",
		 net_failure_cause(why, sizeof(why), r->err, r->status, nullptr),
		 r->status);
	chat_cycle_fail();
}

/* The whole file when it still has its size. */
struct mbuf *file_read(const char *path, int64_t size)
{
	FILE *fp = path ? fopen(path, "rb") : nullptr;
	if (!fp)
		return nullptr;
	struct mbuf *mb = mbuf_alloc((size_t)(size > 0 ? size : 1));
	uint8_t block[65536];
	size_t n;
	// A block that would pass the expected size is not written. If a file of 100 bytes has grown
	// to 150, the first read returns 150, the loop stops with 0 bytes stored and the check below
	// rejects it.
	while (mb && (n = fread(block, 1, sizeof(block), fp)) > 0 &&
	       mb->end + n <= (size_t)size)
		(void)mbuf_write_mem(mb, block, n);
	// Four things must hold: memory was there, no read error, nothing left in the file, and
	// exactly the expected number of bytes read. A file that shrank fails the last one.
	const bool whole = mb && !ferror(fp) && fgetc(fp) == EOF &&
			   mb->end == (size_t)size;
	fclose(fp);
	if (!whole)
		return (struct mbuf *)mem_deref(mb);
	return mb;
}

// Moves the head send forward by one request, chosen from what its files already hold: no "url"
// asks for a link, a "url" uploads to it, and no pending file sends the message. With two files
// the requests are link, upload, link, upload, message.
void upload_step(void)
{
	struct odict *f = pending_file();
	if (!f) {
		request_send(first_op());
		return;
	}
	const char *url = odict_get_str(f, "url");
	if (url) {
		int64_t size = 0;
		(void)odict_get_i64(f, "size", &size);
		// The file is read from its path only now, not when the send was queued, so it may have
		// changed or gone in between. That cannot be cured by trying again, so the send fails for
		// good.
		struct mbuf *mb = file_read(odict_get_str(f, "path"), size);
		if (!mb) {
			send_fail("file_missing", "the file changed or is gone");
			return;
		}
		const char *type = odict_get_str(f, "type");
		const int err = prov_put_url(url, type ? type : "application/octet-stream",
					     mb->buf, mb->end, put_reply, nullptr);
		mem_deref(mb);
		// Only a request that could not be started is handled here; once started, the outcome
		// arrives in put_reply.
		if (err)
			chat_cycle_fail();
		return;
	}
	struct odict *body = nullptr;
	int err = odict_alloc(&body, 4);
	const char *name = odict_get_str(f, "name"), *type = odict_get_str(f, "type");
	int64_t size = 0;
	(void)odict_get_i64(f, "size", &size);
	err |= odict_add_str(body, "name", name ? name : "");
	err |= odict_add_str(body, "type", type ? type : "");
	err |= odict_add_int(body, "size", size);
	if (!err)
		err = prov_request("POST", "/v1/chat/attachments", body,
				   slot_reply, nullptr);
	mem_deref(body);
	if (err)
		chat_cycle_fail();
}

/* Gives the reply's conversation to the operation's message (and to the
 * local conversation it started). */
void accepted(const struct odict *op, const struct odict *json)
{
	const char *conv = json ? odict_get_str(json, "conversation") : nullptr;
	if (!conv)
		return;
	struct chat_conv *c = chat_conv_find(conv);
	// The service named a conversation not held yet, as happens after the first message to a new
	// peer.
	if (!c) {
		c = chat_conv_add(conv);
		if (!c)
			return;
		const char *from = odict_get_str(op, "from");
		const char *to = odict_get_str(op, "to");
		(void)odict_add_str(c->obj, "id", conv);
		(void)odict_add_str(c->obj, "kind", "direct");
		if (from)
			(void)odict_add_str(c->obj, "as", from);
		char local[CHAT_CONV_ID_SIZE];
		chat_local_id(local, sizeof(local), to ? to : "", from);
		struct chat_conv *twin = to ? chat_conv_find(local) : nullptr;
		// The local conversation made for this send gives its members and messages to the real
		// one. The messages must move before the removal, because conv_destructor releases those
		// it still holds.
		if (twin) {
			const struct odict_entry *m = odict_lookup(twin->obj,
								   "members");
			if (m)
				(void)odict_copy_entry(c->obj, "members", m);
			chat_msgs_take(c, twin);
			chat_conv_remove(twin);
		}
	}
	(void)chat_msg_insert(c, json, nullptr);
	const char *to = odict_get_str(op, "to");
	const char *from = odict_get_str(op, "from");
	// Later sends to the same peer were queued without a conversation. They get the real id now,
	// so request_send names the conversation instead of the address.
	for (struct le *le = chat.ops.head; to && le; le = le->next) {
		struct odict *other = ((struct chat_op *)le->data)->obj;
		const char *oto = odict_get_str(other, "to");
		const char *ofrom = odict_get_str(other, "from");
		if (other == op || !oto || strcmp(oto, to) ||
		    odict_lookup(other, "conversation"))
			continue;
		// A missing "from" stands for the user's main address, so two missing ones match but a
		// missing and a present one do not. The first test also keeps null out of strcmp.
		if ((from == nullptr) != (ofrom == nullptr) ||
		    (from && strcmp(from, ofrom)))
			continue;
		(void)chat_set_str(other, "conversation", conv);
	}
}

void op_reply(int err, uint16_t status, const struct odict *json,
	      const char *etag, void *arg)
{
	(void)etag;
	(void)arg;
	struct odict *op = first_op();
	if (!op) {
		chat_cycle_finish();
		return;
	}
	// No usable answer, or one that may change with time: the operation stays at the head, so
	// order is kept and nothing behind it overtakes it.
	if (err || status == 0 || status == 401 || status == 408 ||
	    status == 425 || status == 429 || status >= 500) {
		chat_cycle_fail();
		return;
	}
	const char *name = odict_get_str(op, "op");
	if (status >= 400) {
		// The refusal is final. The event needs the operation's members, so it is built before the
		// operation is dropped.
		tell_failed(op, error_member(json, "code"),
			    error_member(json, "message"));
		if (name && !strcmp(name, "send"))
			local_delete(odict_get_str(op, "id"));
	}
	else if (name && strcmp(name, "read")) {
		// For a send this replaces the pending message with the service's copy, found by the same
		// id. A read is left out because it concerns no single message.
		accepted(op, json);
	}
	drop_first();
	chat_changed();
	// Goes on with the next operation in the same cycle; the pull comes only once the queue is
	// empty.
	if (chat.ops.head)
		chat_op_process();
	else
		chat_pull();
}

// Turns one operation into its request: send posts to the messages path, read posts a "seq" to the
// conversation, and edit and delete address the message by id. The operation's name must be one
// chat_op_process knows, as anything else is treated as a delete.
void request_send(struct odict *op)
{
	const char *name = odict_get_str(op, "op");
	const char *id = odict_get_str(op, "id");
	struct odict *body = nullptr;
	char path[CHAT_CONV_ID_SIZE + 32];
	const char *method = "POST";
	int err = odict_alloc(&body, 8);
	if (!strcmp(name, "send")) {
		const struct odict *files = odict_get_arr(op, "files");
		// By now each file has been uploaded, and the message refers to them by the ids that
		// slot_reply stored, in their original order.
		if (files) {
			struct odict *ids = nullptr;
			size_t i = 0;
			err |= odict_alloc(&ids, FILES_MAX);
			for (struct le *le = files->lst.head; !err && le;
			     le = le->next) {
				const struct odict_entry *e = odict_entry_of(le);
				const char *fid = odict_entry_type(e) == ODICT_OBJECT
					? odict_get_str(odict_entry_container(e), "id")
					: nullptr;
				char key[8];
				(void)re_snprintf(key, sizeof(key), "%zu", i++);
				if (fid)
					err = odict_add_str(ids, key, fid);
			}
			err |= odict_add_arr(body, "attachments", ids);
			mem_deref(ids);
		}
		const char *conv = odict_get_str(op, "conversation");
		const char *b = odict_get_str(op, "body");
		const char *from = odict_get_str(op, "from");
		err |= odict_add_str(body, "id", id ? id : "");
		// A "new:" id means something only on this side, so such a send goes by address and the
		// service picks the conversation.
		if (conv && strncmp(conv, "new:", 4))
			err |= odict_add_str(body, "conversation", conv);
		else
		{
			const char *to = odict_get_str(op, "to");
			err |= odict_add_str(body, "to", to ? to : "");
		}
		err |= odict_add_str(body, "body", b ? b : "");
		if (from)
			err |= odict_add_str(body, "from", from);
		str_ncpy(path, "/v1/chat/messages", sizeof(path));
	}
	else if (!strcmp(name, "read")) {
		int64_t seq = 0;
		(void)odict_get_i64(op, "seq", &seq);
		err |= odict_add_int(body, "seq", seq);
		const char *conv = odict_get_str(op, "conversation");
		// The id becomes part of the path, so it is checked first; a bad one sets the error and
		// the request is not made.
		if (!net_path_segment_ok(conv))
			err = EINVAL;
		(void)re_snprintf(path, sizeof(path), "/v1/chat/%s/read", conv);
	}
	else {
		const bool edit = !strcmp(name, "edit");
		if (edit) {
			const char *b = odict_get_str(op, "body");
			err |= odict_add_str(body, "body", b ? b : "");
		}
		method = edit ? "PATCH" : "DELETE";
		if (!net_path_segment_ok(id))
			err = EINVAL;
		(void)re_snprintf(path, sizeof(path), "/v1/chat/messages/%s", id);
	}
	// A delete is sent without a body; the empty object built for it is just released.
	if (!err)
		err = prov_request(method, path, strcmp(method, "DELETE") ? body
					   : nullptr, op_reply, nullptr);
	mem_deref(body);
	if (err)
		chat_cycle_fail();
}

int body_ok(const char *body, bool may_be_empty)
{
	const size_t n = body ? strlen(body) : 0;
	return (n || may_be_empty) && n <= BODY_MAX;
}

/* The message of an edit or delete: one of the user's own. */
struct chat_msg *own_message(const struct odict *args)
{
	const char *id = odict_get_str(args, "message");
	struct chat_conv *c = nullptr;
	struct chat_msg *m = id ? chat_msg_find(id, &c) : nullptr;
	// Gives null both for an unknown message and for someone else's, so the commands answer
	// "not_found" in either case.
	return m && chat_msg_mine(m) ? m : nullptr;
}

/* Where a read mark without a "seq" reads up to: the conversation's
 * "last_seq", or its latest message held when that is later (a service
 * may leave "last_seq" out). */
int64_t latest_seq(const struct chat_conv *c)
{
	int64_t seq = 0;
	(void)odict_get_i64(c->obj, "last_seq", &seq);
	// Pending messages have seq 0 and so cannot raise the result. With no "last_seq" and messages
	// 5, 7 and a pending one, the answer is 7.
	for (struct le *le = c->msgs.head; le; le = le->next) {
		const uint64_t s = ((const struct chat_msg *)le->data)->seq;
		if ((int64_t)s > seq)
			seq = (int64_t)s;
	}
	return seq;
}

/* Queues a new operation object built by the caller. */
int queue(struct odict *op, uint64_t kick_ms)
{
	// The queue takes its own reference, so the caller's is released here whether or not this
	// worked. Callers must not touch op afterwards.
	const int err = chat_op_append(op);
	mem_deref(op);
	if (err)
		return err;
	chat_changed();
	chat_kick(kick_ms);
	return 0;
}

} // namespace

// Starts the operation at the head. op_reply calls it again after each settled one, so a cycle
// works through the whole queue.
void chat_op_process(void)
{
	struct odict *op = first_op();
	const char *name = odict_get_str(op, "op");
	const bool known = name && (!strcmp(name, "send") ||
				    !strcmp(name, "read") ||
				    !strcmp(name, "edit") ||
				    !strcmp(name, "delete"));
	if (!known) {
		// An operation of an unknown kind, or without one, could never be sent and would block
		// everything behind it, so it is dropped and the file saved.
		drop_first();
		chat_state_write();
		if (chat.ops.head)
			chat_op_process();
		else
			chat_pull();
		return;
	}
	// A send whose files are all marked "done", perhaps before a restart, skips the uploads and
	// goes straight to the message.
	if (!strcmp(name, "send") && pending_file())
		upload_step();
	else
		request_send(op);
}

int chat_cmd_send(const struct odict *args, struct odict **data,
		  const char **error)
{
	struct odict *files = nullptr;
	size_t nfiles = 0;
	// Every failure is reported as "invalid" here, whatever code files_take returned.
	if (files_take(&files, args, &nfiles))
		return fail(error, "invalid", EINVAL);
	const char *body = odict_get_str(args, "body");
	const char *from = odict_get_str(args, "from");
	int err = 0;
	// Attachments are refused only while chat is known to be enabled without them. Otherwise the
	// send is queued and the service decides. An empty body is fine as long as there is a file.
	if (nfiles && chat.enabled && !chat.files)
		err = fail(error, "attachments_off", EINVAL);
	else if (!body_ok(body, nfiles > 0))
		err = fail(error, "invalid", EINVAL);
	else if (odict_lookup(args, "from") &&
		 (!str_isset(from) || (strcmp(from, chat.me) && [&] {
			 // Looks through the user's further addresses; a sender that is neither the main
			 // address nor one of these is refused. A "from" that is present but empty or not a
			 // string is refused before this.
			 for (size_t i = 0; i < chat.nmine; i++)
				 if (!strcmp(from, chat.mine[i]))
					 return false;
			 return true;
		 }())))
		err = fail(error, "invalid", EINVAL);
	struct chat_conv *c = nullptr;
	const char *own = nullptr;
	if (!err)
		err = send_conversation(&c, args, from, &own, error);
	if (err) {
		mem_deref(files);
		return err;
	}
	char id[33], own_copy[CHAT_ADDR_SIZE];
	message_id(id);
	str_ncpy(own_copy, own ? own : "", sizeof(own_copy));
	struct odict *op = nullptr, *msg = nullptr;
	err = odict_alloc(&op, 8);
	err |= odict_alloc(&msg, 12);
	const char *peer = chat_conv_peer(c);
	err |= odict_add_str(op, "op", "send");
	err |= odict_add_str(op, "id", id);
	err |= odict_add_str(op, "body", body ? body : "");
	if (files)
		err |= odict_add_arr(op, "files", files);
	// Without a "conversation" the operation goes by its "to", and accepted() can fill in the real
	// id later.
	if (strncmp(c->id, "new:", 4))
		err |= odict_add_str(op, "conversation", c->id);
	if (peer)
		err |= odict_add_str(op, "to", peer);
	// Left out for the main address; accepted() and chat_local_id read a missing sender in the
	// same way.
	if (strcmp(own_copy, chat.me))
		err |= odict_add_str(op, "from", own_copy);
	err |= odict_add_str(msg, "conversation", c->id);
	// Seq 0 marks the message as pending: it sorts after the confirmed ones until the reply brings
	// its number.
	err |= odict_add_int(msg, "seq", 0);
	err |= odict_add_str(msg, "id", id);
	err |= odict_add_str(msg, "from", own_copy);
	err |= odict_add_str(msg, "body", body ? body : "");
	// The local clock stands in until a reply gives a time; chat_msg_insert keeps this one if the
	// reply has none.
	err |= odict_add_int(msg, "created_at", svc_now_s());
	err |= odict_add_bool(msg, "deleted", false);
	if (files)
		err |= odict_add_arr(msg, "attachments", files);
	mem_deref(files);
	if (err) {
		mem_deref(op);
		mem_deref(msg);
		return ENOMEM;
	}
	(void)chat_msg_insert(c, msg, nullptr);
	mem_deref(msg);
	// Copied before queue(), which calls out to chat_changed and chat_kick, so the answer does not
	// depend on the conversation still being there.
	char conv[CHAT_CONV_ID_SIZE];
	str_ncpy(conv, c->id, sizeof(conv));
	err = queue(op, 0);
	if (!err)
		err = odict_alloc(data, 2);
	if (!err) {
		err = odict_add_str(*data, "id", id);
		err |= odict_add_str(*data, "conversation", conv);
	}
	return err;
}

int chat_cmd_read(const struct odict *args, struct odict **data,
		  const char **error)
{
	(void)data;
	const char *id = odict_get_str(args, "conversation");
	struct chat_conv *c = id ? chat_conv_find(id) : nullptr;
	// A conversation that exists only locally has no id the service would know, so there is
	// nothing to mark there.
	if (!c || !strncmp(c->id, "new:", 4))
		return fail(error, "not_found", ENOENT);
	int64_t seq = 0, read = 0;
	if (!odict_get_i64(args, "seq", &seq))
		seq = latest_seq(c);
	(void)odict_get_i64(c->obj, "read_seq", &read);
	// The mark only moves forward. With read_seq 7 a request for 5 succeeds without queuing
	// anything, and so does repeating 7.
	if (read >= seq)
		return 0;
	struct odict *op = nullptr;
	// Set locally at once, so the next chat_recount already treats these messages as read.
	int err = chat_set_int(c->obj, "read_seq", seq);
	err |= odict_alloc(&op, 4);
	err |= odict_add_str(op, "op", "read");
	err |= odict_add_str(op, "conversation", c->id);
	err |= odict_add_int(op, "seq", seq);
	if (err) {
		mem_deref(op);
		return ENOMEM;
	}
	return queue(op, 100);
}

int chat_cmd_edit(const struct odict *args, struct odict **data,
		  const char **error)
{
	(void)data;
	// A message still pending can be edited too: its send is ahead in the queue, so the service
	// has it before the edit arrives.
	struct chat_msg *m = own_message(args);
	if (!m)
		return fail(error, "not_found", ENOENT);
	const char *body = odict_get_str(args, "body");
	if (!body_ok(body, false))
		return fail(error, "invalid", EINVAL);
	struct odict *op = nullptr;
	int err = odict_alloc(&op, 4);
	err |= odict_add_str(op, "op", "edit");
	err |= odict_add_str(op, "id", m->id);
	err |= odict_add_str(op, "body", body);
	err |= chat_set_str(m->obj, "body", body);
	if (err) {
		mem_deref(op);
		return ENOMEM;
	}
	return queue(op, 0);
}

int chat_cmd_delete(const struct odict *args, struct odict **data,
		    const char **error)
{
	(void)data;
	struct chat_msg *m = own_message(args);
	if (!m)
		return fail(error, "not_found", ENOENT);
	struct odict *op = nullptr;
	int err = odict_alloc(&op, 4);
	err |= odict_add_str(op, "op", "delete");
	err |= odict_add_str(op, "id", m->id);
	// The message stays in the list as an empty one marked "deleted", which chat_recount leaves
	// out of the unread count.
	err |= chat_set_str(m->obj, "body", "");
	err |= chat_set_bool(m->obj, "deleted", true);
	if (err) {
		mem_deref(op);
		return ENOMEM;
	}
	return queue(op, 0);
}
