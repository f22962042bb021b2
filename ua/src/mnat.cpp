// The media-NAT registry.
#include "mnat.h"
#include "log.h"

void mnat_register(struct list *mnatl, struct mnat *mnat)
{
	if (!mnatl || !mnat)
		return;

	// The record itself is linked, not copied, so it must stay valid until mnat_unregister.
	list_append(mnatl, &mnat->le, mnat);
	_info("medianat: %s\n", mnat->id);
}

void mnat_unregister(struct mnat *mnat)
{
	if (!mnat)
		return;
	list_unlink(&mnat->le);
}

// A null or empty id finds nothing, and the result points at the module's own record.
const struct mnat *mnat_find(const struct list *mnatl, const char *id)
{
	if (!str_isset(id))
		return nullptr;

	struct le *le;
	LIST_FOREACH(mnatl, le) {
		const struct mnat *mnat = (const struct mnat *)le->data;
		if (!str_casecmp(mnat->id, id))
			return mnat;
	}
	return nullptr;
}
