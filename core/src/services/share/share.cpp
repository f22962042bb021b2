// Shared links: photos and files shared as a private web link. A
// "share.create" registers the files with the service, uploads each one
// to the pre-signed link the service hands out and tells the finished
// link; the user's links can be listed and turned off. No state between
// commands beyond the jobs in progress.
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/net/failcause.h"
#include "services/prov/prov.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

enum {
	FILES_MAX = 20,
	FILE_BYTES_MAX = 10485760,
	LINK_ID_MAX = 64,
};

struct share_file {
	char *path;
	char *name;
	char *type;
	size_t size;
	char *upload_url;
};

/* One "share.create", alive until its last upload ends or it fails. */
struct share_job {
	char ref[24];
	char mode[8];
	struct share_file files[FILES_MAX];
	uint32_t count;
	uint32_t next;
	char *id;
	char *url;
	double expires_at;
};

struct svi_cmd_reg cmd_reg;
uint32_t ref_counter;

void job_destructor(void *arg)
{
	struct share_job *job = (struct share_job *)arg;
	for (uint32_t i = 0; i < job->count; i++) {
		mem_deref(job->files[i].path);
		mem_deref(job->files[i].name);
		mem_deref(job->files[i].type);
		mem_deref(job->files[i].upload_url);
	}
	mem_deref(job->id);
	mem_deref(job->url);
}

/* The whole file, at most FILE_BYTES_MAX bytes: ENOENT when it cannot be
 * read or is empty, EFBIG when it is larger. */
int file_read(struct mbuf **out, const char *path)
{
	FILE *f = fopen(path, "rb");
	if (!f)
		return ENOENT;
	struct mbuf *mb = mbuf_alloc(65536);
	int err = mb ? 0 : ENOMEM;
	uint8_t block[65536];
	while (!err) {
		const size_t n = fread(block, 1, sizeof(block), f);
		if (!n)
			break;
		if (mb->end + n > FILE_BYTES_MAX)
			err = EFBIG;
		else
			err = mbuf_write_mem(mb, block, n);
	}
	if (!err && (ferror(f) || !mb->end))
		err = ENOENT;
	fclose(f);
	if (err) {
		mem_deref(mb);
		return err;
	}
	*out = mb;
	return 0;
}

const char *error_code(const struct odict *json)
{
	const struct odict *e = json ? odict_get_obj(json, "error") : nullptr;
	return e ? odict_get_str(e, "code") : nullptr;
}

/* The code of a refused request: the service's own, else the fallback
 * for 404, else "refused". */
const char *refusal(const struct odict *json, uint16_t status,
		    const char *not_found)
{
	const char *code = error_code(json);
	return code ? code : status == 404 ? not_found : "refused";
}

void job_fail(const struct share_job *job, const char *code)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "share.failed"))
		return;
	(void)odict_add_str(ev, "ref", job->ref);
	(void)odict_add_str(ev, "code", code);
	core_event_send(ev);
}

void job_ready(const struct share_job *job)
{
	_info("share: %s ready (%u photos, %s)\n", job->id, job->count,
	      job->mode);
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "share.ready"))
		return;
	(void)odict_add_str(ev, "ref", job->ref);
	(void)odict_add_str(ev, "id", job->id);
	(void)odict_add_str(ev, "url", job->url);
	(void)odict_add_str(ev, "mode", job->mode);
	(void)odict_add_int(ev, "count", job->count);
	(void)odict_add_dbl(ev, "expires_at", job->expires_at);
	core_event_send(ev);
}

void upload_next(struct share_job *job);

void put_reply(const struct net_reply *r, void *arg)
{
	struct share_job *job = (struct share_job *)arg;
	if (!r->err && r->status < 300) {
		job->next++;
		upload_next(job);
		return;
	}
	char why[NET_CAUSE_MAX];
	_info("share: upload %u failed (%s, %u)\n", job->next,
	      net_failure_cause(why, sizeof(why), r->err, r->status, nullptr),
	      r->status);
	job_fail(job, r->err ? "network" : "upload_failed");
}

