// What the line keys read of the contacts: key placements, one contact,
// the overlays' contact and phone pairs and an overlay attribute. The
// contacts client keeps no placements or overlays of keys yet, so the keys
// see none and fall back to their default layout.
#include "corefeatures.h"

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
