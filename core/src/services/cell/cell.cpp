// Cell and redirect targets: the mobile forwarding of a line and the list
// of redirect targets, both held by the service. Each command is relayed
// as one request; its reply comes back as one event. No state of its own.
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/client.h"
#include "services/net/urlpath.h"
#include "services/prov/prov.h"
#include "store.h"

#include <cstring>

namespace {

enum {
	LINE_MAX = 64,
};

/* One pair of commands: its events and path. */
struct area {
	const char *ok_event;
	const char *fail_event;
};

const struct area cell_area = {"cell.state", "cell.failed"};
const struct area redirect_area = {"redirect.targets", "redirect.failed"};

/* Rides with a request until it ends. */
struct relay_req {
	const struct area *area;
	const char *op;
	unsigned generation;
};

struct {
	struct svc_client client;
	unsigned generation;   /* replies of an older one are dropped */
} cell;

void relay_reply(int err, uint16_t status, const struct odict *json,
		 const char *etag, void *arg)
{
	const struct relay_req *r = (const struct relay_req *)arg;
	if (r->generation != cell.generation)
		return;
	struct odict *ev = nullptr;
	if (!err && status <= 299 && json) {
		if (core_event_alloc(&ev, r->area->ok_event))
			return;
		for (struct le *le = list_head(&json->lst); le; le = le->next) {
			const struct odict_entry *e = odict_entry_of(le);
			(void)odict_copy_entry(ev, odict_entry_key(e), e);
		}
		core_event_send(ev);
		return;
	}
	const struct odict *e = json ? odict_get_obj(json, "error") : nullptr;
	const char *code = e ? odict_get_str(e, "code") : nullptr;
	if (err)
		code = "network";
	else if (!code)
		code = status == 404 ? "unavailable" : "refused";
	_warning("%s: %s failed: %s\n", r->area->ok_event, r->op, code);
	if (core_event_alloc(&ev, r->area->fail_event))
		return;
	(void)odict_add_str(ev, "op", r->op);
	(void)odict_add_str(ev, "code", code);
	core_event_send(ev);
}

/* A body with the given members of args, copied with their types; null
 * members are left out. */
int copy_members(struct odict **body, const struct odict *args,
		 const char *const *keys, size_t n)
{
	int err = odict_alloc(body, 8);
	for (size_t i = 0; !err && i < n; i++) {
		const struct odict_entry *e = odict_lookup(args, keys[i]);
		if (e && odict_entry_type(e) != ODICT_NULL)
			err = odict_copy_entry(*body, keys[i], e);
	}
	return err;
}

int relay(const struct area *a, const char *op, const char *method,
	  const char *path, const struct odict *body, const char **error)
{
	struct relay_req *r = (struct relay_req *)mem_zalloc(sizeof(*r), nullptr);
	if (!r)
		return ENOMEM;
	r->area = a;
	r->op = op;
	r->generation = cell.generation;
	const int err = prov_request_owned(method, path, body, relay_reply, r);
	mem_deref(r);
	if (err)
		*error = err == ENOTCONN ? "not_active" : "network";
	return err;
}

/* "/v1/cell", with the line when one is given. */
int cell_path(char **path, const struct odict *args, const char **error)
{
	const char *line = odict_get_str(args, "line");
	if (!str_isset(line))
		return str_dup(path, "/v1/cell");
	if (strlen(line) > LINE_MAX || !net_path_segment_ok(line) ||
	    strpbrk(line, "&=")) {
		*error = "invalid";
		return EINVAL;
	}
	return re_sdprintf(path, "/v1/cell?line=%s", line);
}

int cmd_cell(const struct odict *args, const char **error, bool set)
{
	static const char *const keys[] = {"number", "ring", "after_s", "move"};
	char *path = nullptr;
	struct odict *body = nullptr;
	int err = cell_path(&path, args, error);
	if (!err && set)
		err = copy_members(&body, args, keys, ARRAY_SIZE(keys));
	if (!err)
		err = relay(&cell_area, set ? "set" : "get",
			    set ? "PUT" : "GET", path, body, error);
	mem_deref(path);
	mem_deref(body);
	return err;
}

int cmd_cell_get(const struct odict *args, struct odict **data,
		 const char **error)
{
	return cmd_cell(args, error, false);
}

int cmd_cell_set(const struct odict *args, struct odict **data,
		 const char **error)
{
	return cmd_cell(args, error, true);
}

int cmd_redirect_get(const struct odict *args, struct odict **data,
		     const char **error)
{
	return relay(&redirect_area, "get", "GET", "/v1/redirect-targets",
		     nullptr, error);
}

int cmd_redirect_set(const struct odict *args, struct odict **data,
		     const char **error)
{
	static const char *const keys[] = {"mine", "hidden"};
	struct odict *body = nullptr;
	int err = copy_members(&body, args, keys, ARRAY_SIZE(keys));
	if (!err)
		err = relay(&redirect_area, "set", "PUT",
			    "/v1/redirect-targets", body, error);
	mem_deref(body);
	return err;
}

/* The computer left its service, or provisioning stopped: replies still
 * under way belong to the old one. */
void forget(void)
{
	cell.generation++;
}

void on_config(const struct odict *cfg)
{
	if (!odict_count(cfg, false))
		forget();
}

const struct svi_cmd cmd_table[] = {
	{"cell.get", cmd_cell_get},
	{"cell.set", cmd_cell_set},
	{"redirect.get", cmd_redirect_get},
	{"redirect.set", cmd_redirect_set},
};

} // namespace

int cell_init(void)
{
	svc_client_start(&cell.client, cmd_table, ARRAY_SIZE(cmd_table),
			 on_config, forget);
	return 0;
}

void cell_close(void)
{
	(void)svc_client_stop(&cell.client);
	cell.generation++;
}
