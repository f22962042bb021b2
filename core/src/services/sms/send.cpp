// "sms.send": a text goes out on the mailbox's live channel; a text with
// files goes as an MMS upload (mms.cpp). Either way the message shows at
// once, pending, in its conversation, and waits in the outbox until the
// service has taken it.
#include "services/iam/iam.h"
#include "services/sms/sms_int.h"
#include "store.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Checks a send request, picks the mailbox and hands the message to the channel or the upload. The
// files are described first, then destination, body and sender are checked, and only then is an id
// made. That id names the message on the channel, in the outbox and in the conversation. A text
// must be accepted by the channel before it is stored, while an upload is stored first and started
// last. sms_text_send also serves the outbox when it sends stored texts again.
enum { DST_DIGITS_MIN = 7 };

// Doubles as the list of what may be sent: a file whose extension is not here is refused. The
// content is not looked at.
const struct {
	const char *ext, *type;
} types[] = {
	{"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"},
	{"gif", "image/gif"}, {"webp", "image/webp"}, {"heic", "image/heic"},
	{"bmp", "image/bmp"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
	{"pdf", "application/pdf"}, {"mp4", "video/mp4"},
	{"3gp", "video/3gpp"}, {"mov", "video/quicktime"},
	{"mp3", "audio/mpeg"}, {"amr", "audio/amr"}, {"wav", "audio/wav"},
	{"m4a", "audio/mp4"}, {"aac", "audio/aac"}, {"ogg", "audio/ogg"},
	{"vcf", "text/vcard"}, {"txt", "text/plain"},
};

// Only what follows the last dot counts, in any case: "a.b.JPG" gives image/jpeg. A name without a
// dot, or ending in one, gives null.
const char *type_of(const char *name)
{
	const char *dot = strrchr(name, '.');
	for (const auto &t : types)
		if (dot && !strcasecmp(dot + 1, t.ext))
			return t.type;
	return nullptr;
}

/* The files of "files" checked and described: {"path","name","type",
 * "size"} each; null when there are none. */
int files_take(struct odict **out, const struct odict *args,
	       const char **error)
{
	const struct odict *arr = odict_get_arr(args, "files");
	*out = nullptr;
	if (!arr || !list_count(&arr->lst))
		return 0;
	struct odict *files = nullptr;
	int err = odict_alloc(&files, 8);
	uint64_t total = 0;
	uint32_t n = 0;
	for (struct le *le = list_head(&arr->lst); le && !err; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *f = odict_entry_type(e) == ODICT_OBJECT
					? odict_entry_container(e) : nullptr;
		const char *path = f ? odict_get_str(f, "path") : nullptr;
		struct stat st;
		// An entry that is not an object has a null path and fails here too, so f is not null
		// below. Directories and empty files are refused.
		if (!str_isset(path) || stat(path, &st) || !S_ISREG(st.st_mode) ||
		    st.st_size < 1) {
			err = sms_refuse(error, "invalid", EINVAL);
			break;
		}
		const char *name = odict_get_str(f, "name");
		// Without a name, the last part of the path serves: "/tmp/a.png" gives "a.png". The type
		// is then taken from the name, not from the path.
		if (!str_isset(name)) {
			const char *slash = strrchr(path, '/');
			name = slash ? slash + 1 : path;
		}
		const char *type = type_of(name);
		if (!type) {
			err = sms_refuse(error, "unsupported_type", EINVAL);
			break;
		}
		total += (uint64_t)st.st_size;
		// Both limits are inclusive: file number SMS_FILES_MAX still passes and the next one is
		// refused.
		if (++n > SMS_FILES_MAX || total > SMS_FILES_BYTES_MAX) {
			err = sms_refuse(error, "too_large", EINVAL);
			break;
		}
		struct odict *x = nullptr;
		err = odict_alloc(&x, 8);
		if (!err) {
			err = odict_add_str(x, "path", path);
			err |= odict_add_str(x, "name", name);
			err |= odict_add_str(x, "type", type);
			err |= odict_add_int(x, "size", (int64_t)st.st_size);
		}
		if (!err)
			err = odict_array_append(files, x);
		mem_deref(x);
	}
	// On success the caller owns the array; on failure the partial one is freed and *out stays
	// null.
	if (err)
		mem_deref(files);
	else
		*out = files;
	return err;
}

// A given "from" must match a mailbox; without one, the first mailbox that can send is used. When
// it returns null, *errp holds the error to return.
struct sms_mailbox *sender(const struct odict *args, const char **error,
			   int *errp)
{
	const char *from = odict_get_str(args, "from");
	struct sms_mailbox *mb = nullptr;
	if (str_isset(from)) {
		char key[SMS_KEY_SIZE];
		sms_number_key(key, from);
		mb = sms_mailbox_find(key);
		if (!mb) {
			*errp = sms_refuse(error, "not_found", ENOENT);
			return nullptr;
		}
	}
	else {
		for (struct le *le = list_head(&sms.mailboxes); le && !mb;
		     le = le->next)
			if (((struct sms_mailbox *)le->data)->can_send)
				mb = (struct sms_mailbox *)le->data;
	}
	if (!mb || !mb->can_send) {
		*errp = sms_refuse(error, iam_signed_in() ? "not_allowed"
						    : "signed_out", EACCES);
		return nullptr;
	}
	return mb;
}

} // namespace

