// Call transfer: until the module is built there is no attended transfer
// and no redirect; the blind transfer is the core's own command.
#include "corefeatures.h"

int callxfer_init(void)
{
	return 0;
}

void callxfer_close(void)
{
}

int callxfer_attended(struct call *call, const char *to, const char **error)
{
	if (error)
		*error = "not_supported";
	return ENOTSUP;
}

bool callxfer_is_redirect(const struct call *call)
{
	return false;
}

void callxfer_on_established(struct call *call)
{
}

void callxfer_on_closed(struct call *call, const char *reason)
{
}

void callxfer_on_transfer_failed(struct call *call, const char *reason)
{
}

int callxfer_info(const struct call *call, struct odict *o)
{
	return 0;
}
