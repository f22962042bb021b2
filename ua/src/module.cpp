// The module loader: module lines of the configuration text name modules,
// which are looked up in the static module table and kept in libre's
// module list; loading runs a module's init, releasing it its close.
#include "module.h"
#include "log.h"

#include <cstring>

const struct mod_export *const mod_table[] = {
	&exports_opus,
	&exports_g711,
	&exports_auconv,
	&exports_auresamp,
	&exports_aufile,
	&exports_stun,
	&exports_turn,
	&exports_ice,
	&exports_srtp,
	&exports_dtls_srtp,
	&exports_mixminus,
	&exports_ausine,
	&exports_mwi,
	&exports_coreaudio,
	&exports_audiounit,
	nullptr,
};

namespace {

enum {
	MODULE_NAME_MAX = 255,
	MODULE_PATH_SIZE = 1024,
};

/* The module's own name in a module line: without folders and without
 * anything from the first dot on ("/x/opus.so" names "opus"). */
void module_basename(struct pl *base, const struct pl *name)
{
	const char *start = name->p;
	for (size_t i = 0; i < name->l; i++)
		if (name->p[i] == '/')
			start = name->p + i + 1;

	const size_t rest = name->l - (size_t)(start - name->p);
	const char *dot = (const char *)memchr(start, '.', rest);
	base->p = start;
	base->l = dot ? (size_t)(dot - start) : rest;
}

struct mod *module_find(const struct pl *base)
{
	struct le *le;
	LIST_FOREACH(mod_list(), le) {
		struct mod *m = (struct mod *)le->data;
		if (!pl_strcasecmp(base, mod_export(m)->name))
			return m;
	}
	return nullptr;
}

const struct mod_export *module_lookup(const struct pl *base)
{
	for (size_t i = 0; mod_table[i]; i++)
		if (!pl_strcasecmp(base, mod_table[i]->name))
			return mod_table[i];
	return nullptr;
}

bool is_application(const struct mod *m)
{
	return !str_casecmp(mod_export(m)->type, "application");
}

/* A module outside the table is looked for as a file in the module
 * folder; no such files exist in this system. */
int module_load_file(struct mod **modp, const struct pl *path,
		     const struct pl *name)
{
	char file[MODULE_PATH_SIZE];

	if (re_snprintf(file, sizeof(file), "%r/%r", path, name) < 0)
		return ENOMEM;
	return mod_load(modp, file);
}

int module_handler(const struct pl *val, void *arg)
{
	(void)module_load(nullptr, (const struct pl *)arg, val);
	return 0;
}

int module_app_handler(const struct pl *val, void *arg)
{
	struct mod *m;

	_debug("module: loading app %r\n", val);
	if (module_load(&m, (const struct pl *)arg, val))
		return 0;
	if (!is_application(m))
		_warning("module_app %r should be type application (%s)\n",
			 val, mod_export(m)->type);
	return 0;
}

} // namespace

int module_noop(void)
{
	return 0;
}

int module_init(const struct conf *conf)
{
	struct pl path;

	if (!conf)
		return EINVAL;
	if (conf_get(conf, "module_path", &path))
		pl_set_str(&path, ".");

	(void)conf_apply(conf, "module", module_handler, &path);
	(void)conf_apply(conf, "module_app", module_app_handler, &path);
	return 0;
}

/* A module is loaded once: a second line naming it, with or without a
 * file suffix, is refused, so that its init never registers its codecs
 * or methods twice. */
int module_load(struct mod **modp, const struct pl *path,
		const struct pl *name)
{
	struct pl base;
	struct mod *m = nullptr;
	int err;

	if (!path || !name || !name->l)
		return EINVAL;

	module_basename(&base, name);
	if (module_find(&base)) {
		_info("static module already loaded: %r\n", name);
		return EALREADY;
	}

	if (name->l > MODULE_NAME_MAX)
		err = ENAMETOOLONG;
	else if (const struct mod_export *me = module_lookup(&base))
		err = mod_add(&m, me);
	else
		err = module_load_file(&m, path, name);

	if (err) {
		_warning("module %r: %m\n", name, err);
		return err;
	}
	if (modp)
		*modp = m;
	return 0;
}

int module_unload(const struct pl *name)
{
	struct pl base;

	if (!name)
		return EINVAL;
	module_basename(&base, name);
	struct mod *m = module_find(&base);
	if (!m)
		return ENOENT;
	mem_deref(m);
	return 0;
}

void module_app_unload(void)
{
	struct le *le = list_tail(mod_list());
	while (le) {
		struct mod *m = (struct mod *)le->data;
		le = le->prev;
		if (!is_application(m))
			continue;
		_debug("module: unloading app %s\n", mod_export(m)->name);
		mem_deref(m);
	}
}