/* Writes a version-4 UUID in lowercase 8-4-4-4-12 form. */
void sms_uuid(char out[37])
{
	uint8_t b[16];
	rand_bytes(b, sizeof(b));
	// The high four bits become the version, so 0xab turns into 0x4b; in the next line the top two
	// bits become binary 10, so 0xff turns into 0xbf.
	b[6] = (uint8_t)((b[6] & 0x0f) | 0x40);
	b[8] = (uint8_t)((b[8] & 0x3f) | 0x80);
	(void)re_snprintf(out, 37,
		"%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-"
		"%02x%02x%02x%02x%02x%02x",
		b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
		b[10], b[11], b[12], b[13], b[14], b[15]);
}

int sms_text_send(const struct sms_out *out)
{
	struct odict *f = nullptr;
	int err = odict_alloc(&f, 8);
	if (!err) {
		err = odict_add_str(f, "action", "send");
		err |= odict_add_str(f, "dst", out->dst);
		err |= odict_add_str(f, "body", out->body ? out->body : "");
		// The service's copy brings this id back, which lets sms_msg_apply merge it with the
		// pending message and take the entry out of the outbox.
		err |= odict_add_str(f, "client_uuid", out->id);
	}
	if (!err)
		err = sms_channel_send(out->mailbox, f);
	mem_deref(f);
	return err;
}

int sms_cmd_send(const struct odict *args, struct odict **data,
		 const char **error)
{
	struct odict *files = nullptr;
	int err = files_take(&files, args, error);
	if (err)
		return err;
	const char *to = odict_get_str(args, "to");
	const char *body = odict_get_str(args, "body");
	char dst[SMS_KEY_SIZE];
	sms_number_key(dst, to ? to : "");
	if (strlen(dst) < DST_DIGITS_MIN ||
	    (body && strlen(body) > SMS_BODY_MAX) ||
	    (!files && !str_isset(body))) {
		mem_deref(files);
		return sms_refuse(error, "invalid", EINVAL);
	}
	struct sms_mailbox *mb = sender(args, error, &err);
	// With no mailbox, err was already set by sender; a mailbox that is not live gets its own
	// refusal below.
	if (!mb || !mb->live) {
		mem_deref(files);
		/* past the bound of live channels: nothing would confirm it */
		return mb ? sms_refuse(error, "not_connected", ENOTCONN) : err;
	}
	// A stand-alone entry on the stack that borrows the body and is never linked into the outbox,
	// so it must not be released with mem_deref.
	struct sms_out probe = {};
	sms_uuid(probe.id);
	str_ncpy(probe.mailbox, mb->key, sizeof(probe.mailbox));
	str_ncpy(probe.dst, dst, sizeof(probe.dst));
	probe.body = (char *)(body ? body : "");
	// Sent before anything is stored: when the channel refuses the text, the outbox and the
	// conversation stay untouched and the caller gets the error.
	if (!files) {
		err = sms_text_send(&probe);
		if (err) {
			*error = "not_connected";
			return err;
		}
	}
	struct sms_out *out = nullptr;
	err = sms_out_add(&out, probe.id, mb->key, dst, str_isset(body) ? body
				: nullptr, files);
	// sms_out_add made its own copy, so this one goes whether or not it succeeded.
	mem_deref(files);
	if (err)
		return err;
	out->untried = out->files != nullptr;
	sms_out_watch(out);
	struct sms_conv *c = sms_conv_get(mb->key, dst);
	if (c && c->behind && !c->requesting)
		(void)sms_request_page(c, nullptr);   /* back to the newest */
	// Without memory for a conversation the message is still in the outbox, and the reply names an
	// empty conversation.
	if (c)
		(void)sms_msg_add_pending(c, out);
	sms_emit_changed();
	if (out->files)
		mms_start(out);
	char conv_id[SMS_CONV_ID_SIZE] = "";
	if (c)
		sms_conv_id(conv_id, c->mailbox, c->remote);
	err = odict_alloc(data, 4);
	if (!err) {
		// Read from probe, not from out: the outbox owns that entry and frees it once its outcome
		// is known.
		err = odict_add_str(*data, "id", probe.id);
		err |= odict_add_str(*data, "conversation", conv_id);
	}
	return err;
}
