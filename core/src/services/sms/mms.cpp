// MMS sending: a fresh ticket for the sending mailbox, then one
// multipart form (ticket, destination, text, client uuid, the files) to
// the service's MMS endpoint. The message stays pending until the live
// channel brings the service's copy. Every failure is final and fails the
// message at once: the form is posted once only, since a post whose answer
// is lost may have been taken (a second would send the MMS twice). The
// user sends it again from the conversation.
#include "log.h"
#include "services/iam/iam.h"
#include "services/net/failcause.h"
#include "services/sms/sms_int.h"

#include <cctype>
#include <cstdio>
#include <cstring>

extern "C" const char *svilo_version(void);

namespace {

constexpr uint32_t UPLOAD_TIMEOUT_MS = 300000;
constexpr size_t FORM_START = 65536;
constexpr size_t FILENAME_MAX_BYTES = 127;
/* The endpoint's "error" is the failure's code when it is a word of
 * at most this many bytes. */
constexpr size_t ERROR_WORD_MAX = 63;

/* The job ends; its message fails with code. */
void fail(struct sms_out *out, const char *code)
{
	out->busy = false;
	sms_out_fail(out->id, code);
}

/* The endpoint's "error" when it is a word (a code), else null. */
const char *error_word(const char *text)
{
	if (!str_isset(text) || strlen(text) > ERROR_WORD_MAX)
		return nullptr;
	for (const char *p = text; *p; p++)
		if (!isalnum((unsigned char)*p) && *p != '_' && *p != '-' &&
		    *p != '.')
			return nullptr;
	return text;
}

int file_read(struct mbuf *mb, const char *path, uint64_t size)
{
	FILE *f = fopen(path, "rb");
	if (!f)
		return ENOENT;
	const size_t start = mb->end;
	uint8_t block[65536];
	int err = 0;
	size_t n;
	while (!err && (n = fread(block, 1, sizeof(block), f)) > 0) {
		if (mb->end - start + n > size)
			err = EFBIG;
		else
			err = mbuf_write_mem(mb, block, n);
	}
	if (!err && (ferror(f) || mb->end - start != size))
		err = EFBIG;
	fclose(f);
	return err;
}

int part_plain(struct mbuf *mb, const char *boundary, const char *name,
	       const char *value)
{
	return mbuf_printf(mb, "--%s\r\nContent-Disposition: form-data; "
			   "name=\"%s\"\r\n\r\n%s\r\n", boundary, name, value);
}

int part_file(struct mbuf *mb, const char *boundary, const struct odict *f)
{
	const char *name = odict_get_str(f, "name");
	const char *type = odict_get_str(f, "type");
	const char *path = odict_get_str(f, "path");
	int64_t size = -1;
	(void)odict_get_i64(f, "size", &size);
	if (!name || !type || !path || size < 1)
		return ENOENT;
	char safe[FILENAME_MAX_BYTES + 1];
	str_ncpy(safe, name, sizeof(safe));
	for (char *p = safe; *p; p++)
		if (*p == '"' || *p == '\\' || *p == '\r' || *p == '\n')
			*p = '_';
	int err = mbuf_printf(mb, "--%s\r\nContent-Disposition: form-data; "
			      "name=\"media_file[]\"; filename=\"%s\"\r\n"
			      "Content-Type: %s\r\n\r\n", boundary, safe, type);
	if (!err)
		err = file_read(mb, path, (uint64_t)size) ? ENOENT : 0;
	if (!err)
		err = mbuf_write_str(mb, "\r\n");
	return err;
}

/* The whole form; ENOENT when a file is gone or changed. */
int form_build(struct mbuf *mb, const char *boundary,
	       const struct sms_out *out, const char *ticket)
{
	int err = part_plain(mb, boundary, "ticket", ticket);
	err |= part_plain(mb, boundary, "dst", out->dst);
	err |= part_plain(mb, boundary, "body", out->body ? out->body : "");
	err |= part_plain(mb, boundary, "client_uuid", out->id);
	if (err)
		return ENOMEM;
	for (struct le *le = list_head(&out->files->lst); le && !err;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		err = odict_entry_type(e) == ODICT_OBJECT
		      ? part_file(mb, boundary, odict_entry_container(e))
		      : ENOENT;
	}
	if (!err)
		err = mbuf_printf(mb, "--%s--\r\n", boundary);
	return err;
}

void upload_reply(const struct net_reply *r, void *arg)
{
	struct sms_out *out = (struct sms_out *)arg;
	bool ok = false;
	if (r->json)
		(void)odict_get_bool(r->json, "ok", &ok);
	if (!r->err && r->status == 200 && ok) {
		out->busy = false;
		sms_out_done(out->id);   /* pending until the channel has it */
		return;
	}
	const char *word = error_word(r->json ? odict_get_str(r->json, "error")
					      : nullptr);
	char why[NET_CAUSE_MAX];
	_warning("sms: mms to %s: %s %u %s\n", out->dst,
		 net_failure_cause(why, sizeof(why), r->err, r->status,
				   "not_ok"),
		 r->status, word ? word : "");
	fail(out, !r->err && r->status == 413 ? "too_large"
		  : !r->err && word ? word : "refused");
}

void upload(struct sms_out *out, const char *ticket)
{
	char boundary[32];
	(void)re_snprintf(boundary, sizeof(boundary), "svilo%016llx",
			  (unsigned long long)rand_u64());
	struct mbuf *mb = mbuf_alloc(FORM_START);
	int err = mb ? form_build(mb, boundary, out, ticket) : ENOMEM;
	if (err == ENOENT) {
		mem_deref(mb);
		fail(out, "file_missing");
		return;
	}
	char ctype[80];
	(void)re_snprintf(ctype, sizeof(ctype),
			  "multipart/form-data; boundary=%s", boundary);
	if (!err) {
		struct net_opts o = {};
		o.method = "POST";
		o.url = sms_mms_url();
		o.json = true;
		o.ctype = ctype;
		o.body = mb->buf;
		o.body_len = mb->end;
		o.owner = out;
		o.timeout_ms = UPLOAD_TIMEOUT_MS;
		err = net_send(sms.cli, &o, upload_reply, out);
	}
	mem_deref(mb);
	if (err)
		fail(out, "not_connected");
}

void ticket_reply(const struct net_reply *r, void *arg)
{
	struct sms_out *out = (struct sms_out *)arg;
	const char *slug = r->json ? odict_get_str(r->json, "slug") : nullptr;
	if (r->err || r->status != 200 || !str_isset(slug)) {
		char why[NET_CAUSE_MAX];
		_warning("sms: mms ticket for %s: %s %u\n", out->mailbox,
			 net_failure_cause(why, sizeof(why), r->err, r->status,
					   "no_slug"),
			 r->status);
		if (r->status == 401)
			iam_token_rejected();
		if (r->status == 403 || r->status == 404)
			sms_fetch_soon(1000);
		fail(out, "not_connected");
		return;
	}
	upload(out, slug);
}

void token_h(int err, const char *token, void *arg)
{
	char *id = (char *)arg;
	struct sms_out *out = sms.enabled ? sms_out_find(id) : nullptr;
	mem_deref(id);
	if (!out)
		return;
	const struct sms_mailbox *mb = sms_mailbox_find(out->mailbox);
	if (!err && !mb)
		err = ENOENT;
	if (!err)
		err = sms_ticket_request(mb, token, out, ticket_reply, out);
	if (err)
		fail(out, "not_connected");
}

} // namespace

void mms_start(struct sms_out *out)
{
	if (out->busy)
		return;
	/* one made in this run goes once; one whose go ended without an
	 * answer (cut by a sign-out, or kept over a quit) may have been
	 * taken, and is not posted again */
	char *id = nullptr;
	if (!out->untried || str_dup(&id, out->id)) {
		fail(out, "not_connected");
		return;
	}
	out->untried = false;
	out->busy = true;
	iam_token(token_h, id);
}

void mms_cancel(struct sms_out *out)
{
	if (sms.cli)
		net_cancel(sms.cli, out);
	out->busy = false;
}
