// The media-encryption registry.
#include "menc.h"
#include "log.h"

void menc_register(struct list *mencl, struct menc *menc)
{
	if (!mencl || !menc)
		return;

	list_append(mencl, &menc->le, menc);
	_info("mediaenc: %s\n", menc->id);
}

void menc_unregister(struct menc *menc)
{
	if (!menc)
		return;
	list_unlink(&menc->le);
}

const struct menc *menc_find(const struct list *mencl, const char *id)
{
	if (!str_isset(id))
		return nullptr;

	struct le *le;
	LIST_FOREACH(mencl, le) {
		const struct menc *menc = (const struct menc *)le->data;
		if (!str_casecmp(menc->id, id))
			return menc;
	}
	return nullptr;
}

const char *menc_event_name(enum menc_event event)
{
	switch (event) {
	case MENC_EVENT_SECURE:          return "Secure";
	case MENC_EVENT_VERIFY_REQUEST:  return "Verify Request";
	case MENC_EVENT_PEER_VERIFIED:   return "Peer Verified";
	default:                         return "?";
	}
}
