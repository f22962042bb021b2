// The audio source registry.
#include "ausrc.h"
#include "log.h"

namespace {

void ausrc_destructor(void *arg)
{
	struct ausrc *as = (struct ausrc *)arg;
	// The list holds no reference of its own, so a record left linked here would leave ausrc_find
	// walking freed memory.
	list_unlink(&as->le);
	list_flush(&as->dev_list);
}

} // namespace

int ausrc_register(struct ausrc **asp, struct list *ausrcl, const char *name,
		   ausrc_alloc_h *alloch)
{
	if (!asp)
		return EINVAL;

	struct ausrc *as = (struct ausrc *)mem_zalloc(sizeof(*as),
						      ausrc_destructor);
	if (!as)
		return ENOMEM;

	// Only the pointer is kept: the string must outlive the record.
	as->name = name;
	as->alloch = alloch;
	// Duplicates are not refused; the earlier registration wins the lookup, and the first of all
	// serves as the default.
	list_append(ausrcl, &as->le, as);
	_info("ausrc: %s\n", name);

	*asp = as;
	return 0;
}

const struct ausrc *ausrc_find(const struct list *ausrcl, const char *name)
{
	struct le *le;

	LIST_FOREACH(ausrcl, le) {
		const struct ausrc *as = (const struct ausrc *)le->data;
		if (!str_isset(name) || !str_casecmp(name, as->name))
			return as;
	}
	return nullptr;
}

int ausrc_alloc(void **stp, const struct list *ausrcl, const char *name,
		struct ausrc_prm *prm, const char *device, ausrc_read_h *rh,
		ausrc_error_h *errh, void *arg)
{
	const struct ausrc *as = ausrc_find(ausrcl, name);
	if (!as)
		return ENOENT;

	// prm goes through uncopied, so the driver's changes reach the caller.
	return as->alloch(stp, as, prm, device, rh, errh, arg);
}
