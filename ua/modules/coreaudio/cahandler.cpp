// The frame handler of a driver's stream.
#include "cahandler.h"

void ca_handler_set(struct ca_handler *ch, ca_frame_h *h, void *arg)
{
	std::lock_guard<std::mutex> lk(ch->lock);
	ch->h = h;
	ch->arg = arg;
}

void ca_handler_clear(struct ca_handler *ch)
{
	std::lock_guard<std::mutex> lk(ch->lock);
	// The argument stays set, so callers must test the returned handler, not *argp, to learn
	// whether it was cleared.
	ch->h = nullptr;
}

ca_frame_h *ca_handler_get(struct ca_handler *ch, void **argp)
{
	std::lock_guard<std::mutex> lk(ch->lock);
	*argp = ch->arg;
	return ch->h;
}
