// The audio filter registry.
#include "aufilt.h"
#include "log.h"

void aufilt_register(struct list *aufiltl, struct aufilt *af)
{
	if (!aufiltl || !af)
		return;

	af->enabled = true;
	// The list links the caller's own record without copying it, so it must outlive its
	// registration.
	list_append(aufiltl, &af->le, af);
	_info("aufilt: %s\n", af->name);
}

void aufilt_unregister(struct aufilt *af)
{
	if (!af)
		return;
	list_unlink(&af->le);
}
