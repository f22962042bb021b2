// Placeholder event bus.
#include "bevent.h"

int bevent_register(bevent_h *eh, void *arg)
{
	return eh ? 0 : EINVAL;
}

void bevent_unregister(bevent_h *eh)
{
}
