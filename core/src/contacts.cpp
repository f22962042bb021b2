// The contacts client: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int contacts_init(void)
{
	return 0;
}

void contacts_close(void)
{
}

bool contacts_has_number(const char *number, bool *favourite)
{
	if (favourite)
		*favourite = false;
	return false;
}

const struct odict *contacts_placements(void)
{
	return nullptr;
}

const struct odict *contacts_find(const char *id)
{
	return nullptr;
}

void contacts_overlay_each(contacts_overlay_h *h, void *arg)
{
}

bool contacts_attr(const char *contact_id, const char *phone_id,
		   const char *name, int64_t *value)
{
	return false;
}