/* Uploads the files one after the other; the job ends with the last. */
void upload_next(struct share_job *job)
{
	if (job->next >= job->count) {
		job_ready(job);
		return;
	}
	const struct share_file *f = &job->files[job->next];
	struct mbuf *mb = nullptr;
	if (file_read(&mb, f->path) || mb->end != f->size) {
		mem_deref(mb);
		job_fail(job, "file_missing");
		return;
	}
	const int err = prov_put_url_owned(f->upload_url, f->type, mb->buf,
					   mb->end, put_reply, job);
	mem_deref(mb);
	if (err)
		job_fail(job, "network");
}

/* Takes the upload links of the reply, one per file in file order. */
bool upload_urls_take(struct share_job *job, const struct odict *json)
{
	const struct odict *arr = odict_get_arr(json, "uploads");
	if (!arr) {
		const char *one = odict_get_str(json, "upload_url");
		return job->count == 1 && one &&
		       !str_dup(&job->files[0].upload_url, one);
	}
	uint32_t n = 0;
	for (struct le *le = arr->lst.head; le && n < job->count;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_STRING)
			continue;
		if (str_dup(&job->files[n].upload_url, odict_entry_str(e)))
			return false;
		n++;
	}
	return n == job->count;
}

void create_reply(int err, uint16_t status, const struct odict *json,
		  const char *etag, void *arg)
{
	(void)etag;
	struct share_job *job = (struct share_job *)arg;
	if (err) {
		job_fail(job, "network");
		return;
	}
	if (status >= 300 || !json) {
		job_fail(job, refusal(json, status, "attachments_off"));
		return;
	}
	const char *id = odict_get_str(json, "id");
	const char *url = odict_get_str(json, "url");
	if (!id || !url || !upload_urls_take(job, json) ||
	    str_dup(&job->id, id) || str_dup(&job->url, url)) {
		job_fail(job, "refused");
		return;
	}
	const char *mode = odict_get_str(json, "mode");
	if (mode)
		str_ncpy(job->mode, mode, sizeof(job->mode));
	double expires = 0;
	if (odict_get_dbl(json, "expires_at", &expires))
		job->expires_at = expires;
	upload_next(job);
}

int fail(const char **error, const char *word, int err)
{
	*error = word;
	return err;
}

/* Adds the file of entry o to the job (read once to learn its size). */
int file_add(struct share_job *job, const struct odict *o,
	     const char **error)
{
	const char *path = odict_get_str(o, "path");
	const char *type = odict_get_str(o, "type");
	const char *name = odict_get_str(o, "name");
	if (!str_isset(path) || !str_isset(type))
		return fail(error, "invalid", EINVAL);
	if (job->count == FILES_MAX)
		return fail(error, "too_many", E2BIG);
	struct mbuf *mb = nullptr;
	int err = file_read(&mb, path);
	if (err == EFBIG)
		return fail(error, "too_large", EFBIG);
	if (err)
		return fail(error, "file_missing", ENOENT);
	struct share_file *f = &job->files[job->count++];
	f->size = mb->end;
	mem_deref(mb);
	if (!name) {
		const char *slash = strrchr(path, '/');
		name = slash ? slash + 1 : path;
	}
	err = str_dup(&f->path, path);
	err |= str_dup(&f->type, type);
	err |= str_dup(&f->name, name);
	return err ? ENOMEM : 0;
}

int files_add(struct share_job *job, const struct odict *args,
	      const char **error)
{
	const struct odict_entry *files = odict_lookup(args, "files");
	if (!files)
		return file_add(job, args, error);
	if (odict_entry_type(files) != ODICT_ARRAY)
		return fail(error, "invalid", EINVAL);
	const struct odict *arr = odict_entry_container(files);
	for (struct le *le = arr->lst.head; le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			return fail(error, "invalid", EINVAL);
		const int err = file_add(job, odict_entry_container(e), error);
		if (err)
			return err;
	}
	return job->count ? 0 : fail(error, "invalid", EINVAL);
}

int create_body(struct odict **out, const struct share_job *job)
{
	struct odict *body = nullptr, *arr = nullptr;
	int err = odict_alloc(&body, 4);
	err |= odict_alloc(&arr, FILES_MAX);
	for (uint32_t i = 0; !err && i < job->count; i++) {
		struct odict *f = nullptr;
		char index[8];
		(void)re_snprintf(index, sizeof(index), "%u", i);
		err = odict_alloc(&f, 4);
		err |= odict_add_str(f, "name", job->files[i].name);
		err |= odict_add_str(f, "type", job->files[i].type);
		err |= odict_add_int(f, "size", (int64_t)job->files[i].size);
		err |= odict_add_obj(arr, index, f);
		mem_deref(f);
	}
	err |= odict_add_arr(body, "files", arr);
	err |= odict_add_str(body, "mode", job->mode);
	mem_deref(arr);
	if (err) {
		mem_deref(body);
		return ENOMEM;
	}
	*out = body;
	return 0;
}

