// The media-encryption registry, and the failure report of the modules'
// streams.
#include "menc.h"
#include "log.h"

namespace {

void report_fire(void *arg)
{
	struct menc_report *r = (struct menc_report *)arg;
	// Nothing may follow this call: the handler may release the object that holds r.
	r->errorh(r->err, r->arg);
}

} // namespace

void menc_register(struct list *mencl, struct menc *menc)
{
	if (!mencl || !menc)
		return;

	// The caller's record is linked in, not copied, so it must outlive its registration.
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

// Leaves the reported flag alone, so the record has to start zeroed.
void menc_report_init(struct menc_report *r, menc_error_h *errorh,
		      void *arg)
{
	tmr_init(&r->tmr);
	r->errorh = errorh;
	r->arg = arg;
}

void menc_report_error(struct menc_report *r, int err)
{
	if (r->reported || !r->errorh)
		return;
	r->reported = true;
	r->err = err;
	// The timer keeps a pointer to r, which must stay in place until it fires or
	// menc_report_cancel has run.
	tmr_start(&r->tmr, 0, report_fire, r);
}

// The reported flag stays set, so after a cancelled failure later ones are not told either.
void menc_report_cancel(struct menc_report *r)
{
	tmr_cancel(&r->tmr);
}