/* The command's word for a request that could not be started. */
int not_started(int err, const char **error)
{
	*error = err == ENOTCONN ? "not_active" : "network";
	return err;
}

int cmd_create(const struct odict *args, struct odict **data,
	       const char **error)
{
	const char *mode = odict_lookup(args, "mode")
				   ? odict_get_str(args, "mode") : "hour";
	if (!mode || (strcmp(mode, "once") && strcmp(mode, "hour") &&
		      strcmp(mode, "days")))
		return fail(error, "invalid", EINVAL);
	struct share_job *job = (struct share_job *)mem_zalloc(
		sizeof(*job), job_destructor);
	if (!job)
		return ENOMEM;
	(void)re_snprintf(job->ref, sizeof(job->ref), "s%u", ++ref_counter);
	str_ncpy(job->mode, mode, sizeof(job->mode));
	struct odict *body = nullptr;
	int err = files_add(job, args, error);
	if (!err)
		err = create_body(&body, job);
	if (!err) {
		err = prov_request_owned("POST", "/v1/shares", body,
					 create_reply, job);
		if (err)
			(void)not_started(err, error);
	}
	if (!err)
		err = odict_alloc(data, 2);
	if (!err)
		err = odict_add_str(*data, "ref", job->ref);
	mem_deref(body);
	mem_deref(job);
	return err;
}

void list_failed(const char *code)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "share.failed"))
		return;
	(void)odict_add_str(ev, "op", "list");
	(void)odict_add_str(ev, "code", code);
	core_event_send(ev);
}

void list_reply(int err, uint16_t status, const struct odict *json,
		const char *etag, void *arg)
{
	(void)etag;
	(void)arg;
	if (err) {
		list_failed("network");
		return;
	}
	if (status >= 300 || !json) {
		list_failed(refusal(json, status, "attachments_off"));
		return;
	}
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "share.list"))
		return;
	const struct odict *shares = odict_get_arr(json, "shares");
	struct odict *none = nullptr;
	if (!shares && !odict_alloc(&none, 1))
		shares = none;
	if (shares)
		(void)odict_add_arr(ev, "shares", shares);
	mem_deref(none);
	core_event_send(ev);
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)args;
	(void)data;
	const int err = prov_request("GET", "/v1/shares", nullptr, list_reply,
				     nullptr);
	return err ? not_started(err, error) : 0;
}

void delete_reply(int err, uint16_t status, const struct odict *json,
		  const char *etag, void *arg)
{
	(void)etag;
	const char *id = (const char *)arg;
	struct odict *ev = nullptr;
	const bool ok = !err && status < 300;
	if (ok)
		_info("share: %s turned off\n", id);
	if (core_event_alloc(&ev, ok ? "share.deleted" : "share.failed"))
		return;
	(void)odict_add_str(ev, "id", id);
	if (!ok) {
		const char *code = error_code(json);
		(void)odict_add_str(ev, "code", err ? "network"
					  : code ? code : "not_found");
	}
	core_event_send(ev);
}

int cmd_delete(const struct odict *args, struct odict **data,
	       const char **error)
{
	(void)data;
	const char *id = odict_get_str(args, "share");
	if (!str_isset(id) || strlen(id) > LINK_ID_MAX ||
	    strpbrk(id, "/?#%"))
		return fail(error, "invalid", EINVAL);
	char path[96], *owned = nullptr;
	(void)re_snprintf(path, sizeof(path), "/v1/shares/%s", id);
	int err = str_dup(&owned, id);
	if (!err) {
		err = prov_request_owned("DELETE", path, nullptr, delete_reply,
					 owned);
		if (err)
			(void)not_started(err, error);
	}
	mem_deref(owned);
	return err;
}

const struct svi_cmd cmd_table[] = {
	{"share.create", cmd_create},
	{"share.list", cmd_list},
	{"share.delete", cmd_delete},
};

} // namespace

int share_init(void)
{
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void share_close(void)
{
	svi_cmd_unregister(&cmd_reg);
}
